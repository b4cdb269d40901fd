#pragma once
// Lookups of record kinds and device types that the answer savers and the sender of
// stored records share.
#include <string>

#include "config/TablesConfig.h"
#include "records/RecordSql.h"
#include "records/link/LanguageTexts.h"

namespace records {

// Position of the first kind whose TableName equals the name exactly (letter case
// counts); -1 when none.
int FindTableIndexByName(const TTypeList& kinds, const std::string& tableName);

// Position of the first kind whose KodType equals the record-type code; -1 when none.
int FindTableIndexByKind(const TTypeList& kinds, int recordType);

// The device-type code whose name the text contains: codes 1 to 8 in turn and then
// "Unnamed device" (code 9); the last name found wins; 0 when none is found.
int DeviceTypeCode(const std::string& text);

// The device columns of a record's values ("TypeDevice", "VersDevice") as every language
// writes them, cut like the values (a text field keeps its FieldLength characters): the
// duplicate probe takes the same record imported in another language for the same.
ValuesAlike DeviceValuesOfEveryLanguage(const TFieldList& fields,
                                        const std::vector<std::string>& values);

// The texts of a record's values as every language writes them, for the duplicate probe:
// the device columns as DeviceValuesOfEveryLanguage gives them, and every other text column
// whose value is a whole text of the current language in one of the sets of `texts` (a
// value its field cut: the beginning of one) with that text in each language, cut to the
// field like the value. Which choice of which instrument's screen filled a column is the
// decoders' knowledge: any text of the sets counts, while every other column is still
// compared. A value without a letter reads the same in every language.
ValuesAlike ValuesOfEveryLanguage(const TFieldList& fields, const std::vector<std::string>& values,
                                  LanguageTexts& texts);

// The instrument file name of a stored record: the kind's KodFileName and the number
// with at least three digits. "" for a negative position, an empty list or a position
// beyond its end.
std::string DeviceRecordFileName(const TTypeList& kinds, int position, int number);

}  // namespace records
