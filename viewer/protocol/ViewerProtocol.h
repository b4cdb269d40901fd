#pragma once
// The contract between the main program and the record viewer library Trelvo.so: the
// library's exports, the answer function the main program hands them, and the byte format
// that travels both ways: a CommandBuffer (code, three zero bytes, int32 length of what
// follows, then a 32-byte TRecordHeader and two blocks). Both sides build and read it with
// these functions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace viewer {
class Trelvo;
}

// The main program's answer function: size 0 means data is a NUL-terminated message
// text, any other size means data is an answer CommandBuffer of that many bytes. The data
// is valid only during the call.
using ViewerAnswerFunction = void (*)(const char* data, int size);

// The exports of Trelvo.so. All run on the main program's GUI thread.
extern "C" {
// Runs one command (a CommandBuffer of size bytes; the library copies what it keeps
// past the call, so the caller may release its buffer when the call returns; a command
// answered during the call is read in place). Answers go through
// the callback of the first call that gave all three arguments, each a whole CommandBuffer
// as published. The result is the handle of the command while its viewer window is open,
// otherwise null (for vcAnsweringWindow and vcAnswerReadAgain see there).
viewer::Trelvo* _InitTrelvo(const void* command, int size, ViewerAnswerFunction callback);
// The main program's own entry: the same, except that an answer given during the call whose
// block 1 is the command's block 1 (an import's vaSaveRecord) names it by
// kAnswerBlock1OfCommand instead of carrying a copy of it.
viewer::Trelvo* _InitTrelvoInPlace(const void* command, int size, ViewerAnswerFunction callback);
// The same for a command whose buffer the caller gives away (allocated with malloc): the
// library frees it (with free) when the command is done, or when its viewer window
// closes, whatever the outcome, so a record shown in a window is not copied for it.
viewer::Trelvo* _InitTrelvoTaking(void* command, int size, ViewerAnswerFunction callback);
// Closes the viewer window of a handle that _InitTrelvo returned; other values are ignored.
void _FreeTrelvo(viewer::Trelvo* handle);
// Closes every open viewer window and reloads the library's language texts.
void _ReloadResource();
}

// Codes the main program sends.
enum ViewerCommandCode : std::uint8_t {
  vcView = 1,
  vcImport = 3,
  vcPrint = 5,
  vcPreview = 6,
  vcCloseHelper = 7,
  vcCheckUpdates = 8,
  vcAdvertising = 10,
  vcOpenHelper = 15,
  // Sent back while a viewer window's answer is being handled, when the main program did not
  // store it: block 1 is the reason (UTF-8 text, ending in a zero byte). The window keeps
  // what it would have saved and says why.
  vcAnswerRefused = 16,
  // Sent while a viewer window's answer is being handled: the call's result is the handle of
  // the answering window's command (null when no window answers). Block 1 is one zero byte.
  vcAnsweringWindow = 17,
  // Sent while a viewer window's answer is being handled, before vcAnswerRefused: the record
  // as it is now (header, block 1 the record, block 2 its edited copy, as vcView). The window's
  // box then asks whether to show it in place of the record it read, keeping what was typed,
  // so that saving again saves on it. The call's result is the handle the window's command
  // has once it shows it (null when it cannot be offered); the window's old command ends then.
  vcAnswerReadAgain = 18,
};

// Codes the viewer library answers with.
enum ViewerAnswerCode : std::uint8_t {
  vaSaveUnderNumber = 2,
  vaSaveRecord = 4,
  vaRewriteFields = 6,
  vaCloseMain = 7,
  vaCheckUpdates = 8,
  vaAcceptUpdates = 9,
  vaAdvertising = 10,
  vaError = 14,
};

// Texts the library sends instead of an import answer when the record itself cannot be
// taken: no plug-in reads its device kind, the plug-in cannot read it, or it is empty.
// Every other text tells of the library's own files or configuration.
inline constexpr char kDllInitErrorText[] = "dll init error";
inline constexpr char kRecordReadingErrorText[] = "record reading error";
inline constexpr char kEmptyDataBufferText[] = "Trelvo get empty data buffer!";
inline bool IsRecordFaultText(std::string_view text) {
  return text == kDllInitErrorText || text == kRecordReadingErrorText ||
         text == kEmptyDataBufferText;
}

constexpr std::size_t kCommandPrefixSize = 8;
constexpr std::size_t kRecordHeaderSize = 32;
constexpr std::size_t kViewKeySize = 8;

