#pragma once
// The door between the command dispatch and the record viewer window. The window code
// installs its opener once; until then a view command has no window to open.
#include <cstdint>
#include <string>

namespace viewer {

class Trelvo;

// One entry of a window's view list.
struct ViewListEntry {
  std::uint8_t viewIndex = 0;
  std::uint8_t editable = 0;
  std::string viewKey;    // at most 8 characters: "ORIGIN" or a template key
  std::string viewTitle;  // at most 24 characters
};

// The view a window is opened with.
struct ViewMode {
  ViewListEntry entry;
  std::uint8_t yrt = 0;  // 0 Y, 1 R, 2 T
  std::int16_t left = 0;
  std::int16_t top = 0;
};

// The view every view command opens with.
ViewMode DefaultViewMode();

// Bits of the flags a window is opened with.
constexpr std::uint32_t kOpenStatisticsGraph = 1;
constexpr std::uint32_t kOpenReplacesWindow = 2;

// An open viewer window as its Trelvo sees it.
class ViewerWindow {
 public:
  // Detaches the window from its Trelvo and closes it; the window's own close then leaves
  // the Trelvo alone.
  virtual void close_from_trelvo() = 0;

 protected:
  ~ViewerWindow() = default;
};

// Opens a window for a command (size bytes, block bounds already checked) owned by a
// Trelvo, which keeps the command's bytes for as long as its window lives: the window
// reads them where they lie. Returns the shown window, or null after the window has reported the
// reason through report_text.
using ViewerWindowOpener = ViewerWindow* (*)(const std::uint8_t* command, int size,
                                             const ViewMode& mode, Trelvo* owner,
                                             std::uint32_t openFlags);

// Installs the opener (null removes it) and returns the previous one.
ViewerWindowOpener SetViewerWindowOpener(ViewerWindowOpener opener);

// The text a view command answers while no window can be opened.
inline constexpr char kNoViewerWindowText[] = "Record viewer window is not available";

}  // namespace viewer
