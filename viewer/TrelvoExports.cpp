// The exports of Trelvo.so. Loading the library installs its viewer window; the rest of its
// set-up (folders, message door) waits for the first export call, when every object of the
// library has been constructed.
#include "platform/Export.h"
#include "viewer/Trelvo.h"
#include "viewer/window/ViewForm.h"

namespace {

// Only the opener, a plain pointer, is set while the library loads.
struct OpenerAtLoad {
  OpenerAtLoad() { viewer::SetViewerWindowOpener(&viewer::OpenViewerWindow); }
} g_openerAtLoad;

void EnsureInstalled() {
  static const bool installed = [] {
    try {
      viewer::InstallViewerWindow();
    } catch (...) {
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

KL_EXPORT viewer::Trelvo* _InitTrelvo(const void* command, int size, ViewerAnswerFunction callback) {
  EnsureInstalled();
  return viewer::InitTrelvo(command, size, callback);
}

KL_EXPORT viewer::Trelvo* _InitTrelvoInPlace(const void* command, int size,
                                             ViewerAnswerFunction callback) {
  EnsureInstalled();
  return viewer::InitTrelvo(command, size, callback, {}, true);
}

KL_EXPORT viewer::Trelvo* _InitTrelvoTaking(void* command, int size,
                                            ViewerAnswerFunction callback) {
  viewer::TakenBuffer taken(command);
  EnsureInstalled();
  return viewer::InitTrelvo(command, size, callback, std::move(taken));
}

KL_EXPORT void _FreeTrelvo(viewer::Trelvo* handle) {
  EnsureInstalled();
  viewer::FreeTrelvo(handle);
}

KL_EXPORT void _ReloadResource() {
  EnsureInstalled();
  viewer::ReloadResource();
}
