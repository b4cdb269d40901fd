/*
 * Writes and reads the tag-length-value stream. Each writer first works out the exact byte count
 * of what it writes, sizes a string to it and fills it through Out, which writes little-endian
 * heads through a raw pointer and so relies on that count. TableElementWriter leaves room for the
 * element head, table header, cells head and list head, appends the cells, and Finish fills that
 * room once the cells' length is known. Readers take heads through ByteReader, clamp each value to
 * the bytes left and skip unknown tags; ReadSerializedRecord takes an optional prefix head, the
 * parameter list, then table elements.
 */
#include "decoders/common/ParameterStream.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteReader.h"
#include "platform/TextCodec.h"

namespace {

using platform::ByteReader;
using platform::ByteWriter;

// Writes elements into a buffer sized beforehand: this is the hot path of every plug-in.
class Out {
 public:
  // Writes from byte at onward and never checks the end: the buffer must already hold every byte
  // that will be written.
  explicit Out(std::string& buffer, std::size_t at) : p_(buffer.data() + at) {}
  // Tag in 2 bytes, then length in 4, lowest byte first: tag 257 with length 38 gives 01 01 26 00
  // 00 00.
  void Head(std::uint16_t tag, std::uint32_t length) {
    p_[0] = static_cast<char>(tag & 0xFF);
    p_[1] = static_cast<char>(tag >> 8);
    p_[2] = static_cast<char>(length & 0xFF);
    p_[3] = static_cast<char>((length >> 8) & 0xFF);
    p_[4] = static_cast<char>((length >> 16) & 0xFF);
    p_[5] = static_cast<char>(length >> 24);
    p_ += kElementHeadSize;
  }
  void Text(std::uint16_t tag, std::string_view text) {
    Head(tag, static_cast<std::uint32_t>(text.size()));
    if (!text.empty()) std::memcpy(p_, text.data(), text.size());
    p_ += text.size();
  }
  void Bytes(std::string_view bytes) {
    std::memcpy(p_, bytes.data(), bytes.size());
    p_ += bytes.size();
  }

 private:
  char* p_;
};

// Four child heads plus the four texts: name "U", caption "Volt", unit "V", value "12" give 24 + 8
// = 32, and 38 with the TagParam head.
std::size_t ParameterValueLength(const CParameter& p) {
  return 4 * kElementHeadSize + p.NameLength() + p.CaptionLength() + p.UnitLength() +
         p.ValueLength();
}

void PutParameter(Out& out, const CParameter& parameter) {
  // The declared length and the four texts come from the same object, so the length matches the
  // bytes written.
  const CParameter& p = parameter.Self();
  out.Head(TagParam, static_cast<std::uint32_t>(ParameterValueLength(p)));
  out.Text(TagParamName, p.Name());
  out.Text(TagParamCaption, p.Caption());
  out.Text(TagParamUnit, p.Unit());
  out.Text(TagParamValue, p.Value());
}

template <typename Parameters>
std::size_t ListValueLength(const Parameters& parameters) {
  std::size_t length = 0;
  for (const CParameter& p : parameters) length += kElementHeadSize + ParameterValueLength(p);
  return length;
}

template <typename Parameters>
void PutList(Out& out, const Parameters& parameters, std::size_t length) {
  out.Head(TagParamList, static_cast<std::uint32_t>(length));
  for (const CParameter& p : parameters) PutParameter(out, p);
}

template <typename Parameters>
std::string ListOf(const Parameters& parameters) {
  const std::size_t length = ListValueLength(parameters);
  // Sized to the list head plus the summed lengths, so Out fills every byte of it.
  std::string bytes(kElementHeadSize + length, '\0');
  Out out(bytes, 0);
  PutList(out, parameters, length);
  return bytes;
}

std::string_view TableName(const RecordTableHeader& header) {
  std::string_view name(header.name);
  // Cut to 24 bytes, the room the fixed 68-byte table header leaves for the name.
  if (name.size() > kTableNameMax) name = name.substr(0, kTableNameMax);
  return name;
}

// The value of the element whose head starts at the reader: as much of it as is there.
std::string_view NextValue(ByteReader& r, ElementHead& head) {
  head.tag = r.U16();
  head.length = r.U32();
  if (!r.Ok()) return {};
  // Tag 0 counts as a bare head, so the zero padding WriteTableHeader adds is passed over 6 bytes
  // at a time.
  if (head.tag == 0) head.length = 0;
  // A head claiming 10 bytes with 4 left gives a 4-byte value, never reading past the end.
  return r.View(std::min<std::size_t>(head.length, r.Remaining()));
}

// Bytes taken by the element whose head is given, as far as the bytes go.
std::size_t ElementExtent(const ElementHead& head, std::string_view bytes) {
  // bytes must hold at least a 6-byte head, as each caller checks through ReadElementHead first; a
  // length of 100 over 40 bytes gives 40.
  return kElementHeadSize + std::min<std::size_t>(head.length, bytes.size() - kElementHeadSize);
}

}  // namespace

