#pragma once
// What the X server holds of the program's windows under a window manager, asked of it
// directly: the frames as they stand on the screen and the windows the manager manages.
// The toolkit's own idea of a window's frame is read once and kept until the window is
// next configured, so it may say "no frame" for good of a window framed later; these do
// not.
#include <QRect>
#include <QWidget>
#include <optional>
#include <vector>

namespace owndisplay {

// The frame of a shown top-level window as it stands on the screen, once the window
// manager has put the window in it; none before (nor on a platform other than X).
std::optional<QRect> FrameOnScreen(const QWidget& window);

// The windows the window manager manages (the root window's _NET_CLIENT_LIST): one it has
// let go of is no longer among them, its frame off the screen. stacked: in the order the
// manager stacks them, the lowest first (_NET_CLIENT_LIST_STACKING).
std::vector<WId> ManagedWindows(bool stacked = false);

}  // namespace owndisplay
