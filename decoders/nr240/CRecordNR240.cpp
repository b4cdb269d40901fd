/*
 * Decodes an NR240 record whose body is a tagged text followed, for protocols, by a BMP picture,
 * and turns it into parameters, a report table and a serialized parameter list. The constructor
 * reads where the text ends, rejects a record whose text does not fit or whose type is neither
 * protocol nor report, and parses the text once into header fields plus protocol or report fields.
 * DoWork then clears earlier results and runs ParseRecord, BuildParameters, FormatParameters,
 * BuildSerializedRecord and BuildParameterList in that order. Values stay in Windows-1251 until
 * Out converts each one to UTF-8, and the picture is converted on first request and kept in the
 * object.
 */
#include "decoders/nr240/CRecordNR240.h"

#include "decoders/nr240/NR240Picture.h"
#include "platform/ByteReader.h"
#include "platform/NumberFormat.h"
#include "platform/TextCodec.h"

namespace {

// Longest field values, in Windows-1251 bytes, that the parameters and cells show; a
// longer field shows empty.
constexpr std::size_t kDateLimit = 255;
constexpr std::size_t kDeviceNumberLimit = 19;
constexpr std::size_t kVariantLimit = 19;
constexpr std::size_t kOperatorLimit = 24;
constexpr std::size_t kCommentLimit = 207;
constexpr std::size_t kCellLimit = 255;
constexpr std::size_t kConclusionLimit = 207;

// The number of text bytes copied before the variant word; blanks skipped on the way count toward
// it.
constexpr std::size_t kVariantPrefix = 6;
// Bytes kept beside a report's table for the parameter list.
constexpr std::size_t kSerializedSpare = 8192;

// Ties a parameter key to the protocol text field it shows, along with its caption and unit.
struct ProtocolParameter {
  const char* key;
  const char* field;
  const char* caption;
  const char* unit;
};

// Protocol parameters in display order; each value is its field unchanged, except variant.
constexpr ProtocolParameter kProtocolParameters[] = {
    {"pFirma", "plant", "Производитель", ""},
    {"pDocum", "docum", "Контроль проведен в соответствии с", ""},
    {"psvtTypicalVariantNumber", "variant", "Типовой вариант", ""},
    {"pObjectName", "obj_name", "Объект", ""},
    {"pObjectNumber", "obj_no", "Номер объекта", ""},
    {"pPartName", "part_name", "Деталь", ""},
    {"pPartNumber", "part_no", "Номер детали", ""},
    {"pMeltNumber", "melt_no", "Номер плавки", ""},
    {"pMaterial", "material", "Материал", ""},
    {"psvtTypeVTP", "EDP_name", "Тип ВТП", ""},
    {"psvtNumberVTP", "EDP_no", "Номер ВТП", ""},
    {"psvtFrequency", "freq", "Частота", "кГц"},
    {"psvtMethod", "method", "Метод", ""},
    {"psvtMode", "scan_type", "Развёртка", ""},
    {"psvtDrawing", "regime", "Режим", ""},
    {"psvtGenerator", "volt", "Генератор", "В"},
    {"psvtGain", "gain", "Усиление", "дБ"},
    {"psvtThreshold", "treshold", "Порог АСД", "%"},
    {"pDefectCode", "flaw_code", "Код дефекта", ""},
    {"pDefectDeph", "flaw_deph", "Глубина дефекта", "мм"},
    {"pDefectLenth", "flaw_lenth", "Длина дефекта", "мм"},
    {"pCriterion", "criterion", "Признак дефекта", ""},
    {"pConclusion", "conclusion", "Заключение", ""},
};

// The caption row of the report table; the row cells after it.
constexpr std::pair<const char*, const char*> kCaptionRow[] = {
    {"pthNumber", " № "},           {"pthData", " Дата "},          {"pthTime", " Время "},
    {"pthObj", " Объект "},         {"pthObj_no", " Номер объекта "}, {"pthPart", " Деталь "},
    {"pthPart_no", " Номер детали "}, {"pthMelt_no", " Номер плавки"}, {"pthOperator", " Оператор "},
    {"pthConclusion", " Заключение "}};

// A report cell: its parameter key, caption, the entry field it shows and the longest value shown.
struct EntryCell {
  const char* key;
  const char* caption;
  const char* field;
  std::size_t limit;
};
// The cells of each report row after the entry number, one per later column of kCaptionRow.
constexpr EntryCell kEntryCells[] = {
    {"pthDate", "Дата", "date", kCellLimit},
    {"pthTime", "Время", "time", kCellLimit},
    {"pthObj", "", "obj_name", kCellLimit},
    {"pthObj_no", "", "obj_no", kCellLimit},
    {"pthPart", "", "part_name", kCellLimit},
    {"pthPart_no", "", "part_no", kCellLimit},
    {"pthMelt_no", "", "melt_no", kCellLimit},
    {"pthOperator", "", "operator", kCellLimit},
    {"pthConclusion", "", "conclusion", kConclusionLimit},
};

// The assert keeps the caption row exactly one column wider than the entry cells; that extra
// column holds the entry number.
constexpr std::size_t kTableColumns = std::size(kCaptionRow);
static_assert(kTableColumns == 1 + std::size(kEntryCells));

// A field's Windows-1251 value as shown: empty when absent or longer than the limit.
std::string_view Limited(const std::string* field, std::size_t limit) {
  // An over-long field shows as empty, not cut, just like an absent one.
  if (!field || field->size() > limit) return {};
  return *field;
}

// Same as Limited, but with no length cap.
std::string_view Unlimited(const std::string* field) { return field ? *field : std::string_view{}; }

// Every text leaves the plug-in as UTF-8.
std::string Out(std::string_view cp1251) { return platform::Cp1251ToUtf8(cp1251); }

// Maps the first byte of a Windows-1251 text to the word its variant form ends with. The words are
// converted once and kept in statics, and any other byte gives the empty word.
const std::string& VariantWord(unsigned char first) {
  static const std::string kWagon = Utf8To1251(" вагонная");
  static const std::string kMetro = Utf8To1251(" метро");
  static const std::string kLocomotive = Utf8To1251(" локомотивная");
  static const std::string kUniversal = Utf8To1251(" универсальная");
  static const std::string kNone;
  switch (first) {
    case 0xC2: return kWagon;       // В
    case 0xCC: return kMetro;       // М
    case 0xD2: return kLocomotive;  // Т
    case 0xD3: return kUniversal;   // У
    default: return kNone;
  }
}

}  // namespace