std::string WriteParameter(const CParameter& parameter) {
  std::string bytes(kElementHeadSize + ParameterValueLength(parameter.Self()), '\0');
  Out out(bytes, 0);
  PutParameter(out, parameter);
  return bytes;
}

std::string WriteParameterList(const ParameterQueue& parameters) { return ListOf(parameters); }

std::string WriteTableHeader(const RecordTableHeader& header) {
  std::string_view name = TableName(header);
  ByteWriter w;
  // Declared length 62: id, rows and columns take 8 bytes each, the name 7 plus its length, the
  // flag 7, so 44 plus the name with the head; a 24-byte name fills all 68.
  w.U16(TagTableHeader).U32(kTableHeaderElementSize - kElementHeadSize);
  w.U16(TagTableId).U32(2).U16(header.id);
  w.U16(TagTableRows).U32(2).U16(header.rows);
  w.U16(TagTableColumns).U32(2).U16(header.columns);
  w.U16(TagTableName).U32(static_cast<std::uint32_t>(name.size() + 1)).Bytes(name).U8(0);
  w.U16(TagTableFlag).U32(1).U8(header.flag);
  // Zero bytes up to 68: a 5-byte name leaves 49 written and 19 zeros.
  w.Zeros(kTableHeaderElementSize - w.Size());
  return w.Take();
}

std::string WriteTableElement(const ParameterQueue& cells, const RecordTableHeader& header) {
  std::size_t size = ListValueLength(cells);
  TableElementWriter writer(size);
  for (const CParameter& cell : cells) writer.AddCell(cell);
  return writer.Finish(header);
}

namespace {
// In front of the cells: the element head, the table header, the cells head and the head
// of the cells' parameter list.
constexpr std::size_t kTableFront = 3 * kElementHeadSize + kTableHeaderElementSize;
}  // namespace

TableElementWriter::TableElementWriter(std::size_t reserve) {
  // The front is 86 bytes (three 6-byte heads and the 68-byte table header), left for Finish to
  // fill; cells are appended after it.
  bytes_.reserve(kTableFront + reserve);
  bytes_.resize(kTableFront);
}

void TableElementWriter::AddCell(std::optional<std::string_view> name, std::string_view caption,
                                 std::string_view unit, std::string_view value) {
  // No name is written as an empty name element, the same bytes as an empty name.
  std::string_view key = name.value_or(std::string_view());
  const std::size_t length =
      4 * kElementHeadSize + key.size() + caption.size() + unit.size() + value.size();
  const std::size_t at = bytes_.size();
  // Grow first, then write at the old end, in the same layout as PutParameter, so the bytes match
  // WriteTableElement.
  bytes_.resize(at + kElementHeadSize + length);
  Out out(bytes_, at);
  out.Head(TagParam, static_cast<std::uint32_t>(length));
  out.Text(TagParamName, key);
  out.Text(TagParamCaption, caption);
  out.Text(TagParamUnit, unit);
  out.Text(TagParamValue, value);
}

TableColumn::TableColumn(std::optional<std::string_view> name, std::string_view caption,
                         std::string_view unit) {
  std::string_view key = name.value_or(std::string_view());
  // The three child elements, heads included, written once; AddCell(column, value) copies them in
  // front of the value element.
  elements_.resize(3 * kElementHeadSize + key.size() + caption.size() + unit.size());
  Out out(elements_, 0);
  out.Text(TagParamName, key);
  out.Text(TagParamCaption, caption);
  out.Text(TagParamUnit, unit);
}

void TableElementWriter::AddCell(const TableColumn& column, std::string_view value) {
  // Column bytes plus the value element: the same length and bytes as the four-text AddCell with
  // the column's texts.
  const std::size_t length = column.elements_.size() + kElementHeadSize + value.size();
  const std::size_t at = bytes_.size();
  bytes_.resize(at + kElementHeadSize + length);
  Out out(bytes_, at);
  out.Head(TagParam, static_cast<std::uint32_t>(length));
  out.Bytes(column.elements_);
  out.Text(TagParamValue, value);
}

void TableElementWriter::AddCell(const CParameter& cell) {
  const CParameter& p = cell.Self();
  AddCell(p.Name(), p.Caption(), p.Unit(), p.Value());
}

std::string TableElementWriter::Finish(const RecordTableHeader& header) {
  // A writer emptied by an earlier Finish gets its front back, so a table with no cells still has
  // all 86 front bytes.
  if (bytes_.size() < kTableFront) bytes_.resize(kTableFront);
  // Value length of TagTableCells: the cells plus the list head; with no cells it is 6, the list
  // head declares 0 and the element 80, 86 bytes in all.
  const std::size_t list = bytes_.size() - kTableFront + kElementHeadSize;
  Out out(bytes_, 0);
  out.Head(header.id,
           static_cast<std::uint32_t>(kTableHeaderElementSize + kElementHeadSize + list));
  // The 68-byte header fills front bytes 6 to 73, the cells head 74 to 79 and the list head 80 to
  // 85, right before the first cell.
  out.Bytes(WriteTableHeader(header));
  out.Head(TagTableCells, static_cast<std::uint32_t>(list));
  out.Head(TagParamList, static_cast<std::uint32_t>(list - kElementHeadSize));
  // Cleared after the move because a moved-from string is left in an unspecified state.
  std::string element = std::move(bytes_);
  bytes_.clear();
  return element;
}

