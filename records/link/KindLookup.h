#pragma once
// Lookups of record kinds and device types that the answer savers and the sender of
// stored records share.
#include <string>

#include "config/TablesConfig.h"
#include "records/RecordSql.h"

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

// The instrument file name of a stored record: the kind's KodFileName and the number
// with at least three digits. "" for a negative position, an empty list or a position
// beyond its end.
std::string DeviceRecordFileName(const TTypeList& kinds, int position, int number);

}  // namespace records
