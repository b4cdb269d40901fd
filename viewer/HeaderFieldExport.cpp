/*
 * Builds the answer to an import command. run_import unpacks the header, and export_header_fields
 * checks "Forms.cfg", loads the plug-in of the device kind into the command's decoder host,
 * decodes the header block and turns each known decoder parameter into a "COLUMN"="value" line
 * through header_field_line. forms_config_lines keeps the parsed file behind a mutex for both the
 * check and note_field_length. Failures set a code in the command's LastError; send_reply then
 * reports that error text instead of the answer.
 */
#include "viewer/HeaderFieldExport.h"

#include <memory>
#include <mutex>
#include <new>

#include "config/CfgFile.h"
#include "decoders/common/DecoderHost.h"
#include "decoders/common/DeviceKinds.h"
#include "platform/FileIO.h"
#include "platform/Prompt.h"
#include "platform/TextCodec.h"
#include "viewer/LastError.h"
#include "viewer/LibraryFolder.h"
#include "viewer/Trelvo.h"
#include "viewer/ViewerConfig.h"
#include "viewer/ViewerParameters.h"

namespace viewer {
namespace {

const char kTablesCountMessage[] = "Ошибка определения количества таблиц. Проверьте файл Forms.cfg";
const char kNoMemoryMessage[] = "Не хватает свободной памяти для буффера";

// The lines of "Forms.cfg", read again only when the file changed: a batch of imports
// reads it once.
std::shared_ptr<const CfgLines> forms_config_lines() {
  // These statics hold the cache between calls; the path and file stamp decide whether it is still
  // valid.
  static std::mutex mutex;
  static std::string path;
  static platform::FileStamp stamp;
  static bool known = false;
  static std::shared_ptr<const CfgLines> lines;
  std::lock_guard<std::mutex> lock(mutex);
  const std::string now = LibraryFile("Forms.cfg");
  platform::FileStamp current;
  const bool exists = platform::ReadFileStamp(now, current);
  // The file is read again when the last read was not whole, the file is missing, the folder
  // changed (an override) or the stamp differs; a missing file leaves empty lines and known false,
  // so the next call tries again.
  if (!known || !exists || now != path || !(current == stamp)) {
    auto read = std::make_shared<CfgLines>();
    // A file that could not be read whole is read again at the next record.
    known = exists && CfgReadLines(now, *read).ok;
    lines = std::move(read);
    path = now;
    stamp = current;
  }
  // A shared pointer lets a caller keep its snapshot while a later call replaces the cache.
  return lines;
}

// Walks "Forms.cfg" as far as the import needs it: the table count, the table of the
// record type and its field count. A missing file or a value that is not a number is a
// form configuration error like a table count of 0.
bool check_forms_config(LastError& error, std::int16_t recordType) {
  const std::shared_ptr<const CfgLines> file = forms_config_lines();
  const CfgLines& lines = *file;
  // Each lookup searches from where the previous one stopped, so table sections must follow
  // [Forms] and a table's keys are found in file order.
  std::size_t position = 0;
  // One line position for every lookup: sections are read in file order.
  auto number = [&](const std::string& section, const char* key, std::int32_t& value) {
    std::string text;
    find_cfg_value(lines, position, section, key, text);
    if (CfgParseInt(text, value)) return true;
    error.set_last_error(kErrorFormConfiguration);
    return false;
  };
  std::int32_t tables = 0;
  if (!number("[Forms]", "\"CountTables\"", tables) || tables <= 0) {
    platform::ShowMessage(kTablesCountMessage);
    error.set_last_error(kErrorFormConfiguration);
    return false;
  }
  // With CountTables 3 and a record type named by Table2, the loop reads the TypeOfRecord values
  // of Table1 and Table2, then the CountFields value of Table2, and stops.
  for (std::int32_t n = 1; n <= tables; ++n) {
    const std::string section = "[Forms\\Table" + std::to_string(n) + "]";
    std::int32_t type = 0;
    if (!number(section, "\"TypeOfRecord\"", type)) return false;
    if (type != recordType) continue;
    // The table's field list is not needed here; its count must be readable.
    std::int32_t fields = 0;
    return number(section, "\"CountFields\"", fields);
  }
  // A record type that no table names still passes the check.
  return true;
}

}  // namespace

// Unlike the check, each value here is looked up by section name, so file order does not matter,
// and an unreadable count yields no loop. Only text fields (TypeField 2) of the first table of the
// record type count; a titled field ends the search at once, while an OPERNOTE length is only kept
// as a fallback.
int note_field_length(std::uint16_t recordType) {
  const std::shared_ptr<const CfgLines> file = forms_config_lines();
  CfgLines head;
  CfgExtractSection(file.get(), "Forms", &head);
  const std::int32_t tables = CfgGetInt(&head, "CountTables");
  for (std::int32_t n = 1; n <= tables; ++n) {
    const std::string path = "Forms\\Table" + std::to_string(n);
    CfgLines table;
    CfgExtractSection(file.get(), path, &table);
    if (CfgGetInt(&table, "TypeOfRecord") != recordType) continue;
    int byName = 0;
    const std::int32_t fields = CfgGetInt(&table, "CountFields");
    for (std::int32_t f = 1; f <= fields; ++f) {
      CfgLines field;
      CfgExtractSection(file.get(), path + "\\Field" + std::to_string(f), &field);
      if (CfgGetInt(&field, "TypeField") != 2) continue;
      const std::int32_t length = CfgGetInt(&field, "StrLength");
      if (CfgGetString(&field, "Title") == "Примечание") return length > 0 ? length : 0;
      if (byName == 0 && CfgGetString(&field, "FieldName") == "OPERNOTE" && length > 0)
        byName = length;
    }
    return byName;
  }
  return 0;
}

bool header_field_line(std::string_view key, std::string_view value, std::string& lines) {
  // Keys in the table are distinct, but several keys share the TYPEVAR column, so one answer can
  // carry more than one TYPEVAR line.
  for (const HeaderFieldColumn& column : HeaderFieldColumns) {
    if (key != column.key) continue;
    std::string text;
    text.reserve(value.size());
    for (char c : value)
      if (c != '\r' && c != '\n') text += c;
    // The empty check comes after CR and LF are removed, and the replacement is not cut: an empty
    // pDeviceVersion gives "00.00", while "12.345" is cut to "12.34".
    if (text.empty() && column.emptyValue)
      text = column.emptyValue;
    else if (column.maxChars > 0)
      text = platform::Utf8Left(text, column.maxChars);
    lines += '"';
    lines += column.column;
    lines += "\"=\"";
    lines += text;
    lines += "\"\r\n";
    return true;
  }
  return false;
}

std::uint16_t answer_record_type(std::uint16_t received) {
  switch (received) {
    case 5123:
      return 4355;
    case 1027:
      return 259;
    case 1024:
      return 256;
    default:
      return received;
  }
}

bool export_header_fields(LastError& error, DecoderHost& decoder, const TRecordHeader& header,
                          const std::uint8_t* block1, std::size_t length1, std::string& text) {
  text.clear();
  error.clear_last_error();
  const auto recordType = static_cast<std::int16_t>(header.RecordType);
  if (!check_forms_config(error, recordType)) return false;

  // The low byte of DeviceType picks the plug-in file; no file for a kind is a plug-in init error.
  const auto deviceKind = static_cast<std::uint8_t>(header.DeviceType & 0xFF);
  const char* file = DecoderFile(DecoderUse::HeaderExport, deviceKind);
  if (!file || decoder.Load(LibraryFile(file)) != 0) {
    error.set_last_error(kErrorDllInit);
    return false;
  }
  DecoderRelease release(decoder);
  // The final 1 asks the plug-in to read the header only.
  if (decoder.InitRecord(block1, static_cast<int>(length1), recordType, deviceKind, 1) != 0) {
    error.set_last_error(kErrorRecordReading);
    return false;
  }
  decoder.DoWork();
  // This size goes in as the length and may be overwritten by GetRecordHeaderFields.
  int length = decoder.GetRecordHeaderFieldsSize();
  DecoderBuffer fields;
  {
    void* buffer = nullptr;
    decoder.GetRecordHeaderFields(&buffer, &length);
    // The buffer is wrapped at once, so it is released when fields leaves scope, also after a
    // bad_alloc.
    fields.reset(buffer);
  }
  try {
    // The NUMBER line comes first; a pProtocolNumber parameter adds a second NUMBER line after it.
    std::string lines = "\"NUMBER\"=\"0\"\r\n";
    if (fields && length > 0) {
      ParameterQueue parameters;
      ReadParameterList(std::string_view(static_cast<const char*>(fields.get()),
                                         static_cast<std::size_t>(length)),
                        parameters);
      for (const CParameter& p : parameters) header_field_line(p.Name(), p.Value(), lines);
    }
    // DATA carries the byte count of block 1; for example, 1200 gives "DATA"="1200".
    lines += "\"DATA\"=\"" + std::to_string(length1) + "\"\r\n";
    lines += "\"EDIT\"=\"0\"\r\n";
    text = std::move(lines);
  } catch (const std::bad_alloc&) {
    platform::ShowMessage(kNoMemoryMessage);
    error.set_last_error(kErrorUndefined);
    return false;
  }
  return true;
}

void run_import(Trelvo& trelvo) {
  // The dispatch has checked that the header and block 1 lie inside the command.
  TRecordHeader header = UnpackRecordHeader(trelvo.data() + kCommandPrefixSize, kRecordHeaderSize);
  // A device kind of 0 is treated as 4, both for choosing the plug-in and in the header sent back.
  if ((header.DeviceType & 0xFF) == 0) header.DeviceType |= 4;
  const std::uint8_t* block1 = trelvo.data() + kCommandPrefixSize + kRecordHeaderSize;
  const auto length1 = static_cast<std::size_t>(header.Block1Length);
  std::string text;
  const bool exported =
      export_header_fields(trelvo.last_error(), trelvo.decoder(), header, block1, length1, text);
  // Only the reply carries the mapped type; the export used the received one.
  header.RecordType = answer_record_type(header.RecordType);
  send_reply(trelvo, vaSaveRecord, header, block1, length1, exported ? text.data() : nullptr,
             exported ? text.size() : 0);
}

}  // namespace viewer
