#pragma once
// The record kinds and fields described by "Tables.cfg", as held in memory.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