// 32 bytes, little-endian. The last four bytes carry the record's full "NUMBER" (0 when
// unknown): the u16 Number keeps only the low 16 bits of numbers above 65535.
struct TRecordHeader {
  std::uint16_t RecordType = 0;
  std::uint16_t Number = 0;
  std::uint32_t DeviceVersion = 0;
  std::uint32_t DeviceType = 0;
  std::int32_t Block1Length = 0;
  std::int32_t Block2Length = 0;
  char ViewKey[kViewKeySize] = {};
  std::uint32_t FullNumber = 0;
};

// Sets Number and FullNumber from a stored row's "NUMBER".
void SetRecordNumber(TRecordHeader& header, std::uint32_t number);
// The record number an answer refers to: FullNumber when set, otherwise Number.
std::uint32_t RecordNumberOf(const TRecordHeader& header);

// The view key: up to 8 bytes, padded with NUL bytes, no terminator at 8 characters.
void SetViewKey(TRecordHeader& header, std::string_view key);
std::string ViewKeyOf(const TRecordHeader& header);

std::string PackRecordHeader(const TRecordHeader& header);
// Reads a header from up to 32 bytes; bytes that are not there count as zero.
TRecordHeader UnpackRecordHeader(const void* data, std::size_t size);

// The header of a raw record as an instrument wrote it: record type at offset 20,
// device version from bytes 16..19 read big-endian, device type from byte 15. Bytes
// beyond the end of the record count as zero.
TRecordHeader HeaderFromRawRecord(const void* record, std::size_t size, std::string_view viewKey);
// Where a raw record holds its record type: a record of this size or less has none, and
// no reader can decode it.
constexpr std::size_t kRawRecordTypeOffset = 20;

// Header plus blocks (no prefix). The header's block lengths are set to the lengths of
// the blocks that are given and not empty.
std::string BuildRecordData(TRecordHeader& header, const void* block1, std::size_t length1,
                            const void* block2, std::size_t length2);

// The whole command: code, three zero bytes, int32 length of data, then data.
// A null data gives the 8-byte bare command.
std::string BuildCommandBuffer(std::uint8_t code, const std::string* data);

// The whole command of a header and its blocks, laid out at once (no separate record data
// to copy): BuildCommandBuffer of BuildRecordData, with the header changed the same way.
// The record data is the command from byte 8 on.
std::string BuildRecordCommand(std::uint8_t code, TRecordHeader& header, const void* block1,
                               std::size_t length1, const void* block2, std::size_t length2);

// What a receiver reads from the 8-byte prefix. Bytes beyond size count as zero.
struct CommandPrefix {
  std::uint8_t Code = 0;
  std::uint8_t Flags = 0;    // byte 1: kAnswerBlock1OfCommand on an answer
  std::uint32_t Word = 0;    // the first four bytes as one little-endian number
  std::int32_t Length = 0;
};
CommandPrefix ReadCommandPrefix(const void* data, std::size_t size);

// An answer taken apart. Block bounds are computed in 64 bits. A block that does not fit
// in the payload is dropped and its length becomes 0; when block 1 is empty or does not
// fit, block 2 is dropped as well. The blocks are views of the payload: valid while it is.
struct SplitAnswer {
  TRecordHeader Header;
  std::string_view Block1;
  std::string_view Block2;
  bool NegativeLength = false;  // a block length in the header was negative
};
SplitAnswer SplitViewerAnswer(const void* payload, std::size_t size);

// Byte 1 of an answer's prefix: block 1 is left out of the answer's bytes, for it is block 1
// of the command the answer is given to, byte for byte (an import is answered with the
// record it brought). Such an answer comes only to a command given through
// _InitTrelvoInPlace, during that call, while its buffer is there to read: the library and the main program share one
// process, and a record of hundreds of megabytes is not copied into its answer. The header
// keeps block 1's length, block 2 follows the header, and the int32 length counts only the
// bytes that follow the prefix.
constexpr std::uint8_t kAnswerBlock1OfCommand = 1;

// Block 1 of a command (code, length, header, blocks): the header's block-1 length of
// bytes behind the header, empty when the command has no such block inside its size.
std::string_view CommandBlock1(const void* command, std::size_t size);

// The answer of the form above: header and block 2, block 1 being the command's block 1 of
// length1 bytes. The header's block lengths are set as BuildRecordCommand sets them.
std::string BuildAnswerOfCommandBlock1(std::uint8_t code, TRecordHeader& header,
                                       std::size_t length1, const void* block2,
                                       std::size_t length2);

// Takes such an answer apart (its payload, no prefix) with the command's block 1: false
// when a block length is negative, block 1's length is not the command's block 1, or block 2
// runs past the payload.
bool SplitAnswerOfCommandBlock1(const void* payload, std::size_t size,
                                std::string_view commandBlock1, SplitAnswer& answer);
