/*
 * Reads "Tables.cfg" into lists of record kinds and fields, keeping only the tables and columns
 * the database catalog reports. It also writes back sort orders, column layout, kind visibility
 * and selections. Readers walk the numbered sections through CfgTableSections and store each
 * item's SectionNumber. Writers open the file through CfgEdit, change only existing sections
 * addressed by those numbers (only the sort section may be added), and write once at the end.
 * Table and column names are compared after ASCII upper-casing on both sides.
 */
#include "config/TablesConfig.h"

#include <algorithm>
#include <utility>

#include "config/CfgFile.h"
#include "config/Language.h"
#include "config/NumberedSections.h"
#include "config/TableCatalog.h"
#include "platform/FileIO.h"

namespace {

// Only ASCII a–z change; all other bytes, including multibyte UTF-8, are kept as they are.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// These build the same paths CfgTableSections builds with kTablesCfgLayout, for example
// TablePath(3) = "Tables\Table3" and FieldPath(3, 2) = "Tables\Table3\Field2".
std::string TablePath(int n) { return "Tables\\Table" + std::to_string(n); }
std::string FieldPath(int n, int m) { return TablePath(n) + "\\Field" + std::to_string(m); }
// In the global view the section does not depend on tableSection.
std::string SortPath(int tableSection, bool globalView) {
  return globalView ? std::string("Table\\Sortir") : TablePath(tableSection) + "\\Sortir";
}

// Returns a copy of the section's lines, which is empty when the section is absent; writers test
// that to skip missing sections.
CfgLines Section(const CfgLines& lines, const std::string& path) {
  CfgLines section;
  CfgExtractSection(&lines, path, &section);
  return section;
}

// The lines of one configuration file, changed section by section in memory and written
// back once.
class CfgEdit {
 public:
  // The file is read once here; every later Get and Put works on the copy held in memory.
  explicit CfgEdit(std::string fileName) : fileName_(std::move(fileName)) {
    exists_ = platform::FileExists(fileName_);
    readable_ = CfgReadLines(fileName_, lines_).ok;
  }
  // False for a missing or unreadable file, so the writers return false instead of replacing a
  // file whose lines they do not have.
  bool Exists() const { return exists_ && readable_; }
  CfgLines& Lines() { return lines_; }
  CfgLines Get(const std::string& path) const { return Section(lines_, path); }
  // Any Put marks the lines changed, even when the section is unchanged, so Save then rewrites the
  // file.
  void Put(const std::string& path, const CfgLines& section) {
    CfgReplaceSection(&lines_, path, &section);
    changed_ = true;
  }
  // True when nothing had to be written or the file was written; else why in *error.
  bool Save(std::string* error) {
    // With no Put, Save returns true without touching the file.
    return !changed_ || CfgWriteLines(fileName_, lines_, std::nullopt, error);
  }

 private:
  std::string fileName_;
  CfgLines lines_;
  bool exists_ = false;
  bool readable_ = false;
  bool changed_ = false;
};

}  // namespace

int FindFieldByTitle(const TFieldList& fields, const std::string& title) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].Title == title) return static_cast<int>(i);
  return -1;
}

int KindSectionNumber(const TTypeList& kinds, int position) {
  if (position < 0 || position >= static_cast<int>(kinds.size())) return 0;
  return kinds[static_cast<std::size_t>(position)].SectionNumber;
}

// Any nonzero "TypeControl" or "TypeVisible" becomes true.
TTypeDataBase ReadKindConfig(const CfgLines& s, int sectionNumber) {
  TTypeDataBase kind;
  kind.TableTitle = CfgGetString(&s, "TableTitle");
  kind.TableName = CfgGetString(&s, "TableName");
  kind.KodType = CfgGetInt(&s, "KodType");
  kind.TypeControl = CfgGetInt(&s, "TypeControl") != 0;
  kind.KodFileName = CfgGetString(&s, "KodFileName");
  kind.TypeVisible = CfgGetInt(&s, "TypeVisible") != 0;
  kind.SectionNumber = sectionNumber;
  return kind;
}

