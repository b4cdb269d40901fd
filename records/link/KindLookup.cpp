/*
 * Finds record kinds by table name or type code, reads a device-type code out of stored text,
 * builds instrument file names, and gathers the texts a record's values take in every language for
 * the duplicate probe. ValuesOfEveryLanguage starts from the device columns that
 * DeviceValuesOfEveryLanguage fills and adds the other text columns from LanguageTexts. Both
 * return a map from field position to the alike texts, holding only columns that have some.
 */
#include "records/link/KindLookup.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "config/DeviceTypes.h"
#include "config/Language.h"
#include "decoders/common/DeviceVersions.h"
#include "records/Catalog.h"
#include "platform/TextCodec.h"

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
  // Each code whose name is found overwrites the last, so the highest code found wins; the
  // unnamed-device name then overrides them all with 9.
  int code = 0;
  auto contains = [&](const std::string& name) {
    // An empty name would be found in any text, so it never counts.
    return !name.empty() && text.find(name) != std::string::npos;
  };
  // A stored name may be of a language chosen before: match the names of every language.
  for (int c = 1; c <= 8; ++c)
    for (const std::string& name : DeviceTypeNamesOfEveryLanguage(c))
      if (contains(name)) code = c;
  if (contains(kUnnamedDevice)) code = 9;
  return code;
}

ValuesAlike DeviceValuesOfEveryLanguage(const TFieldList& fields,
                                        const std::vector<std::string>& values) {
  ValuesAlike alike;
  for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    const TBaseFieldData& field = fields[i];
    const bool type = SameColumnName(field.FieldName, "TypeDevice");
    // Only non-empty values of the two device columns are expanded here.
    if (values[i].empty() || (!type && !SameColumnName(field.FieldName, "VersDevice"))) continue;
    auto cut = [&](const std::string& text) {
      // A string field keeps at most FieldLength characters, as the stored value did; other kinds
      // take the text whole.
      if (field.FieldKind != fkString) return text;
      return platform::Utf8Left(text, field.FieldLength > 0 ? std::size_t(field.FieldLength) : 0);
    };
    ValueAlike same;
    if (type) {
      for (const std::string& text : DeviceTypeTextsOfEveryLanguage(values[i]))
        same.texts.push_back(cut(text));
    } else {
      DeviceVersionTexts other = DeviceVersionTextsOfEveryLanguage(values[i]);
      for (const std::string& text : other.texts) same.texts.push_back(cut(text));
      same.beginnings = std::move(other.beginnings);
    }
    if (!same.texts.empty() || !same.beginnings.empty()) alike[i] = std::move(same);
  }
  return alike;
}

ValuesAlike ValuesOfEveryLanguage(const TFieldList& fields, const std::vector<std::string>& values,
                                  LanguageTexts& texts) {
  ValuesAlike alike = DeviceValuesOfEveryLanguage(fields, values);
  const int language = CurrentLanguage();
  // Refreshing once here lets each lookup below skip the file checks.
  texts.Refresh();
  for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    const TBaseFieldData& field = fields[i];
    const std::string& value = values[i];
    // Columns the device step already filled are left alone, and only string and enum-string
    // fields can hold a language text.
    if (alike.count(i) || (field.FieldKind != fkString && field.FieldKind != fkEnumString))
      continue;
    const bool letter = std::any_of(value.begin(), value.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x80 || std::isalpha(static_cast<unsigned char>(c));
    });
    // Digits and punctuation alone read the same in every language, so such a value is skipped.
    if (!letter) continue;
    const std::size_t limit =
        field.FieldKind == fkString && field.FieldLength > 0 ? std::size_t(field.FieldLength) : 0;
    // A value exactly as long as its field may have been cut, so texts that begin with it count
    // too.
    const bool cut = field.FieldKind == fkString && platform::Utf8Length(value) == limit;
    ValueAlike same;
    // Seeding with the value drops the value itself and any alternative that cuts to it: with
    // FieldLength 5 and the value "Насос", a longer text beginning "Насос" cuts to the value and
    // is skipped.
    std::set<std::string> kept{value};
    for (const std::string& text : texts.TextsOfEveryLanguage(value, language, cut)) {
      std::string left = field.FieldKind == fkString ? platform::Utf8Left(text, limit) : text;
      if (kept.insert(left).second) same.texts.push_back(std::move(left));
    }
    if (!same.texts.empty()) alike[i] = std::move(same);
  }
  return alike;
}

std::string DeviceRecordFileName(const TTypeList& kinds, int position, int number) {
  if (position < 0 || kinds.empty() || position >= static_cast<int>(kinds.size())) return "";
  // Example: number 7 gives KodFileName plus "007", 42 gives "042", and 123 stays "123".
  std::string digits = std::to_string(number);
  if (number < 10)
    digits = "00" + digits;
  else if (number < 100)
    digits = "0" + digits;
  return kinds[static_cast<std::size_t>(position)].KodFileName + digits;
}

}  // namespace records
