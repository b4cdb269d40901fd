/*
 * Builds the dot grids of the protocol screen's windows as row-to-column sets and flattens them
 * into pixel run lists. FullColumns and NarrowColumns give the column sets for 640- and 426-wide
 * windows, Add attaches a column set to every listed row, and Runs encodes the finished grid. The
 * run lists are built once into function-local statics and copied into a window's grid slots;
 * scr_clear_window_with_grid then paints the grid the window has made current.
 */
#include <map>
#include <set>

#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScreenState.h"

namespace {

using Set = std::set<int>;
using Grid = std::map<int, Set>;  // row -> columns

// Grid lines are two pixels thick: Pair(s, 15) adds 15 and 16.
void Pair(Set& s, int first) { s.insert({first, first + 1}); }

struct Columns {
  Set fine, centreLine, division, centre;
};

Columns FullColumns() {
  Columns c;
  // The full width marks both edges, 0 and 639, in three of the sets; the narrow sets instead
  // start their pairs at column 2.
  for (Set* s : {&c.fine, &c.centreLine, &c.division}) s->insert({0, 639});
  for (int k = 1; k <= 39; ++k) Pair(c.fine, 16 * k - 1);
  for (int k = 1; k <= 79; ++k) Pair(c.centreLine, 8 * k - 1);
  for (int k = 1; k <= 9; ++k) Pair(c.division, 64 * k - 1);
  Pair(c.centre, 319);
  return c;
}

Columns NarrowColumns() {
  Columns c;
  for (int k = 0; k <= 30; ++k) Pair(c.fine, 14 * k + 2);
  // k = 1 is skipped, leaving the centre-line marks at 2, 16, 23, ..., 422.
  for (int k = 0; k <= 60; ++k)
    if (k != 1) Pair(c.centreLine, 7 * k + 2);
  for (int k = 0; k <= 10; ++k) Pair(c.division, 42 * k + 2);
  Pair(c.centre, 212);
  return c;
}

void Add(Grid& g, const Set& rows, const Set& columns) {
  for (int r : rows) g[r].insert(columns.begin(), columns.end());
}

// Per row in ascending order, emits a 0, the row's distance from the previous row (from row 0 for
// the first), then each column plus one, and ends the list with -1. The shift keeps every column
// value at least 1, so none equals the 0 that opens a row. Example: rows 0 {0, 639} and 15 {15,
// 16} give 0 0 1 640 0 15 16 17 -1.
std::vector<std::int16_t> Runs(const Grid& g) {
  std::vector<std::int16_t> runs;
  int row = 0;
  for (const auto& [r, columns] : g) {
    runs.push_back(0);
    runs.push_back(static_cast<std::int16_t>(r - row));
    row = r;
    for (int c : columns) runs.push_back(static_cast<std::int16_t>(c + 1));
  }
  runs.push_back(-1);
  return runs;
}

std::vector<std::int16_t> Window0Grid(bool narrow, bool shortHeight) {
  const Columns c = narrow ? NarrowColumns() : FullColumns();
  Set division, centre, half, ticks;
  if (shortHeight) {
    division = {0, 255};
    // k = 4 would land on the centre row 127, which has its own set.
    for (int k : {1, 2, 3, 5, 6, 7}) Pair(division, 32 * k - 1);
    Pair(centre, 127);
    for (int k = 0; k <= 7; ++k) Pair(half, 32 * k + 15);
    for (int i = 0; i <= 15; ++i) Pair(ticks, 16 * i + 7);
  } else {
    division = {0, 359};
    for (int k : {1, 2, 3, 5, 6, 7}) Pair(division, 45 * k - 1);
    Pair(centre, 179);
    // Skipping multiples of 3 keeps these rows off the division rows (45k - 1), and the tick loop
    // below skips the half rows (15j - 1) the same way, so each row belongs to one set.
    for (int j = 1; j <= 23; ++j)
      if (j % 3 != 0) Pair(half, 15 * j - 1);
    for (int i = 1; i <= 71; ++i)
      if (i % 3 != 0) Pair(ticks, 5 * i - 1);
  }
  Grid g;
  // Each row class takes one column class: division rows the fine columns, the centre row the
  // centre-line columns, half rows the division columns and tick rows only the two centre columns.
  Add(g, division, c.fine);
  Add(g, centre, c.centreLine);
  Add(g, half, c.division);
  Add(g, ticks, c.centre);
  return Runs(g);
}

std::vector<std::int16_t> Window1Grid(bool narrow) {
  Set rows = {0, 103};
  // Rows 0, 25-26, 51-52, 77-78 and 103 cover the 104-row window 1 area that the protocol screen
  // sets from y 32 to 135.
  for (int k = 1; k <= 3; ++k) Pair(rows, 26 * k - 1);
  Grid g;
  Add(g, rows, (narrow ? NarrowColumns() : FullColumns()).division);
  return Runs(g);
}

}  // namespace

void scr_set_window0_grids(ScreenWindow& w) {
  // Built once, on the first call; later calls only copy the cached vectors into the window.
  static const std::vector<std::int16_t> grids[4] = {Window0Grid(false, false), Window0Grid(true, false),
                                                     Window0Grid(false, true), Window0Grid(true, true)};
  for (int i = 0; i < 4; ++i) w.grids[i] = grids[i];
}

void scr_set_window1_grids(ScreenWindow& w) {
  static const std::vector<std::int16_t> full = Window1Grid(false), narrow = Window1Grid(true);
  // Window 1's grid does not change with height, so the short-height slots repeat the full-height
  // ones.
  w.grids[0] = w.grids[2] = full;
  w.grids[1] = w.grids[3] = narrow;
}

void scr_layout_window0_full() {
  ScreenWindow& w = scr_window(0);
  w.narrowWidth = 426;
  w.fullWidth = 640;
  w.shortHeight = 256;
  w.fullHeight = 360;
  w.area.x0 = 0;
  w.width = 640;
  w.height = 360;
  scr_set_window0_grids(w);
  scr_window_layout(0);
}

void scr_clear_window_with_grid(int window) {
  const ScreenWindow& w = scr_window(window);
  DrawState& d = Screen().draw;
  // The fill colour is saved and restored so the caller's drawing colour survives. A strip x0 of
  // -1 means the window has no strip, and a null current grid leaves the cleared area bare.
  const std::uint32_t previous = d.fillColour;
  d.fillColour = w.background;
  scr_fill_rect(w.area);
  if (w.strip.x0 != -1) scr_fill_rect(w.strip);
  d.fillColour = previous;
  if (w.currentGrid) scr_paint_runs(w.area, *w.currentGrid, w.grid);
}