platform::ReadStatus LoadTablesConfig(const std::string& fileName, TTypeList& kinds,
                                      TableCatalog& catalog, const ConfigTrace& trace) {
  // Catalog names are upper-cased once, so each file table name needs only one Upper before
  // comparing.
  std::vector<std::string> userTables = catalog.ListUserTables();
  for (auto& t : userTables) t = Upper(t);

  CfgLines lines;
  platform::ReadStatus status = CfgReadLines(fileName, lines);
  const bool read = status.ok;
  // A missing file is no error: there are no kinds.
  if (!status && !platform::FileExists(fileName)) status = platform::ReadStatus::Ok();
  const CfgTableSections file(lines);
  // The trace line is written whenever the root section yields no lines, whether or not the file
  // exists.
  if (file.Root().empty())
    WriteTrace(trace, "Cannot get parameter 'TablesCount' from " + fileName +
                          " or 'TablesCount == 0'");

  kinds.clear();
  bool named = false;
  // A kind is read from every table section that has a TableName and whose name the catalog holds.
  // For each such section a kind is pushed once per equal catalog entry.
  for (int n : file.Tables()) {
    const CfgLines s = file.Table(n);
    const std::string tableName = CfgGetString(&s, "TableName");
    if (tableName.empty()) continue;
    // Set by any named table section, even one the database lacks. A file whose named tables are
    // all missing from the database is therefore not damaged; it just gives no kinds.
    named = true;
    const std::string upper = Upper(tableName);
    for (const auto& table : userTables)
      if (table == upper) kinds.push_back(ReadKindConfig(s, n));
  }
  // When no kind is visible, every kind is shown. none_of on an empty list is true, but the loop
  // then has nothing to change.
  if (std::none_of(kinds.begin(), kinds.end(), [](const auto& k) { return k.TypeVisible; }))
    for (auto& k : kinds) k.TypeVisible = true;
  // A file that is there but names no table, empty or cut before its first table, is
  // damaged like one that cannot be read.
  if (read && !named)
    status = platform::ReadStatus::Error(
        lines.size() + 1,
        lines.empty()          ? GetLanguageText("TextFileEmpty", "файл пуст")
        : file.Root().empty() ? GetLanguageText("TextNoSection", "нет раздела") + " [Tables]"
                              : GetLanguageText("TextNoTableSection", "нет раздела таблицы"));
  return status;
}

TBaseFieldData ReadFieldConfig(const CfgLines& s, bool developerMode) {
  TBaseFieldData f;
  f.Title = CfgGetString(&s, "Title");
  f.FieldName = CfgGetString(&s, "FieldName");
  f.Width = CfgGetInt(&s, "Width");
  f.ViborValue = CfgGetString(&s, "ViborValue");
  f.ViborFrom = CfgGetString(&s, "ViborFrom");
  f.ViborTo = CfgGetString(&s, "ViborTo");
  f.ViborType = CfgGetInt(&s, "ViborType");
  const std::int32_t typeField = CfgGetInt(&s, "TypeField");
  // Example: TypeField 330 = 0x14A gives kind 0xA = 10 (fkEnumString) and length 0x14 = 20.
  f.FieldKind = typeField & 15;
  f.FieldLength = typeField >> 4;
  // Bit 3 is set for every kind from 8 to 15, so fkBlob (11) also gets an EnumList, which is
  // possibly empty.
  if (typeField & 8) {
    std::vector<std::string> texts;
    // Reading stops at the first missing or empty EnumN, so texts after a gap are not read.
    for (int k = 1;; ++k) {
      std::string text = CfgGetString(&s, "Enum" + std::to_string(k));
      if (text.empty()) break;
      texts.push_back(std::move(text));
    }
    f.EnumList = std::move(texts);
  }
  f.MinValue = CfgGetString(&s, "MinValue");
  f.MaxValue = CfgGetString(&s, "MaxValue");
  f.DefValue = CfgGetString(&s, "DefValue");
  // Developer mode is checked first, so it overrides even the three always-hidden field names.
  if (developerMode)
    f.Visible = 1;
  else if (f.FieldName == "KODOPERA" || f.FieldName == "DATA" || f.FieldName == "EDIT")
    f.Visible = 0;
  else
    f.Visible = CfgGetInt(&s, "Visible");
  f.Checked = CfgGetInt(&s, "Checked");
  f.Index = CfgGetInt(&s, "Index");
  return f;
}

