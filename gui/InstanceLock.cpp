#include "gui/InstanceLock.h"

#include <unistd.h>

#include <QDir>
#include <QFile>

namespace gui {

QString InstanceFolder() {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime;
  QString folder = QDir::tempPath() + "/KorvanLodex-" + QString::number(getuid());
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return folder;
}

QString InstanceLockPath(const QString& folder) { return folder + "/KorvanLodex.lock"; }

}  // namespace gui
