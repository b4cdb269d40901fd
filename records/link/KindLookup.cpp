#include "records/link/KindLookup.h"

#include "config/DeviceTypes.h"

namespace records {

int FindTableIndexByName(const TTypeList& kinds, const std::string& tableName) {
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i].TableName == tableName) return static_cast<int>(i);
  return -1;
}

int FindTableIndexByKind(const TTypeList& kinds, int recordType) {
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i].KodType == recordType) return static_cast<int>(i);
  return -1;
}

int DeviceTypeCode(const std::string& text) {
  int code = 0;
  auto contains = [&](const std::string& name) {
    return !name.empty() && text.find(name) != std::string::npos;
  };
  // A stored name may be of a language chosen before: match the names of every language.
  for (int c = 1; c <= 8; ++c)
    for (const std::string& name : DeviceTypeNamesOfEveryLanguage(c))
      if (contains(name)) code = c;
  if (contains(kUnnamedDevice)) code = 9;
  return code;
}

std::string DeviceRecordFileName(const TTypeList& kinds, int position, int number) {
  if (position < 0 || kinds.empty() || position >= static_cast<int>(kinds.size())) return "";
  std::string digits = std::to_string(number);
  if (number < 10)
    digits = "00" + digits;
  else if (number < 100)
    digits = "0" + digits;
  return kinds[static_cast<std::size_t>(position)].KodFileName + digits;
}

}  // namespace records