TFieldList ReadTableFields(const CfgLines& lines, int tableSection, bool developerMode,
                           const std::vector<std::string>* upperColumns) {
  TFieldList fields;
  if (tableSection <= 0) return fields;
  const CfgTableSections file(lines);
  // Section M is kept as the field's SectionNumber, so columns the database lacks leave no gaps in
  // the numbering.
  for (int m : file.Fields(tableSection)) {
    const CfgLines s = file.Field(tableSection, m);
    const std::string fieldName = CfgGetString(&s, "FieldName");
    // A section without a field name has no column.
    if (fieldName.empty()) continue;
    std::size_t copies = 1;
    // Example: a column list {"A", "A"} reads field "a" twice, and a list without "A" skips it.
    if (upperColumns) copies = std::count(upperColumns->begin(), upperColumns->end(),
                                          Upper(fieldName));
    for (std::size_t k = 0; k < copies; ++k) {
      TBaseFieldData f = ReadFieldConfig(s, developerMode);
      f.SectionNumber = m;
      fields.push_back(std::move(f));
    }
  }
  return fields;
}

void LoadFieldsConfig(const std::string& fileName, TFieldList& fields,
                      const std::string& tableName, const TTypeList& kinds,
                      TableCatalog& catalog, bool developerMode) {
  fields.clear();
  std::vector<std::string> columns = catalog.ListTableColumns(tableName);
  for (auto& c : columns) c = Upper(c);

  const std::string upperTable = Upper(tableName);
  int tableSection = 0;
  for (const auto& kind : kinds)
    if (Upper(kind.TableName) == upperTable) tableSection = kind.SectionNumber;
  // With no matching kind the file is not even read.
  if (tableSection <= 0) return;

  CfgLines lines;
  CfgReadLines(fileName, lines);
  fields = ReadTableFields(lines, tableSection, developerMode, &columns);
}

void LoadSortOrder(const std::string& fileName, int tableSection, TSortList& target,
                   const TFieldList& fields, bool globalView) {
  target.clear();
  if (!globalView && tableSection <= 0) return;
  CfgLines section;
  CfgLoadSection(fileName, SortPath(tableSection, globalView), &section);
  if (section.empty()) return;
  // The count is capped at kMaxSortColumns; a count of zero or less gives an empty order.
  const std::int32_t count = std::min(CfgGetInt(&section, "Count"), kMaxSortColumns);
  for (std::int32_t k = 1; k <= count; ++k) {
    const auto v = static_cast<std::uint32_t>(CfgGetInt(&section, "Sortir" + std::to_string(k)));
    TSortir entry;
    // Bit 31 is the direction and the low 31 bits are the field index, for example 0x80000002
    // means field 2, ascending.
    entry.FieldIndex = static_cast<std::int32_t>(v & 0x7FFFFFFFu);
    entry.Ascending = (v & 0x80000000u) != 0;
    // An out-of-range index still adds an entry with empty names, so entry k stays at position
    // k−1.
    if (static_cast<std::size_t>(entry.FieldIndex) < fields.size()) {
      const auto& f = fields[static_cast<std::size_t>(entry.FieldIndex)];
      entry.FieldName = f.FieldName;
      entry.Title = f.Title;
    }
    target.push_back(std::move(entry));
  }
}

