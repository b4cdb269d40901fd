#pragma once
// What a record viewer window knows of its record, and the steps that need no controls:
// reading the command, choosing and calling the decoder plug-in, the operator note, the
// values of the form's Parameter elements, the tables of the serialized record, the
// caption and the answers of the save button. The window (ViewForm.h) calls them.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/common/DecoderHost.h"
#include "decoders/common/ParameterStream.h"
#include "viewer/LastError.h"
#include "viewer/ViewerParameters.h"
#include "viewer/ViewerWindowHost.h"
#include "viewer/forms/ElementModels.h"
#include "viewer/protocol/ViewerProtocol.h"

namespace viewer {

// Language texts of the window.
enum ViewerText : int {
  kTextBlockMissing = 22,
  kTextCannotShow = 24,
  kTextCommandTooShort = 25,
  kTextOriginTitle = 28,
  kTextStandartTitle = 29,
  kTextNumberDateWord = 46,
  kTextInitRecordMinusOne = 195,
  kTextInitRecordMinusTwo = 196,
  kTextInitRecordMinusThree = 197,
};

// Size of one picture frame handed out by a plug-in: 640 x 480 pixels of 4 bytes.
constexpr std::size_t kFrameBytes = 1228800;

struct RecordData {
  // The whole command: the bytes its Trelvo keeps for as long as the window lives (a
  // record may be large; the window makes no copy of its own).
  std::span<const std::uint8_t> command;
  TRecordHeader header;               // sent back in answers
  std::int16_t recordType = -1;
  std::uint8_t deviceKind = 0;
  std::uint32_t deviceVersion = 0xFFFFFFFFu;
  std::uint32_t block1Length = 0;
  std::uint32_t block2Length = 0;
  // The record within the command: a view of it, not a copy (a record may be large).
  std::span<const std::uint8_t> recordBlock;
  bool hasRecordBlock = false;
  std::vector<std::uint8_t> editBlock;
  bool hasEditBlock = false;
  bool hasPicture = false;
  bool hasSerialized = false;
  std::vector<std::uint8_t> parameterBuffer;
  std::vector<std::uint8_t> pictureBuffer;
  std::vector<std::uint8_t> serializedBuffer;
  std::size_t serializedOffset = 0;  // where the next table is looked for
  ParameterQueue recordParameters;
  ParameterQueue editParameters;
  std::unique_ptr<CEditData> editData;
  std::string decoderFile;
  std::string note;
  std::uint32_t openFlags = 0;
  std::string recordNumberText;
  std::string creationDateText;
};

// Which controls the record type hides or shows.
struct HeaderControls {
  bool yrtVisible = true;
  bool viewListVisible = true;
  bool notePanelAllowed = true;  // false for video frames
  bool graphVisible = false;
};

bool parse_record_header(RecordData& record, HeaderControls& controls);
void has_picture(RecordData& record);
// Record types whose picture is a sequence of frames, each shown in a picture of its own.
bool is_frame_sequence(std::int32_t recordType);
// The frames of the decoded picture that the view shows, each in its own picture control.
std::size_t frames_shown(const RecordData& record);
void has_serialized_record(RecordData& record);
bool copy_record_block(RecordData& record);
bool copy_edit_block(RecordData& record);
void choose_decoder(RecordData& record);
// The plug-in calls. The plug-in always gets DllFree and is unloaded, also when a call
// ends in an exception (which is passed on to the caller after the release).
bool call_decoder(RecordData& record, DecoderHost& decoder, LastError& error, int yrt);
// The "OPERNOTE" edit parameter becomes the record's note, unless the window replaces an
// earlier one (which keeps the note of its Trelvo); the window hands the note on to its
// Trelvo.
void load_operator_note(RecordData& record);
// The frame of a video-frame record (device kind 7 or 8, record type 8) and its four
// parameters; false when no frame came out.
bool load_video_frame(RecordData& record);

// The whole loading; the host hears the reasons of a failure through `report`.
bool load_record_view(RecordData& record, HeaderControls& controls, DecoderHost& decoder,
                      LastError& error, const ViewMode& mode,
                      const std::function<void(const std::string&)>& report);

// Values of the "Interface.cfg" company fields; null when the file cannot be read.
using FirmaReader = std::function<bool(const std::string& key, std::string& value)>;
// Fills one Parameter element from the record, the operator's edits and the company fields.
void fill_parameter_element(RecordData& record, CParameterModel& element,
                            const FirmaReader& firma,
                            const std::function<void(const std::string&)>& report);
// Walks a model tree and fills every Parameter element.
void fill_parameter_elements(RecordData& record, CElementModel& root, const FirmaReader& firma,
                             const std::function<void(const std::string&)>& report);

// The next table of the serialized record, read with the bounded stream readers; false
// when none is left or the element there is not a table.
bool next_serialized_table(RecordData& record, TableElement& table);

// The title of a record type (a language text number, 0 for none) and the window caption.
int record_title_text(std::int32_t recordType);
std::string window_caption(const RecordData& record);

// The note line of block 1 of a note answer: "OPERNOTE"="<note>" and a zero byte; '"',
// CR and LF of the note are left out.
std::string build_note_block(std::string_view note);

// The edit block of an answer: the earlier edits (read-only view) or the fields of the
// editable view, with the "OPERNOTE" parameter set to the note.
void set_note_parameter(ParameterQueue& parameters, std::string_view note);

}  // namespace viewer
