#pragma once
// What the X server holds of the program's windows under a window manager, asked of it
// directly: the frames as they stand on the screen and how the server stacks them.
// The toolkit's own idea of a window's frame is read once and kept until the window is
// next configured, so it may say "no frame" for good of a window framed later; these do
// not.
#include <QRect>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace owndisplay {

// The frame of a shown top-level window as it stands on the screen, once the window
// manager has put the window in it; none before (nor on a platform other than X).
std::optional<QRect> FrameOnScreen(const QWidget& window);

// A window standing on the root (a window manager's frame, or a window it does not frame):
// where it stands and whether it is mapped.
struct OnRoot {
  WId id = 0;
  QRect place;
  bool mapped = false;
};

// The windows on the root as the X server stacks them, the lowest first.
std::vector<OnRoot> StackingOrder();

// The window on the root that holds a top-level window of the program: its frame once the
// window manager has framed it; 0 when it has none.
WId HolderOnRoot(const QWidget& window);

// How the X server holds a top-level window of the program, for a failure's message: its
// parent, whether it is mapped, the state and the frame's edges the window manager gave it.
std::string HowItStands(const QWidget& window);

// Waits until the X server has done every request the program has sent it: what the
// program painted is on the screen then.
void Sync();

}  // namespace owndisplay