// Skips at most one blank per turn and then copies one byte, until i reaches six. For t0 t1 t2 t3,
// a blank, t5 t6, it copies t0 to t3, skips the blank, copies t5 and stops with five bytes before
// the word. An empty text gives an empty result.
std::string VariantText(std::string_view text) {
  if (text.empty()) return {};
  const std::string& word = VariantWord(static_cast<unsigned char>(text[0]));
  // A text whose first byte has no word is returned whole, without the 19-byte cut.
  if (word.empty()) return std::string(text);
  std::string prefix;
  std::size_t i = 0;
  do {
    if (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    prefix += text[i++];
  } while (i < kVariantPrefix);
  // The cut to kVariantLimit applies to prefix and word together, so it may end inside the word.
  return (prefix + word).substr(0, kVariantLimit);
}

CRecordNR240::CRecordNR240(int type, int kind, bool only, std::span<const std::uint8_t> bytes) {
  recordType = type;
  deviceKind = kind;
  headerOnly = only;
  input = bytes;
  platform::ByteReader reader(bytes.data(), bytes.size());
  reader.Seek(kNR240TextEndOffset);
  // The sum is taken in 64 bits, so a large stored u32 cannot wrap around and slip past the length
  // check.
  const std::uint64_t end = std::uint64_t{kNR240NumberOffset} + reader.U32();
  // The text must lie within the record: offset 84 present, the text end at or behind 88.
  if (!reader.Ok() || end < kNR240TextOffset || end > bytes.size()) return;
  // Other record types, like a text that does not fit, leave readable false, so DoWork builds
  // nothing and Picture returns null.
  if (type != kNR240Protocol && type != kNR240Report) return;
  textEnd = static_cast<std::size_t>(end);
  // ReadRecordText needs textEnd already set, and readable is set only after the parse.
  ReadRecordText();
  readable = true;
}

// Exactly one of protocol and report is filled, by record type, and the field values are resolved
// at once, so later lookups only read stored strings.
void CRecordNR240::ReadRecordText() {
  text = NR240Text(input, textEnd);
  if (recordType == kNR240Protocol) {
    protocol = ParseProtocol(text);
    ResolveFieldValues(text, *protocol);
  } else {
    report = ParseReport(text);
    ResolveFieldValues(text, *report);
  }
}

// Only a readable protocol gets a picture; it is made from the bytes after textEnd on the first
// call and returned from the cache afterwards.
const std::uint32_t* CRecordNR240::Picture() {
  if (!picture && readable && protocol) {
    picture.reset(new std::uint32_t[kNR240FramePixels]);
    ConvertPicture(input.subspan(textEnd), picture.get());
  }
  return picture.get();
}

// Called only once ParseRecord has succeeded, when the constructor has filled protocol or report.
const TagFieldMap& CRecordNR240::HeaderFields() const {
  return protocol ? protocol->header : report->header;
}

// entry must be below the entry count; ParseReport always opens at least one entry, so entry 0
// exists in any report.
const std::string* CRecordNR240::EntryField(std::size_t entry, std::string_view key) const {
  return report->entries[entry].fields.Value(key);
}

void CRecordNR240::DoWork() {
  // A second run starts from nothing, so it gives the same result as the first.
  ClearResults();
  // The table of an earlier run is dropped, so a later protocol or header-only run never joins a
  // stale table.
  tableElement.clear();
  // An unreadable or empty record stops here, with its results left cleared.
  if (!ParseRecord()) return;
  BuildParameters();
  FormatParameters();
  BuildSerializedRecord();
  BuildParameterList();
}

// No parsing happens here; the text was already read in the constructor.
bool CRecordNR240::ParseRecord() { return readable && !input.empty(); }

// Header parameters come first in every mode; header-only mode then adds a short set in place of
// the protocol parameters or the report table.
void CRecordNR240::BuildParameters() {
  BuildHeaderParameters();
  if (headerOnly) {
    BuildHeaderOnlyParameters();
    return;
  }
  if (recordType == kNR240Report) BuildRecordTable();
  if (recordType == kNR240Protocol) BuildProtocolParameters();
}

void CRecordNR240::BuildHeaderParameters() {
  const TagFieldMap& header = HeaderFields();
  platform::ByteReader reader(input.data(), input.size());
  reader.Seek(kNR240NumberOffset);
  // The record number is the signed i32 at kNR240NumberOffset, shown in decimal.
  const auto number = static_cast<std::int32_t>(reader.U32());
  const std::string* operatorName = protocol ? protocol->protocol.Value("operator")
                                             : EntryField(0, "operator");
  const std::string* version = header.Value("soft_ver");
  // The version's length is tested on the field, before its variant form is made.
  const std::string variant =
      version && version->size() <= kVariantLimit ? VariantText(*version) : std::string();
  AddParameter({"pRecordNumber", "№", "", platform::FormatC("%d", number)});
  // The control-type text is filled only for protocols; reports get an empty value.
  AddParameter({"pControlType", "", "",
                recordType == kNR240Protocol ? "вихретокового контроля" : ""});
  AddParameter({"pCreationDate", "от ", "", Out(Limited(header.Value("date"), kDateLimit))});
  AddParameter({"pCreationTime", "", "", Out(Limited(header.Value("time"), kDateLimit))});
  AddParameter({"pDeviceName", "Дефектоскоп", "", "Корван НР-240"});
  AddParameter({"pDeviceNumber", "№", "",
                Out(Limited(header.Value("app_no"), kDeviceNumberLimit))});
  AddParameter({"pDeviceVersion", "версия", "", Out(variant)});
  AddParameter({"pLastName", "Оператор", "", Out(Limited(operatorName, kOperatorLimit))});
  AddParameter({"pComment", "Комментарий", "", Out(Limited(header.Value("notes"), kCommentLimit))});
  // headerCount is the number of parameters that make up the header.
  headerCount = static_cast<std::int32_t>(parameters.size());
}

void CRecordNR240::BuildHeaderOnlyParameters() {
  // Header-only values are shown without a length cap.
  const auto field = [this](const char* key) {
    return Out(Unlimited(protocol ? protocol->protocol.Value(key) : EntryField(0, key)));
  };
  AddParameter({"pObjectName", "Объект", "", field("obj_name")});
  AddParameter({"pObjectNumber", "Номер объекта", "", field("obj_no")});
  // Only protocols get the variant, shown raw here rather than in its variant form.
  if (protocol) AddParameter({"psvtTypicalVariantNumber", "Типовой вариант", "", field("variant")});
}

void CRecordNR240::BuildProtocolParameters() {
  for (const ProtocolParameter& p : kProtocolParameters) {
    const std::string* field = protocol->protocol.Value(p.field);
    // The variant shows in its device-variant form here, unchanged in the header fields.
    const std::string value = std::string_view(p.field) == "variant"
                                  ? VariantText(Unlimited(field))
                                  : std::string(Unlimited(field));
    AddParameter({p.key, p.caption, p.unit, Out(value)});
  }
}

std::string CRecordNR240::ReportEntryNumber(std::size_t i) const {
  // The number is read from the line where record_id was noted; a first entry opened without such
  // a line gets an empty number.
  const std::optional<std::size_t> line = report->entries[i].fields.Line("record_id");
  return line ? text.QuotedNumber(*line) : std::string();
}

// One row per report entry and ten columns, both narrowed to 16 bits for the header; the caption
// row comes before the entry rows.
void CRecordNR240::BuildRecordTable() {
  const std::size_t rows = report->entries.size();
  tableHeader = RecordTableHeader{RecordTableNR240, static_cast<std::uint16_t>(rows),
                                  static_cast<std::uint16_t>(kTableColumns), "RecordTableNR240", 1};
  // Room for the cells and, in front of them later, the parameter list.
  TableElementWriter cells(kSerializedSpare + rows * kTableColumns * 64);
  // Caption cells carry their text as the caption and an empty value.
  for (const auto& [key, caption] : kCaptionRow) cells.AddCell(key, caption, "", "");
  for (std::size_t i = 0; i < rows; ++i) {
    cells.AddCell("pthNumber", "№", "", Out(ReportEntryNumber(i)));
    for (const EntryCell& cell : kEntryCells)
      cells.AddCell(cell.key, cell.caption, "", Out(Limited(EntryField(i, cell.field), cell.limit)));
  }
  tableElement = cells.Finish(tableHeader);
}

void CRecordNR240::BuildParameterList() {
  WriteList();
}

void CRecordNR240::BuildSerializedRecord() {
  // The list is written first, because JoinSerialized uses it; in header-only mode the record is
  // marked not ready and nothing is joined.
  BuildParameterList();
  if (headerOnly) {
    serializedReady = false;
    return;
  }
  // NR240 records carry no record prefix; a protocol has no table.
  JoinSerialized(list, tableElement);
}
