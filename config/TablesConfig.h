#pragma once
// The record kinds and fields described by "Tables.cfg", as held in memory.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/CfgFile.h"
#include "config/ConfigTrace.h"

class TableCatalog;

// Field kinds: the low four bits of "TypeField".
enum TFieldKind : std::int32_t {
  fkInteger = 1,
  fkString = 2,
  fkDate = 3,
  fkEnumString = 10,
  fkBlob = 11,
};

// One record kind.
struct TTypeDataBase {
  std::string TableTitle;
  std::string TableName;
  std::int32_t KodType = 0;
  bool TypeControl = false;
  std::string KodFileName;
  bool TypeVisible = false;
  // Number N of the section "Tables\TableN" this kind was read from. Writers address
  // the section by it, never by the kind's position in a list.
  int SectionNumber = 0;
};

// One field of a record kind.
struct TBaseFieldData {
  std::string Title;
  std::string FieldName;
  std::int32_t Width = 0;
  std::string ViborValue;
  std::string ViborFrom;
  std::string ViborTo;
  std::int32_t ViborType = 0;
  std::int32_t FieldKind = 0;
  std::int32_t FieldLength = 0;
  // Enumeration texts when bit 3 of "TypeField" is set, otherwise none.
  std::optional<std::vector<std::string>> EnumList;
  std::string MinValue;
  std::string MaxValue;
  std::string DefValue;
  std::int32_t Visible = 0;
  std::int32_t Checked = 0;
  std::int32_t Index = 0;
  // Number M of the section "Tables\TableN\FieldM" this field was read from.
  int SectionNumber = 0;
};

// The most columns the database sorts on: a sort order is read and written with at most
// this many entries, whatever "Count" says.
constexpr std::int32_t kMaxSortColumns = 255;

// One sort column.
struct TSortir {
  std::string FieldName;
  std::string Title;
  std::int32_t FieldIndex = 0;
  bool Ascending = false;
};

// One search request.
struct TSearchParams {
  std::string Value;
  std::string ValueFrom;
  std::string ValueTo;
  std::int32_t FieldIndex = 0;
};

using TTypeList = std::vector<TTypeDataBase>;
using TFieldList = std::vector<TBaseFieldData>;
using TSortList = std::vector<TSortir>;

// Reading and writing "Tables.cfg".
//
// Sections are addressed by the SectionNumber each kind and field was read from, so a
// table or column that the database lacks never shifts the sections of the others.
// Every reader empties its target list first. Writers change only sections that exist
// (the sort order creates its own) and rewrite the file atomically, once per call.

// One column of a record grid as the writer of the column layout sees it.
struct TGridColumn {
  std::string FieldName;
  std::int32_t Width = 0;
  bool Visible = true;
  std::int32_t Position = 0;
};

// Position of the first field with this title (compared exactly) in the list; -1 when
// there is none. The one look-up of a field by the title the operator sees.
int FindFieldByTitle(const TFieldList& fields, const std::string& title);

// Number of the "Tables\TableN" section of the kind at a list position; 0 when the
// position is outside the list.
int KindSectionNumber(const TTypeList& kinds, int position);

// The record kinds of the file whose tables the database holds, in file order. A missing
// file gives no kinds and is no error; a file that cannot be read, and one that names no
// table (empty, without a "[Tables]" section, or cut before its first table section;
// offset: the line after the last one) is damaged. The trace gets its line about the
// missing section either way.
platform::ReadStatus LoadTablesConfig(const std::string& fileName, TTypeList& kinds,
                                      TableCatalog& catalog, const ConfigTrace& trace = {});

// One kind as its section "Tables\TableN" describes it, N being sectionNumber.
TTypeDataBase ReadKindConfig(const CfgLines& section, int sectionNumber);

// One field as its section "Tables\TableN\FieldM" describes it. "KODOPERA", "DATA" and
// "EDIT" are hidden, every field is shown in developer mode. SectionNumber is not set.
TBaseFieldData ReadFieldConfig(const CfgLines& section, bool developerMode = false);

// The fields of the section "Tables\TableN" (N = tableSection) of the file's lines that
// have a field name, in file order, each with its SectionNumber. With upperColumns given,
// a field is read once for every entry of that list equal to its name in upper case (so
// not at all when the table lacks the column); without it, once.
TFieldList ReadTableFields(const CfgLines& lines, int tableSection, bool developerMode,
                           const std::vector<std::string>* upperColumns = nullptr);

// The fields of a table that exist as its columns, in file order. The table's section
// is that of the last kind of kinds with this table name (compared in upper case); with
// no such kind the list stays empty. With developerMode every field is visible.
void LoadFieldsConfig(const std::string& fileName, TFieldList& fields,
                      const std::string& tableName, const TTypeList& kinds,
                      TableCatalog& catalog, bool developerMode);

// The sort order of the section "Tables\Table" + tableSection + "\Sortir", or of
// "Table\Sortir" of the global search file while globalView is set. Entries name the
// field at their FieldIndex in fields (empty names beyond it).
void LoadSortOrder(const std::string& fileName, int tableSection, TSortList& target,
                   const TFieldList& fields, bool globalView);

// The writers below: false when they wrote nothing; where the file could not be written,
// with the reason in *error (which file, and why, in the operator's language).

// Writes a sort order into the section LoadSortOrder reads; a missing section is added
// at the end of an existing file. Nothing is written when the file does not exist.
bool SaveSortOrder(const std::string& fileName, const TSortList& sortList, int tableSection,
                   bool globalView, std::string* error = nullptr);

// Writes "Width", "Checked" and "Index" of every field that a grid column shows,
// matching columns to fields by field name (compared in upper case).
bool SaveFieldWidths(const std::string& fileName, int tableSection, const TFieldList& fields,
                     const std::vector<TGridColumn>& columns, std::string* error = nullptr);

// Writes "TypeVisible" of every kind.
bool SaveTypeVisibility(const std::string& fileName, const TTypeList& kinds,
                        std::string* error = nullptr);

// Writes the selection ("ViborValue", "ViborFrom", "ViborTo", "ViborType") of every field.
bool SaveSelection(const std::string& fileName, int tableSection, const TFieldList& fields,
                   std::string* error = nullptr);