bool SaveSortOrder(const std::string& fileName, const TSortList& sortList, int tableSection,
                   bool globalView, std::string* error) {
  if (!globalView && tableSection <= 0) return false;
  const std::string path = SortPath(tableSection, globalView);
  CfgEdit file(fileName);
  if (!file.Exists()) return false;
  CfgLines section = file.Get(path);
  if (section.empty()) {
    // The sort section is the one section a writer creates: after an empty line at the
    // end of the file.
    file.Lines().push_back("");
    file.Lines().push_back("[" + path + "]");
    file.Lines().push_back("\"Count\"=\"0\"");
    section = file.Get(path);
  }
  const std::size_t count =
      std::min(sortList.size(), static_cast<std::size_t>(kMaxSortColumns));
  CfgSetInt(&section, "Count", static_cast<std::int32_t>(count));
  for (std::size_t k = 0; k < count; ++k) {
    // Example: FieldIndex 5, ascending, is stored as 0x80000005, written with CfgSetHex.
    auto v = static_cast<std::uint32_t>(sortList[k].FieldIndex) & 0x7FFFFFFFu;
    if (sortList[k].Ascending) v |= 0x80000000u;
    CfgSetHex(&section, "Sortir" + std::to_string(k + 1), static_cast<std::int32_t>(v));
  }
  file.Put(path, section);
  return file.Save(error);
}

bool SaveFieldWidths(const std::string& fileName, int tableSection, const TFieldList& fields,
                     const std::vector<TGridColumn>& columns, std::string* error) {
  if (tableSection <= 0) return false;
  CfgEdit file(fileName);
  if (!file.Exists()) return false;
  for (std::size_t q = 0; q < fields.size(); ++q) {
    const auto& field = fields[q];
    // Fields with no SectionNumber (not read from the file) fall back to their list position plus
    // one.
    const int fieldSection =
        field.SectionNumber > 0 ? field.SectionNumber : static_cast<int>(q) + 1;
    const std::string name = Upper(field.FieldName);
    // Every column whose name matches writes the section, so with two such columns the later one's
    // values stay.
    for (const auto& column : columns) {
      if (Upper(column.FieldName) != name) continue;
      const std::string path = FieldPath(tableSection, fieldSection);
      CfgLines section = file.Get(path);
      // A missing field section is skipped, never created.
      if (section.empty()) continue;
      CfgSetInt(&section, "Width", column.Width);
      CfgSetInt(&section, "Checked", column.Visible ? 1 : 0);
      CfgSetInt(&section, "Index", column.Position);
      file.Put(path, section);
    }
  }
  return file.Save(error);
}

bool SaveTypeVisibility(const std::string& fileName, const TTypeList& kinds,
                        std::string* error) {
  CfgEdit file(fileName);
  if (!file.Exists()) return false;
  for (std::size_t p = 0; p < kinds.size(); ++p) {
    // As with fields, a kind without a SectionNumber is addressed by its list position plus one.
    const int n = kinds[p].SectionNumber > 0 ? kinds[p].SectionNumber : static_cast<int>(p) + 1;
    CfgLines section = file.Get(TablePath(n));
    if (section.empty()) continue;
    CfgSetInt(&section, "TypeVisible", kinds[p].TypeVisible ? 1 : 0);
    file.Put(TablePath(n), section);
  }
  return file.Save(error);
}

bool SaveSelection(const std::string& fileName, int tableSection, const TFieldList& fields,
                   std::string* error) {
  if (tableSection <= 0) return false;
  CfgEdit file(fileName);
  if (!file.Exists()) return false;
  const CfgLines table = file.Get(TablePath(tableSection));
  // A missing table section or "FieldsCount" gives 0, so no field is written and Save still
  // returns true.
  const std::int32_t count = CfgGetInt(&table, "FieldsCount");
  for (std::size_t q = 0; q < fields.size(); ++q) {
    const auto& field = fields[q];
    const int fieldSection =
        field.SectionNumber > 0 ? field.SectionNumber : static_cast<int>(q) + 1;
    // Sections beyond the table's field count are never written, even when they exist.
    if (fieldSection > count) continue;
    const std::string path = FieldPath(tableSection, fieldSection);
    CfgLines section = file.Get(path);
    if (section.empty()) continue;
    // Selection values are typed by the operator: what the format cannot hold is dropped.
    CfgSetString(&section, "ViborValue", CfgCleanText(field.ViborValue));
    CfgSetString(&section, "ViborFrom", CfgCleanText(field.ViborFrom));
    CfgSetString(&section, "ViborTo", CfgCleanText(field.ViborTo));
    CfgSetInt(&section, "ViborType", field.ViborType);
    file.Put(path, section);
  }
  return file.Save(error);
}
