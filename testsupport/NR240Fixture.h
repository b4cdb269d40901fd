#pragma once
// NR240 records built from their layouts: the description text of a protocol or a report
// (UTF-8, one element a line), the 8-bit BMP picture, the record image (block 1 of the
// record package) and the whole record package.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ByteReader.h"

using NR240Fields = std::vector<std::pair<std::string, std::string>>;

// One element on its line: <tag>value</tag>.
inline std::string NR240Line(const std::string& tag, const std::string& value) {
  return "<" + tag + ">" + value + "</" + tag + ">";
}

// The value of a field in the list replaced, or the field appended when it is not there.
inline void SetNR240Field(NR240Fields& fields, const std::string& tag, const std::string& value) {
  for (auto& [t, v] : fields)
    if (t == tag) {
      v = value;
      return;
    }
  fields.emplace_back(tag, value);
}

inline void RemoveNR240Field(NR240Fields& fields, const std::string& tag) {
  std::erase_if(fields, [&](const auto& field) { return field.first == tag; });
}

inline NR240Fields NR240HeaderFields() {
  return {{"report_no", "45"},      {"dev_name", "НР-240"}, {"app_no", "1234"},
          {"soft_ver", "В 1.02"},   {"date", "12.03.2024"}, {"time", "10:15:00"},
          {"notes", "Контроль оси"}};
}

inline NR240Fields NR240ProtocolFields() {
  return {{"plant", "Завод"},          {"operator", "Петров"},     {"docum", "РД 32.144"},
          {"variant", "Т2"},           {"obj_name", "Колесная пара"}, {"obj_no", "0417"},
          {"part_name", "Ось"},        {"part_no", "12"},          {"melt_no", "5531"},
          {"material", "Сталь"},       {"EDP_name", "ВТП-1"},      {"EDP_no", "77"},
          {"freq", "100"},             {"method", "абсолютный"},   {"scan_type", "линейная"},
          {"regime", "авто"},          {"volt", "2"},              {"gain", "20"},
          {"treshold", "50"},          {"flaw_code", "0"},         {"flaw_deph", "0,5"},
          {"flaw_lenth", "3"},         {"criterion", "амплитуда"}, {"conclusion", "Годен"},
          {"pict_URL", "10312_045.bmp"}};
}

// One protocol a report lists: its number goes into the opening tag's attribute.
struct NR240Entry {
  std::string id;
  NR240Fields fields;
};

inline NR240Entry NR240ReportEntry(int n) {
  char id[16];
  std::snprintf(id, sizeof id, "%04d", n);
  return {id,
          {{"date", "12.03.2024"},       {"time", "10:" + std::string(id + 2)},
           {"obj_name", "Ось " + std::to_string(n)}, {"obj_no", std::string(id)},
           {"part_name", "Шейка"},        {"part_no", "2"},      {"melt_no", "5531"},
           {"operator", "Петров"},        {"conclusion", "Годен"},
           {"prot_link", "10312_" + std::string(id + 1) + ".xml"}}};
}

// The first line and the next three are never read; the tail closes the document.
inline const char kNR240TextHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NR240>\n<document>\n<header>\n";

// A text of the head, the lines and the tail, each line ended by a line feed.
inline std::string NR240Document(const std::vector<std::string>& lines, const std::string& tail) {
  std::string text = kNR240TextHead;
  for (const std::string& line : lines) text += line + "\n";
  return text + tail;
}

inline std::vector<std::string> NR240Lines(const NR240Fields& fields) {
  std::vector<std::string> lines;
  for (const auto& [tag, value] : fields) lines.push_back(NR240Line(tag, value));
  return lines;
}

// A protocol's description: the header fields, then the protocol fields. Only its last
// (empty) line start is not read.
inline std::string NR240ProtocolText(const NR240Fields& header = NR240HeaderFields(),
                                     const NR240Fields& protocol = NR240ProtocolFields()) {
  std::vector<std::string> lines = NR240Lines(header);
  lines.push_back("</header>");
  for (std::string& line : NR240Lines(protocol)) lines.push_back(std::move(line));
  return NR240Document(lines, "</document>\n</NR240>\n");
}