std::string WriteRecordPrefix(std::uint32_t following) {
  ByteWriter w;
  // Only the head: the bytes it announces are not part of the element.
  w.U16(TagRecordPrefix).U32(following);
  return w.Take();
}

bool ReadElementHead(std::string_view bytes, ElementHead& head) {
  ByteReader r(bytes);
  head.tag = r.U16();
  head.length = r.U32();
  if (head.tag == 0) head.length = 0;
  return r.Ok();
}

CParameter ReadParameter(std::string_view value) {
  CParameter parameter;
  ByteReader r(value);
  // Fewer than 6 trailing bytes end the loop; unknown tags are skipped.
  while (r.Remaining() >= kElementHeadSize) {
    ElementHead head;
    std::string_view text = NextValue(r, head);
    switch (head.tag) {
      case TagParamName: parameter.SetName(text); break;
      case TagParamCaption: parameter.SetCaption(text); break;
      case TagParamUnit: parameter.SetUnit(text); break;
      case TagParamValue: parameter.SetValue(text); break;
      default: break;
    }
  }
  return parameter;
}

std::size_t ReadParameterList(std::string_view bytes, ParameterQueue& parameters) {
  ElementHead list;
  if (!ReadElementHead(bytes, list) || list.tag != TagParamList) return 0;
  // substr keeps the list within the bytes given when its length claims more.
  ByteReader r(bytes.substr(kElementHeadSize, list.length));
  std::size_t added = 0;
  while (r.Remaining() >= kElementHeadSize) {
    ElementHead head;
    std::string_view value = NextValue(r, head);
    // Only TagParam children are taken and counted; TagParamOuted and other tags are skipped.
    if (head.tag == TagParam) {
      parameters.push_back(ReadParameter(value));
      ++added;
    }
  }
  return added;
}

RecordTableHeader ReadTableHeader(std::string_view value) {
  RecordTableHeader header;
  ByteReader r(value);
  while (r.Remaining() >= kElementHeadSize) {
    ElementHead head;
    std::string_view field = NextValue(r, head);
    ByteReader f(field);
    switch (head.tag) {
      case TagTableId: header.id = f.U16(); break;
      case TagTableRows: header.rows = f.U16(); break;
      case TagTableColumns: header.columns = f.U16(); break;
      case TagTableName:
        // The name without its closing zero byte, cut to what a header holds.
        if (!field.empty()) field.remove_suffix(1);
        header.name = platform::Utf8LeftBytes(field, kTableNameMax);
        break;
      case TagTableFlag: header.flag = f.U8(); break;
      default: break;
    }
  }
  return header;
}

bool ReadTableElement(std::string_view bytes, TableElement& table) {
  ByteReader r(bytes);
  ElementHead element;
  std::string_view value = NextValue(r, element);
  // Table element tags are the table ids 73 to 79.
  if (!r.Ok() || element.tag < RecordTableNR240 || element.tag > RecordTableNR58) return false;
  ByteReader v(value);
  ElementHead header;
  // The table header must be the first child and the cells the second.
  std::string_view headerValue = NextValue(v, header);
  if (!v.Ok() || header.tag != TagTableHeader) return false;
  table.header = ReadTableHeader(headerValue);
  ElementHead cells;
  std::string_view cellsValue = NextValue(v, cells);
  if (!v.Ok() || cells.tag != TagTableCells) return false;
  // Cells without a TagParamList give a table with no cells, still accepted.
  ReadParameterList(cellsValue, table.cells);
  return true;
}

bool ReadSerializedRecord(std::string_view bytes, SerializedRecord& record) {
  ElementHead head;
  if (!ReadElementHead(bytes, head)) return false;
  if (head.tag == TagRecordPrefix) {
    record.hasPrefix = true;
    // Only the prefix's head is skipped and its announced length kept; the parameter list must
    // start right after that head.
    record.prefixLength = head.length;
    bytes.remove_prefix(kElementHeadSize);
    if (!ReadElementHead(bytes, head)) return false;
  }
  if (head.tag != TagParamList) return false;
  ReadParameterList(bytes, record.parameters);
  bytes.remove_prefix(ElementExtent(head, bytes));
  // Stops at the first element that is not a table or when fewer than 6 bytes remain; any bytes
  // after are left unread.
  while (ReadElementHead(bytes, head)) {
    TableElement table;
    if (!ReadTableElement(bytes, table)) break;
    record.tables.push_back(std::move(table));
    bytes.remove_prefix(ElementExtent(head, bytes));
  }
  return true;
}
