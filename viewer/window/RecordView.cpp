/*
 * Turns a viewer command (prefix, packed record header, block 1 with the record, block 2 with the
 * operator's edits) into a RecordData ready for display. load_record_view sets the order. It
 * parses the header and derives the window controls, sets the picture and serialized flags, and
 * cuts block 1. It then either decodes a video frame or runs the plug-in chosen by device kind and
 * record type, then reads its parameter list and the optional edit block. call_decoder reads the
 * flags set earlier, so they must be set before it runs. Afterwards fill_parameter_elements copies
 * values into the form, and window_caption uses the number and date texts that step stores.
 */
#include "viewer/window/RecordView.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>

#include "decoders/common/DeviceKinds.h"
#include "decoders/common/VideoFrame.h"
#include "platform/ByteReader.h"
#include "runtime/KLResources.h"
#include "viewer/HeaderFieldExport.h"
#include "viewer/LibraryFolder.h"

namespace viewer {
namespace {

// Record types that carry a picture; 20997 joins them only when opened with the statistics-graph
// flag.
constexpr std::int32_t kPictureTypes[] = {259, 4355, 771, 1283, 5379, 1539,
                                          8,   1027, 5123, 13827, 30211};
// Record types whose serialized record is fetched from the plug-in and later walked by
// next_serialized_table.
constexpr std::int32_t kSerializedTypes[] = {517, 20997, 4, 1536, 13824, 13827, 30211, 13828};
// Record types for which the yrt control is hidden.
constexpr std::int32_t kNoYrtTypes[] = {8,   771, 768, 4,    1536,  13824, 1539,
                                        13827, 512, 517, 1280, 20997, 13828, 30211};

template <std::size_t N>
bool Among(const std::int32_t (&list)[N], std::int32_t value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

std::string Text(int number) { return KLResources::instance().language_text(number); }

std::string_view Bytes(const std::vector<std::uint8_t>& buffer) {
  return {reinterpret_cast<const char*>(buffer.data()), buffer.size()};
}

// Copies a buffer a plug-in handed out (released by the DecoderBuffer).
void Take(void* buffer, int length, std::vector<std::uint8_t>& target) {
  // The plug-in's buffer is released when this function returns, also when the length is zero or
  // negative and nothing is copied.
  DecoderBuffer owned(buffer);
  target.clear();
  if (owned && length > 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(owned.get());
    target.assign(bytes, bytes + length);
  }
}

// A parameter list element read whole: a list whose declared length runs past the bytes
// is damaged and gives nothing.
bool ReadWholeParameterList(std::string_view bytes, ParameterQueue& parameters) {
  ElementHead head;
  // The list is read only if the declared length fits the bytes after the head: a head declaring
  // 100 bytes with 60 left fails before anything is appended.
  if (!ReadElementHead(bytes, head) || head.tag != TagParamList ||
      head.length > bytes.size() - kElementHeadSize)
    return false;
  ParameterQueue read;
  ReadParameterList(bytes.substr(0, kElementHeadSize + head.length), read);
  // Elements are appended, so callers clear the target first when it must hold only this list.
  for (auto& p : read) parameters.push_back(std::move(p));
  return true;
}


}  // namespace

bool parse_record_header(RecordData& record, HeaderControls& controls) {
  const std::size_t size = record.command.size();
  // A short command returns false before the record or controls are touched.
  if (size < kCommandPrefixSize + kRecordHeaderSize) return false;
  record.header = UnpackRecordHeader(record.command.data() + kCommandPrefixSize, kRecordHeaderSize);
  record.recordType = static_cast<std::int16_t>(record.header.RecordType);
  record.deviceKind = static_cast<std::uint8_t>(record.header.DeviceType & 0xFF);
  // Kind 0 is treated as kind 4 and written back into the header's low byte, so later readers of
  // DeviceType, such as load_video_frame, see 4.
  if (record.deviceKind == 0) {
    record.deviceKind = 4;
    record.header.DeviceType = (record.header.DeviceType & ~0xFFu) | 4u;
  }
  record.deviceVersion = record.header.DeviceVersion;
  record.block1Length = static_cast<std::uint32_t>(record.header.Block1Length);
  record.block2Length = static_cast<std::uint32_t>(record.header.Block2Length);
  // The word at offset 60 needs two bytes, hence size > 61.
  if (size > 61) {
    // The record's own type, the first word of its header in block 1.
    platform::ByteReader reader(record.command.data(), size);
    reader.Seek(60);
    const std::uint16_t own = reader.U16();
    const auto sent = static_cast<std::uint16_t>(record.recordType);
    // For kind 4 the own type replaces only a sent 4355 or 256. For other kinds it replaces the
    // sent type when answer_record_type maps it back: answer_record_type(5123) is 4355, so a
    // record sent as 4355 whose own word is 5123 is shown as 5123.
    if (record.deviceKind == 4) {
      if (sent == 4355 || sent == 256) record.recordType = static_cast<std::int16_t>(own);
    } else if (own != sent && answer_record_type(own) == sent) {
      // A record stored under the type of its kind (a wheel set under the B-scan
      // protocols') is shown as what it is.
      record.recordType = static_cast<std::int16_t>(own);
    }
  }
  // Controls are reset on every parse, so flags from a previous record do not carry over.
  controls = HeaderControls{};
  controls.yrtVisible = record.deviceKind != 6 && !Among(kNoYrtTypes, record.recordType);
  if (record.recordType == 8) {
    controls.viewListVisible = false;
    controls.notePanelAllowed = false;
  }
  controls.graphVisible = record.recordType == 20997;
  return true;
}

void has_picture(RecordData& record) {
  record.hasPicture = Among(kPictureTypes, record.recordType) ||
                      (record.recordType == 20997 && (record.openFlags & kOpenStatisticsGraph));
}

bool is_frame_sequence(std::int32_t recordType) {
  return recordType == 1027 || recordType == 5123 || recordType == 13827 || recordType == 30211;
}

std::size_t frames_shown(const RecordData& record) {
  if (!record.hasPicture) return 0;
  // Integer division drops a partial frame: 3.5 frames' worth of bytes shows 3 frames for a
  // frame-sequence type and 1 for any other picture type.
  const std::size_t frames = record.pictureBuffer.size() / kFrameBytes;
  return is_frame_sequence(record.recordType) ? frames : std::min<std::size_t>(frames, 1);
}

void has_serialized_record(RecordData& record) {
  record.hasSerialized = Among(kSerializedTypes, record.recordType);
}

bool copy_record_block(RecordData& record) {
  const std::uint64_t length = record.block1Length;
  // Block 1 must be non-empty, fit an int, and end within the command; the sum is formed in 64
  // bits.
  if (length == 0 || length > 0x7FFFFFFFu ||
      kCommandPrefixSize + kRecordHeaderSize + length > record.command.size())
    return false;
  record.recordBlock = record.command.subspan(kCommandPrefixSize + kRecordHeaderSize, length);
  record.hasRecordBlock = true;
  return true;
}

bool copy_edit_block(RecordData& record) {
  const std::uint64_t length1 = record.block1Length;
  const std::uint64_t length2 = record.block2Length;
  // A block 2 of length 0 or 1 counts as absent; otherwise its bytes are copied so editBlock owns
  // them.
  if (length2 <= 1 || length2 > 0x7FFFFFFFu ||
      kCommandPrefixSize + kRecordHeaderSize + length1 + length2 > record.command.size())
    return false;
  const auto* start = record.command.data() + kCommandPrefixSize + kRecordHeaderSize + length1;
  record.editBlock.assign(start, start + length2);
  record.hasEditBlock = true;
  return true;
}

void choose_decoder(RecordData& record) {
  const char* file = DecoderFile(DecoderUse::View, record.deviceKind, record.recordType);
  // With no plug-in for the kind and type, decoderFile stays empty, and call_decoder fails with
  // kErrorDllInit.
  record.decoderFile = file ? file : "";
}

bool call_decoder(RecordData& record, DecoderHost& decoder, LastError& error, int yrt) {
  if (record.decoderFile.empty() || decoder.Load(LibraryFile(record.decoderFile)) != 0) {
    error.set_last_error(kErrorDllInit);
    return false;
  }
  DecoderRelease release(decoder);
  const int result = decoder.InitRecord(record.recordBlock.data(),
                                        static_cast<int>(record.recordBlock.size()),
                                        record.recordType, record.deviceKind, 0);
  if (result != 0) {
    error.set_last_error(kErrorRecordReading);
    // InitRecord codes -3 to -1 replace the error with a language text under kErrorUndefined; any
    // other nonzero code keeps kErrorRecordReading and its fixed text.
    const int text = result == -3   ? kTextInitRecordMinusThree
                     : result == -2 ? kTextInitRecordMinusTwo
                     : result == -1 ? kTextInitRecordMinusOne
                                    : 0;
    if (text) error.set_last_error_text(Text(text).c_str(), kErrorUndefined);
    return false;
  }
  decoder.SetYRT(yrt);
  decoder.DoWork();
  {
    void* buffer = nullptr;
    // The length starts at the reported size; GetParameters may change it before the copy.
    int length = decoder.GetParametersSize();
    decoder.GetParameters(&buffer, &length);
    Take(buffer, length, record.parameterBuffer);
  }
  // Type 20997 never asks the plug-in for a picture; the buffer is cut to the returned length, and
  // a negative length becomes 0.
  if (record.hasPicture && record.recordType != 20997) {
    int length = 0;
    decoder.GetDefectImage(record.recordType, record.pictureBuffer, &length);
    record.pictureBuffer.resize(static_cast<std::size_t>(std::max(length, 0)));
  }
  if (record.hasSerialized) {
    void* buffer = nullptr;
    int length = 0;
    decoder.GetSerializedRecord(&buffer, &length);
    Take(buffer, length, record.serializedBuffer);
    // The offset is reset so that table walking restarts at the new buffer's start.
    record.serializedOffset = 0;
  }
  return true;
}

void load_operator_note(RecordData& record) {
  // When the window replaces another, the note already in the record is kept.
  if (record.openFlags & kOpenReplacesWindow) return;
  for (const CParameter& p : record.editParameters) {
    if (p.Name() != "OPERNOTE") continue;
    record.note = p.Value();
    return;
  }
}

bool load_video_frame(RecordData& record) {
  // Cleared first, so kinds other than 7 and 8 leave no parameters; a command with no bytes after
  // the header keeps the frame parameters but returns false.
  record.recordParameters.clear();
  const std::uint8_t kind = static_cast<std::uint8_t>(record.header.DeviceType & 0xFF);
  if (kind != 7 && kind != 8) return false;
  record.recordParameters =
      VideoFrameParameters(kind, KLResources::instance().device_kind_name(kind));
  const std::size_t start = kCommandPrefixSize + kRecordHeaderSize;
  if (record.command.size() <= start) return false;
  const auto frame = DecodeVideoFrame(
      std::string_view(reinterpret_cast<const char*>(record.command.data()) + start,
                       record.command.size() - start),
      kind);
  if (frame.empty()) return false;
  record.pictureBuffer.resize(frame.size() * 4);
  std::memcpy(record.pictureBuffer.data(), frame.data(), record.pictureBuffer.size());
  return true;
}

bool load_record_view(RecordData& record, HeaderControls& controls, DecoderHost& decoder,
                      LastError& error, const ViewMode& mode,
                      const std::function<void(const std::string&)>& report) {
  if (!parse_record_header(record, controls)) {
    report(Text(kTextCommandTooShort));
    return false;
  }
  has_picture(record);
  has_serialized_record(record);
  if (!copy_record_block(record)) {
    report(Text(kTextBlockMissing));
    return false;
  }
  if (record.deviceKind >= 7 && record.deviceKind <= 8 && record.recordType == 8)
    return load_video_frame(record);
  choose_decoder(record);
  // A plug-in that throws is reported and gives false instead of passing the exception on.
  try {
    if (!call_decoder(record, decoder, error, mode.yrt)) {
      report("Error occurred! Library: " + record.decoderFile +
             ". msg: " + error.last_error_text());
      return false;
    }
  } catch (...) {
    report("Error occurred! Library " + record.decoderFile +
           " failure! Update KorvanLodex and components");
    return false;
  }
  record.recordParameters.clear();
  // The result is ignored: a damaged parameter list just leaves recordParameters empty.
  ReadWholeParameterList(Bytes(record.parameterBuffer), record.recordParameters);
  if (copy_edit_block(record)) {
    // A damaged edit block shows the record without the operator's edits.
    ParameterQueue edits;
    // CEditData and the note are set only when block 2 reads as a whole list.
    if (ReadWholeParameterList(Bytes(record.editBlock), edits)) {
      record.editData = std::make_unique<CEditData>(
          record.editBlock.data(), static_cast<std::int32_t>(record.editBlock.size()), mode);
      record.editParameters = std::move(edits);
      load_operator_note(record);
    }
  }
  return true;
}

void fill_parameter_element(RecordData& record, CParameterModel& element,
                            const FirmaReader& firma,
                            const std::function<void(const std::string&)>& report) {
  const std::string& name = element.name;
  // A multi-channel record gives every key with its pass digit: its first pass stands for
  // the record in the caption and in the operator's editable fields.
  auto is_first_pass_of = [](const std::string& key, const char* plain) {
    // "pRecordNumber" matches "pRecordNumber" and "pRecordNumber0" but not "pRecordNumber1".
    return key == plain || key == std::string(plain) + "0";
  };
  auto value_of = [&](const CParameter& p) {
    return name == "pComment" ? KLResources::replace_tilde(p.Value()) : p.Value();
  };
  const int type = element.fieldType;
  const bool editable = element.editable != 0;
  // Read-only fields take caption, value and unit from the record's parameters. A match with an
  // empty value does not stop the search, so a later parameter of the same name can still fill it.
  if ((type == PMT_Parameter || type == PMT_MultiLineField) && !editable) {
    for (const CParameter& p : record.recordParameters) {
      if (p.Name() != name) continue;
      element.set_header(p.Caption());
      element.set_value(value_of(p));
      element.set_measure(p.Unit());
      if (is_first_pass_of(name, "pRecordNumber")) record.recordNumberText = element.value;
      if (is_first_pass_of(name, "pCreationDate")) record.creationDateText = element.value;
      if (!element.value.empty()) return;
    }
  }
  // Editable fields come from the operator's edits first; an empty pLastName or pComment then
  // falls back to the record's first-pass value, taking the value only.
  if ((type == PMT_EditField || type == PMT_MultiLineField) && editable) {
    for (const CParameter& p : record.editParameters) {
      if (p.Name() != name) continue;
      element.set_header(p.Caption());
      element.set_value(value_of(p));
      element.set_measure(p.Unit());
      if (!element.value.empty()) return;
    }
    if (name == "pLastName" || name == "pComment") {
      for (const CParameter& p : record.recordParameters) {
        if (!is_first_pass_of(p.Name(), name.c_str())) continue;
        element.set_value(value_of(p));
        if (!element.value.empty()) return;
      }
    }
  }
  // Applied whatever the field type: a missing or failing reader is reported and the value is left
  // as it was.
  if (name == "pFirma" || name == "pSubFirma") {
    std::string value;
    if (!firma || !firma(name == "pFirma" ? "Firma" : "SubFirma", value)) {
      report("cannot read file Interface.cfg");
      return;
    }
    element.set_value(value);
  }
}

void fill_parameter_elements(RecordData& record, CElementModel& root, const FirmaReader& firma,
                             const std::function<void(const std::string&)>& report) {
  for (std::int32_t i = 0; i < root.child_count(); ++i) {
    CElementModel* child = root.child_at(i);
    // Children of a parameter element are not visited; only other elements are descended into.
    if (child->kind == kElementParameter)
      fill_parameter_element(record, static_cast<CParameterModel&>(*child), firma, report);
    else if (child->child_count() > 0)
      fill_parameter_elements(record, *child, firma, report);
  }
}

bool next_serialized_table(RecordData& record, TableElement& table) {
  // serializedOffset moves only after a whole table has been read, so a false return leaves it
  // where it was.
  if (record.serializedOffset >= record.serializedBuffer.size()) return false;
  const std::string_view s = Bytes(record.serializedBuffer).substr(record.serializedOffset);
  ElementHead head;
  if (!ReadElementHead(s, head)) return false;
  std::size_t offset = kElementHeadSize;
  // An optional record-prefix head and a parameter list may precede the table. If the second head
  // is not a list, the offset steps back so that head is reread as the table head. Example: head
  // size H, prefix, a 20-byte list, then the table starts at 2H + 20.
  if (head.tag == TagRecordPrefix) {
    if (!ReadElementHead(s.substr(offset), head)) return false;
    offset += kElementHeadSize;
  }
  if (head.tag == TagParamList) {
    if (head.length > s.size() - offset) return false;
    offset += head.length;
  } else {
    offset -= kElementHeadSize;
  }
  ElementHead tableHead;
  if (!ReadElementHead(s.substr(offset), tableHead)) return false;
  if (tableHead.tag < RecordTableNR240 || tableHead.tag > RecordTableNR58) return false;
  if (!ReadTableElement(s.substr(offset), table)) return false;
  // The table's declared length is clamped to the bytes left, so the offset never passes the
  // buffer end.
  const std::size_t end =
      offset + kElementHeadSize + std::min<std::size_t>(tableHead.length, s.size() - offset -
                                                                             kElementHeadSize);
  record.serializedOffset += end;
  return true;
}

// Maps a record type to its language text number; unlisted types give 0.
int record_title_text(std::int32_t recordType) {
  switch (recordType) {
    case 13824: return 1;
    case 1536: return 2;
    case 1280: return 3;
    case 256: case 1024: return 4;
    case 512: return 5;
    case 768: return 6;
    case 4: case 13828: return 7;
    case 20997: return 8;
    case 517: return 9;
    case 259: case 1027: return 10;
    case 1283: return 11;
    case 4355: case 5123: return 12;
    case 5379: return 13;
    case 13827: case 30211: return 14;
    case 1539: return 15;
    case 771: return 16;
    case 8: return 116;
    default: return 0;
  }
}

std::string window_caption(const RecordData& record) {
  const int title = record_title_text(record.recordType);
  const std::string text = title ? Text(title) : "";
  // Without both texts the number comes from the header, as in "title 70000"; a type with no title
  // text leaves only the leading space.
  if (record.recordNumberText.empty() || record.creationDateText.empty())
    return text + " " + std::to_string(RecordNumberOf(record.header));
  return text + " " + record.recordNumberText + " " + Text(kTextNumberDateWord) + " " +
         record.creationDateText;
}

std::string build_note_block(std::string_view note) {
  // Quotes, CR and LF are dropped so the note cannot close the value or start a new line: a"b
  // followed by CR LF gives "OPERNOTE"="ab", then a NUL.
  std::string block = "\"OPERNOTE\"=\"";
  for (char c : note)
    if (c != '"' && c != '\r' && c != '\n') block += c;
  block += '"';
  block += '\0';
  return block;
}

void set_note_parameter(ParameterQueue& parameters, std::string_view note) {
  // Only the first OPERNOTE is updated; if there is none, a new one is appended.
  for (CParameter& p : parameters) {
    if (p.Name() != "OPERNOTE") continue;
    p.SetValue(note);
    return;
  }
  parameters.emplace_back("OPERNOTE", "Примечание", "", note);
}

}  // namespace viewer
