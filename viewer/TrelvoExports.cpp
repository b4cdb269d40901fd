// The exports of Trelvo.so. Loading the library installs its viewer window.
#include "platform/Export.h"
#include "viewer/Trelvo.h"
#include "viewer/window/ViewForm.h"

namespace {

struct InstallAtLoad {
  InstallAtLoad() {
    try {
      viewer::InstallViewerWindow();
    } catch (...) {
    }
  }
} g_installAtLoad;

}  // namespace

KL_EXPORT viewer::Trelvo* _InitTrelvo(const void* command, int size, ViewerAnswerFunction callback) {
  return viewer::InitTrelvo(command, size, callback);
}

KL_EXPORT void _FreeTrelvo(viewer::Trelvo* handle) { viewer::FreeTrelvo(handle); }

KL_EXPORT void _ReloadResource() { viewer::ReloadResource(); }