// A report's description: the header fields, then each entry from its opening tag (which
// carries the number) to its closing tag; the last four line starts are the tail's.
inline std::string NR240ReportText(const NR240Fields& header,
                                   const std::vector<NR240Entry>& entries) {
  std::vector<std::string> lines = NR240Lines(header);
  lines.push_back("</header>");
  for (const NR240Entry& entry : entries) {
    lines.push_back("<record_id id=\"" + entry.id + "\">");
    for (std::string& line : NR240Lines(entry.fields)) lines.push_back(std::move(line));
    lines.push_back("</record_id>");
  }
  return NR240Document(lines, "</entries>\n</document>\n</NR240>\n");
}

inline std::vector<NR240Entry> NR240ReportEntries(int count) {
  std::vector<NR240Entry> entries;
  for (int n = 1; n <= count; ++n) entries.push_back(NR240ReportEntry(n));
  return entries;
}

// An 8-bit BMP: 256 palette entries, rows bottom first without padding, all H rows
// stored. Pixel (x, y) counted from the top-left corner holds index(x, y).
struct NR240PictureSpec {
  std::int32_t width = 4;
  std::int32_t height = 22;
  std::function<std::uint32_t(int entry)> palette = [](int entry) {
    return static_cast<std::uint32_t>(entry) * 0x00010305u;
  };
  std::function<std::uint8_t(int x, int y)> index = [](int x, int y) {
    return static_cast<std::uint8_t>(x + 7 * y);
  };
};

inline std::string BuildNR240Picture(const NR240PictureSpec& s) {
  const std::int32_t rows = s.height < 0 ? -s.height : s.height;
  const std::uint32_t pixels = static_cast<std::uint32_t>(std::max(s.width, 0) * rows);
  platform::ByteWriter w;
  w.Bytes("BM").U32(1078 + pixels).U32(0).U32(1078);
  w.U32(40).I32(s.width).I32(s.height).U16(1).U16(8).U32(0).U32(pixels);
  w.U32(2835).U32(2835).U32(256).U32(0);
  for (int entry = 0; entry < 256; ++entry) w.U32(s.palette(entry));
  for (std::int32_t f = 0; f < rows; ++f) {
    const int y = s.height < 0 ? f : rows - 1 - f;
    for (std::int32_t x = 0; x < s.width; ++x) w.U8(s.index(x, y));
  }
  return w.Take();
}

struct NR240RecordSpec {
  std::uint16_t kind = 771;  // 771 protocol, 4 report
  std::uint32_t fileNumber = 45;
  std::uint16_t appNo = 1234;
  std::string description = NR240ProtocolText();
  std::string picture = BuildNR240Picture({});  // carried by protocols only
  std::optional<std::uint32_t> textEnd;         // default: description size + 8
};

inline NR240RecordSpec NR240ReportSpec(int entries = 3) {
  NR240RecordSpec s;
  s.kind = 4;
  s.fileNumber = 3;
  s.description = NR240ReportText(NR240HeaderFields(), NR240ReportEntries(entries));
  s.picture.clear();
  return s;
}

// The record image, block 1 of the package: the 20-byte prefix, the 60-byte header, the
// file number, the text end, the description and (protocols) the picture.
inline std::string BuildNR240Record(const NR240RecordSpec& s) {
  const std::string picture = s.kind == 771 ? s.picture : std::string();
  const auto d = static_cast<std::uint32_t>(s.description.size());
  const auto p = static_cast<std::uint32_t>(picture.size());
  platform::ByteWriter w;
  w.U32(60).U32(d + p + 8).U32(0);
  w.U8(static_cast<std::uint8_t>(s.appNo >> 8)).U8(static_cast<std::uint8_t>(s.appNo));
  w.U8(0).U8(8).U32(0);
  w.U16(s.kind).U16(static_cast<std::uint16_t>(s.fileNumber)).Zeros(56);
  w.U32(s.fileNumber).U32(s.textEnd.value_or(d + 8));
  w.Bytes(s.description).Bytes(picture);
  return w.Take();
}

// The whole package: command code, length, the record header with the view key "ORIGIN",
// block 1 and the 80-byte zero tail.
inline std::string BuildNR240Package(const NR240RecordSpec& s, std::uint8_t code = 0) {
  const std::string block = BuildNR240Record(s);
  platform::ByteWriter w;
  w.U8(code).Zeros(3).U32(static_cast<std::uint32_t>(block.size() + 120));
  w.U16(s.kind).U16(static_cast<std::uint16_t>(s.fileNumber)).U32(0).U32(8);
  w.U32(static_cast<std::uint32_t>(block.size())).U32(0).Fixed("ORIGIN", 8).U32(0);
  w.Bytes(block).Zeros(80);
  return w.Take();
}
