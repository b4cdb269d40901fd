#pragma once
// The installer's schema upgrade: brings a database into line with "Tables.cfg". Every
// record kind whose table the database lacks is created with all its configured fields
// ("NUMBER" its primary key), every configured field an existing table lacks is added as
// a column; columns are never dropped or changed. Fields get the default view settings
// the grid needs where their sections lack them. Then the union table is rebuilt.
//
// The run is one transaction: a statement the database refuses, a name that cannot be a
// column or table name, or a union table that cannot be built is reported with a message
// and leaves the database and "Tables.cfg" as they were. A second run changes nothing.
// The union table is made anew only when its columns change (also a key "GLOBAL_NUMBER"
// of an older database narrower than BIGINT); that change waits at most
// UpgradeLockWaitSeconds() for a union table another connection holds (a workstation
// with its global search open), then stops the upgrade with a message that says so. On a
// server the changes of record tables that were there before (columns, indexes) wait the
// same way for another workstation that holds a row of them in a save not committed.
#include <string>
#include <vector>

#include "config/ConfigTrace.h"

namespace records {

class DatabaseConnection;

// How long an upgrade waits for a database object another connection holds (20 seconds
// unless set; tests set less).
int UpgradeLockWaitSeconds();
void SetUpgradeLockWaitSeconds(int seconds);

// tablesFile: "Tables.cfg" of the install folder; the database: its location (local path
// or "host:/path") with user and password.
bool UpgradeDatabaseSchema(const std::string& tablesFile, const std::string& databaseLocation,
                           const std::string& user, const std::string& password,
                           const ConfigTrace& trace = {});

// The same on an open connection outside any transaction of its own caller.
bool UpgradeDatabaseSchema(const std::string& tablesFile, DatabaseConnection& db,
                           const ConfigTrace& trace = {});

// The probe key of a record: the instrument's record number, the record's time and its
// date, the header columns that tell records apart (what a save claims, see below).
inline constexpr const char* kProbeKeyColumns[] = {"RECORD", "TIMEFORM", "DATEFORM"};
// The duplicate probe's index: the probe key, then the operator's name and the object, which
// tell apart the records of one key (an instrument whose clock was never set repeats its
// record numbers at the same date and time). The probe seeks on the leading columns it has
// values for.
inline constexpr const char* kProbeIndexTail[] = {"NAMEOPERA", "OBJECT"};

// The table in which the save of a record claims its probe key on a database that several
// workstations share: one row a slot ("SLOT", its primary key), the slot a hash of the
// record table's name and the values of the probe key's columns. A save takes its slot
// first in its own transaction and keeps it to the end, so a second workstation saving a
// record of the same key waits and then sees the first one's record.
inline constexpr char kRecordClaimsTable[] = "RECORD_CLAIMS";
inline constexpr int kRecordClaimSlots = 4096;

// What tells another workstation that the records changed, without reading a record table:
// a generator that a trigger of the database steps at the commit of every transaction that
// inserted, changed or deleted a row of a record table (a trigger of each record table marks
// the transaction). A program reads it in a moment at any size of the tables; a database
// without it (not upgraded yet) is read by the programs all the same.
inline constexpr char kRecordChangesGenerator[] = "RECORD_CHANGES";
inline constexpr char kRecordChangesCommitTrigger[] = "RECORD_CHANGES_COMMIT";

// The indexes of a record table: the descending index on "NUMBER" that gives the next
// record number, and the index on the header columns that lets the duplicate probe find
// its rows without reading the table ("NUMBER" itself is the primary key). Each is
// created when the table has its columns and no such index. The claims table of the
// database, the record changes' generator and triggers (see kRecordChangesGenerator) are
// created as well when it has none. False when the database refuses one
// (error set). ran: the statements it ran are added to it.
bool EnsureRecordIndexes(DatabaseConnection& db, const std::string& catalogTable,
                         std::string* error = nullptr, std::vector<std::string>* ran = nullptr);

}  // namespace records
