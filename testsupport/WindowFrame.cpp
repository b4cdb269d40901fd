/*
 * Asks the X server directly, over the toolkit's own XCB connection, about top-level windows: a
 * window's frame on the screen, its parent chain up to the root, the root's children in stacking
 * order, and a readable summary of its state. Each request is sent and its reply awaited at once.
 * Without an X connection each function gives an empty or zero result or a short message.
 */
#include "testsupport/WindowFrame.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

namespace owndisplay {

namespace {

xcb_connection_t* Connection() {
  // Null when there is no application or its platform is not X11.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// XCB replies are allocated with malloc and must be released with free.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
Owned<Reply> Own(Reply* reply) {
  return Owned<Reply>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  // only_if_exists is 0, so an unknown name is created rather than answered with none; a failed
  // request gives XCB_ATOM_NONE.
  const auto reply = Own(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::string(name).size()), name), nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a property of the window; empty when it has none.
std::vector<uint32_t> Values(xcb_connection_t* c, xcb_window_t window, const char* name,
                             xcb_atom_t type) {
  const auto reply = Own(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, Atom(c, name), type, 0, 1024), nullptr));
  if (!reply || reply->format != 32 || reply->type != type) return {};
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  // The value length is in bytes, so dividing by four counts the 32-bit values; the request asks
  // for at most 1024 of them.
  return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

}  // namespace

std::optional<QRect> FrameOnScreen(const QWidget& window) {
  xcb_connection_t* c = Connection();
  if (!c || !window.isVisible() || !window.internalWinId()) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window.internalWinId());
  // Framed: the manager has taken the window into a frame of its own (no longer a child of
  // the root) and told the frame's edges.
  const auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr));
  if (!tree || tree->parent == tree->root) return std::nullopt;
  const std::vector<uint32_t> edges = Values(c, id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
  // Fewer or more than four values means the manager has not told the edges.
  if (edges.size() != 4) return std::nullopt;
  const auto geometry = Own(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
  // The window's origin in root coordinates, since the geometry's x and y are relative to the
  // frame.
  const auto at = Own(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, id, tree->root, 0, 0), nullptr));
  // Example: a window at 100,50 on the root, 400 by 300, with edges 2, 2, 24, 2, gives a frame at
  // 98,26 of 404 by 326.
  if (!geometry || !at) return std::nullopt;
  // _NET_FRAME_EXTENTS: left, right, top, bottom.
  return QRect(at->dst_x - int(edges[0]), at->dst_y - int(edges[2]),
               geometry->width + int(edges[0] + edges[1]),
               geometry->height + int(edges[2] + edges[3]));
}

std::string HowItStands(const QWidget& window) {
  xcb_connection_t* c = Connection();
  if (!c) return "no X connection";
  if (!window.internalWinId()) return "no X window";
  const auto id = static_cast<xcb_window_t>(window.internalWinId());
  std::string text = "window " + std::to_string(id) + (window.isVisible() ? " shown" : " hidden");
  const auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr));
  if (!tree) return text + ", unknown to the X server";
  text += tree->parent == tree->root ? ", a child of the root" : ", in a frame";
  const auto attributes =
      Own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
  // Unviewable means the window is mapped but an ancestor, such as its frame, is not.
  if (attributes)
    text += attributes->map_state == XCB_MAP_STATE_VIEWABLE   ? ", viewable"
            : attributes->map_state == XCB_MAP_STATE_UNVIEWABLE ? ", mapped in an unmapped frame"
                                                                 : ", unmapped";
  const xcb_atom_t wmState = Atom(c, "WM_STATE");
  // WM_STATE is typed by its own atom; a first value other than 1 or 3 is reported as withdrawn.
  const std::vector<uint32_t> state = Values(c, id, "WM_STATE", wmState);
  text += state.empty() ? ", no WM_STATE"
                        : ", WM_STATE " + std::string(state[0] == 1   ? "normal"
                                                      : state[0] == 3 ? "iconic"
                                                                      : "withdrawn");
  const std::vector<uint32_t> edges = Values(c, id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
  text += edges.size() == 4 ? ", frame edges told" : ", no frame edges";
  return text;
}

void Sync() {
  // A round trip: its reply comes only after the server has handled every earlier request on the
  // connection.
  if (xcb_connection_t* c = Connection())
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

std::vector<OnRoot> StackingOrder() {
  xcb_connection_t* c = Connection();
  if (!c) return {};
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  std::vector<OnRoot> order;
  // The root's children come from the bottom of the stack to the top, which gives the lowest-first
  // order.
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const auto attributes =
        Own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
    const auto geometry = Own(xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr));
    if (!attributes || !geometry) continue;  // gone in the meantime
    order.push_back({children[i],
                     QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                           geometry->height + 2 * geometry->border_width),
                     attributes->map_state == XCB_MAP_STATE_VIEWABLE});
  }
  return order;
}

WId HolderOnRoot(const QWidget& window) {
  xcb_connection_t* c = Connection();
  if (!c || !window.internalWinId()) return 0;
  // Climbs the parent chain to the window whose parent is the root; any failed query gives 0.
  for (auto id = static_cast<xcb_window_t>(window.internalWinId());;) {
    const auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr));
    if (!tree) return 0;
    if (tree->parent == tree->root) return id;
    id = tree->parent;
  }
}

}  // namespace owndisplay
