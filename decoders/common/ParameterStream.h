#pragma once
// The tag-length-value stream in which decoder plug-ins hand out their parameter lists and
// record tables: every element is a u16 tag, a u32 length and exactly that many value
// bytes, little-endian, without padding or terminators.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/common/CParameter.h"

using ParameterQueue = std::deque<CParameter>;

enum StreamTag : std::uint16_t {
  TagParamList = 1,
  TagTableCells = 95,
  TagRecordPrefix = 127,
  TagParam = 257,
  TagParamOuted = 259,  // never written: such parameters go out as TagParam
  TagParamName = 769,
  TagParamCaption = 770,
  TagParamUnit = 771,
  TagParamValue = 772,
  TagTableHeader = 1536,
  TagTableId = 1537,
  TagTableRows = 1538,
  TagTableColumns = 1539,
  TagTableName = 1540,
  TagTableFlag = 1541,
};

// Table ids; a table element's tag is its id.
enum RecordTableId : std::uint16_t {
  RecordTableNR240 = 73,
  RecordTableProtocolSPS = 74,
  RecordTableSettingsSPS = 75,
  RecordTableSettingsSVK = 76,
  RecordTableShortReport = 77,
  RecordTableSPSReport = 77,
  RecordTableUZT = 78,
  RecordTableNR58 = 79,
};

constexpr std::size_t kElementHeadSize = 6;
constexpr std::size_t kTableHeaderElementSize = 68;  // head included; declared length 62
constexpr std::size_t kTableNameMax = 24;

// The header of one record table. A name longer than 24 bytes is cut when written.
struct RecordTableHeader {
  std::uint16_t id = 0;
  std::uint16_t rows = 0;
  std::uint16_t columns = 0;
  std::string name;
  std::uint8_t flag = 0;

  friend bool operator==(const RecordTableHeader&, const RecordTableHeader&) = default;
};

// One record table as it travels in a SerializedRecord.
struct TableElement {
  RecordTableHeader header;
  ParameterQueue cells;
};

// What a reader takes from a SerializedRecord.
struct SerializedRecord {
  bool hasPrefix = false;
  std::uint32_t prefixLength = 0;  // the byte count the TagRecordPrefix announces
  ParameterQueue parameters;
  std::vector<TableElement> tables;
};

// Writing. Each function returns the bytes of one whole element.
std::string WriteParameter(const CParameter& parameter);
std::string WriteParameterList(const ParameterQueue& parameters);
std::string WriteTableHeader(const RecordTableHeader& header);
std::string WriteTableElement(const ParameterQueue& cells, const RecordTableHeader& header);
// The name, caption and unit that the cells of one table column share, written once in
// their stream form.
class TableColumn {
 public:
  TableColumn(std::optional<std::string_view> name, std::string_view caption,
              std::string_view unit);

 private:
  friend class TableElementWriter;
  std::string elements_;
};

// Writes one table element cell by cell, without keeping the cells as objects: the form
// for large tables. Finish gives the same bytes as WriteTableElement of the same cells.
class TableElementWriter {
 public:
  // reserve: the bytes the cells will probably take, room to spare included.
  explicit TableElementWriter(std::size_t reserve = 0);
  void AddCell(std::optional<std::string_view> name, std::string_view caption,
               std::string_view unit, std::string_view value);
  void AddCell(const CParameter& cell);
  // A cell of the column with the value.
  void AddCell(const TableColumn& column, std::string_view value);
  // The whole table element; the writer is empty afterwards.
  std::string Finish(const RecordTableHeader& header);

 private:
  std::string bytes_;
};

// The 6-byte TagRecordPrefix whose length field holds the byte count that follows it.
std::string WriteRecordPrefix(std::uint32_t following);

// Reading. Readers walk elements by their declared lengths, never past the bytes given,
// and skip tags they do not know. An element that claims more bytes than are there is read
// as far as the bytes go.
struct ElementHead {
  std::uint16_t tag = 0;
  std::uint32_t length = 0;
};
// The element head at the start of bytes (tag 0 counts as length 0); false when fewer than
// 6 bytes are there.
bool ReadElementHead(std::string_view bytes, ElementHead& head);
// One TagParam value: the four texts by their tags.
CParameter ReadParameter(std::string_view value);
// Appends the parameters of the TagParamList element at the start of bytes; nothing when
// the bytes do not start with tag 1. Returns the number appended.
std::size_t ReadParameterList(std::string_view bytes, ParameterQueue& parameters);
// The fields of a TagTableHeader value.
RecordTableHeader ReadTableHeader(std::string_view value);
// A whole table element (head included); false when it is not one (tag outside 73 to 79
// or bytes missing before its cells).
bool ReadTableElement(std::string_view bytes, TableElement& table);
// A SerializedRecord: optional prefix, the parameter list, then table elements. False when
// the parameter list is not where it must be.
bool ReadSerializedRecord(std::string_view bytes, SerializedRecord& record);
