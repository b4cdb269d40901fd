#pragma once
// The answer to an import command: the record's header fields, decoded by the plug-in of
// its device kind, as "KEY"="VALUE" lines naming database columns.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/protocol/ViewerProtocol.h"

class DecoderHost;

namespace viewer {

class LastError;
class Trelvo;

// One decoder parameter key and the column it fills. maxChars > 0 keeps at most that many
// characters of the value; emptyValue replaces an empty value when given.
struct HeaderFieldColumn {
  const char* key;
  const char* column;
  std::size_t maxChars;
  const char* emptyValue;
};

inline constexpr HeaderFieldColumn HeaderFieldColumns[] = {
    {"pProtocolNumber", "NUMBER", 0, nullptr},
    {"pRecordNumber", "RECORD", 0, nullptr},
    {"pCreationDate", "DATEFORM", 0, nullptr},
    {"pCreationTime", "TIMEFORM", 0, nullptr},
    {"pDeviceName", "TYPEDEVICE", 0, nullptr},
    {"pDeviceNumber", "NUMBERDEVICE", 0, nullptr},
    {"pDeviceVersion", "VERSDEVICE", 5, "00.00"},
    {"pLastName", "NAMEOPERA", 29, nullptr},
    {"pObjectName", "OBJECT", 19, nullptr},
    {"pObjectNumber", "NUMBEROBJ", 0, nullptr},
    {"psusTypicalVariantNumber", "TYPEVAR", 0, nullptr},
    {"psusShemePEC", "SHEMAPEP", 0, nullptr},
    {"psusFrequency", "FREQUENCY", 0, nullptr},
    {"psusInputAngle", "UGOL", 0, nullptr},
    {"psvtTypeVTP", "TYPEVTP", 0, nullptr},
    {"psvtTypicalVariantNumber", "TYPEVAR", 0, nullptr},
    {"pTypicalVariantNumber", "TYPEVAR", 0, nullptr},
    {"pNumberWheel", "NUMBERWHEEL", 0, nullptr},
    {"pAutoDefect", "AUTODEFECT", 0, nullptr},
};

// Appends the line (with CR LF) of one decoder parameter when its key (compared exactly)
// has a column. CR and LF are taken out of the value, so a value cannot start another
// line; double quotes stay, since the reader takes a value up to the last quote of its
// line.
bool header_field_line(std::string_view key, std::string_view value, std::string& lines);

// The length (in characters) of the note column of the record kind of a record-type code,
// as "Forms.cfg" gives it: the text field titled "Примечание", else the text field
// "OPERNOTE". 0 when the file names no such field.
int note_field_length(std::uint16_t recordType);

// The record type the answer carries for a received one (5123 -> 4355, 1027 -> 259,
// 1024 -> 256, others unchanged).
std::uint16_t answer_record_type(std::uint16_t received);

// Checks "Forms.cfg", decodes the header fields with the plug-in of the record's device
// kind (loaded into the command's decoder host and freed again before the return) and
// builds the answer text. False (with the error state telling why) when there is no text.
bool export_header_fields(LastError& error, DecoderHost& decoder, const TRecordHeader& header,
                          const std::uint8_t* block1, std::size_t length1, std::string& text);

// The import step of the command dispatch: answers vaSaveRecord, or the error text.
void run_import(Trelvo& trelvo);

}  // namespace viewer
