#pragma once
// One change of the database in a transaction of its own, on the attachment of a
// connection, that waits only a few seconds for a row another transaction holds: a save
// that meets another workstation's save of the same row gives up after that time instead of
// waiting for ever, and is reported as not stored. The transaction reads what others
// committed before the change (read committed).
#include <QVariant>
#include <string>
#include <vector>

namespace records {

class DatabaseConnection;

// How long a single save waits for a row another workstation holds.
inline constexpr int kSaveLockWaitSeconds = 5;

// Runs one change statement (the values bound in order to its "?" markers: an int, a text
// as QString, bytes as QByteArray for a blob, a null QVariant for NULL) and commits it. The
// number of rows it changed; -1, with *error set to the database's text, when it failed
// (a lock held longer than lockSeconds, an update conflict, a lost connection): then
// nothing of it is stored.
int ChangeWaitingForLocks(DatabaseConnection& db, const std::string& sql,
                          const std::vector<QVariant>& values, int lockSeconds,
                          std::string* error);

}  // namespace records
