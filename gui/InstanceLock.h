#pragma once
// Where the main program keeps its single-instance lock: the lock file tells every program
// of the system whether KorvanLodex runs for this user (and so holds its database).
#include <QString>

namespace gui {

// The user's runtime folder ($XDG_RUNTIME_DIR), or a folder of this user's own under the
// temporary folder.
QString InstanceFolder();

// The lock file of the main program in a folder.
QString InstanceLockPath(const QString& folder);

}  // namespace gui
