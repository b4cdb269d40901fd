// Writes a PNG of a demonstration screen drawn with the shipped screen resource set:
//   screen_demo <program folder> <output.png>
// For looking at; no test compares it.
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "decoders/ruvelo/screen/ScreenDraw.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenItems.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/ScreenWindows.h"
#include "runtime/KLResources.h"

namespace {

// Each PNG chunk is its data length as a big-endian 32-bit word, then the four-byte type and the
// data, then the CRC-32 of type plus data.
void Chunk(std::string& png, const char* type, const std::string& data) {
  auto u32 = [&png](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((v >> s) & 0xFF);
  };
  u32(static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  u32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                       static_cast<uInt>(body.size()))));
}

// Each row begins with filter byte 0. Then each pixel gives three bytes from bits 23-16, 15-8 and
// 7-0 of its value, as red, green and blue.
bool WritePng(const std::string& path) {
  std::string raw;
  for (int y = 0; y < kFrameHeight; ++y) {
    raw += '\0';
    for (int x = 0; x < kFrameWidth; ++x) {
      const std::uint32_t p = scr_pixel(x, y);
      raw += static_cast<char>(p >> 16);
      raw += static_cast<char>(p >> 8);
      raw += static_cast<char>(p);
    }
  }
  // compressBound gives the largest size compress can need; compress writes the real size back,
  // and the resize trims to it.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &size,
               reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size())) != Z_OK)
    return false;
  packed.resize(size);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  // Width, then height, as big-endian 32-bit words.
  for (std::uint32_t v : {std::uint32_t{kFrameWidth}, std::uint32_t{kFrameHeight}})
    for (int s = 24; s >= 0; s -= 8) header += static_cast<char>((v >> s) & 0xFF);
  // The remaining bytes after the depth and colour type are compression, filter and interlace, all
  // 0.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // Success needs every byte written and the close to succeed.
  return std::fclose(f) == 0 && ok;
}

// main fills this trace before the windows are drawn, and Content reads it for window 0.
std::vector<std::int32_t> g_trace;

// The window's area is filled with its background, then its strip too unless strip.x0 is -1, then
// the grid runs are painted over both.
void Background(int window) {
  const ScreenWindow& w = scr_window(window);
  scr_set_fill_colour(w.background);
  scr_fill_rect(w.area);
  if (w.strip.x0 != -1) scr_fill_rect(w.strip);
  scr_paint_runs(w.area, *w.currentGrid, w.grid);
}

// Window 0 gets marks, two boxes, the echo trace, eleven ticks and strip characters; any other
// window gets a band between two curves.
void Content(int window) {
  if (window == 0) {
    scr_window_mark_span(150, 210);
    scr_window_box(40, 120, 90, 118, scr_color(9));
    scr_window_box(150, 90, 210, 88, scr_color(5));
    scr_window_trace(g_trace, scr_window(0).third);
    for (int i = 0; i <= 10; ++i) scr_window_tick(0, 10, static_cast<float>(i));
    const char* digits = "0123456789";
    // The ten digits go 32 pixels apart along the strip.
    for (int i = 0; i < 10; ++i) scr_window_strip_char(i * 32, static_cast<unsigned char>(digits[i]), 6);
    scr_window_strip_char(310, 179, 6);
  } else {
    // There are 320 points per curve: upper swings 140±60 and lower swings 60±30, e.g. at i = 0
    // they are 140 and 60.
    std::vector<std::int32_t> upper(320), lower(320);
    for (int i = 0; i < 320; ++i) {
      upper[static_cast<std::size_t>(i)] = 140 + static_cast<int>(60 * std::sin(i / 25.0));
      lower[static_cast<std::size_t>(i)] = 60 + static_cast<int>(30 * std::sin(i / 17.0));
    }
    scr_window_band(upper, lower, scr_color(13));
  }
}

// A grid of dots every 40 pixels across and every 26 rows down.
std::vector<std::int16_t> Grid(int width, int height) {
  // Each dotted row lists x = 1, 41, … up to width (1 to 601 for width 640), then 0 and 26; the
  // whole list ends with -1.
  std::vector<std::int16_t> runs;
  for (int y = 0; y < height; y += 26) {
    for (int x = 1; x <= width; x += 40) runs.push_back(static_cast<std::int16_t>(x));
    runs.push_back(0);
    runs.push_back(26);
  }
  runs.push_back(-1);
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  // The demo takes exactly two arguments, or it prints usage and returns 2.
  if (argc != 3) {
    std::fprintf(stderr, "usage: screen_demo <program folder> <output.png>\n");
    return 2;
  }
  KLResources::set_folder(argv[1]);
  // A failed start prints the renderer's error code and returns 1.
  if (!scr_init(0)) {
    std::fprintf(stderr, "screen_demo: resources did not load (error %d)\n", scr_error_code());
    return 1;
  }
  // The whole 640×480 frame starts in colour entry 18.
  scr_set_fill_colour(scr_color(18));
  scr_fill_rect(Rect{0, 0, 639, 479});

  ScreenWindow& w0 = scr_window(0);
  // Window 0's sizes, colours, grids and callbacks must be set before scr_window_layout is called
  // for it.
  w0.fullWidth = w0.width = 640;
  w0.narrowWidth = 426;
  w0.fullHeight = w0.height = 270;
  w0.shortHeight = 200;
  w0.highlight = scr_color(17);
  for (auto& g : w0.grids) g = Grid(640, 270);
  w0.drawBackground = Background;
  w0.draw = Content;
  scr_window_layout(0);
  ScreenWindow& w1 = scr_window(1);
  w1.width = 640;
  w1.height = 104;
  for (auto& g : w1.grids) g = Grid(640, 104);
  w1.drawBackground = Background;
  w1.draw = Content;
  scr_window_layout(1);

  // The echo has two bell-shaped peaks, height 200 at sample 65 and height 150 at sample 180, plus
  // a ripple of up to 8. For example, sample 65 is 200 plus 8·|sin(110.5)|.
  for (int i = 0; i < 320; ++i) {
    const double echo = 200 * std::exp(-std::pow((i - 65) / 6.0, 2)) +
                        150 * std::exp(-std::pow((i - 180) / 4.0, 2)) + 8 * std::fabs(std::sin(i * 1.7));
    g_trace.push_back(static_cast<std::int32_t>(echo));
  }
  // The windows are drawn only after g_trace is filled, since window 0's content reads it.
  scr_draw_windows();

  scr_set_style(0);
  scr_set_text_colour(scr_color(11));
  scr_set_fill_colour(scr_color(19));
  // A title line built from three text entries is centred in a filled box across the top 31 rows.
  scr_draw_text_box(std::string(scr_text(1088)) + "  " + std::string(scr_text(1523)) + ": " +
                        std::string(scr_text(913)),
                    Rect{0, 0, 639, 30}, kBoxFill | kBoxMiddle | kBoxCentre);
  // These info fields are set before the item for code 0xC0140000 is looked up; its caption, value
  // and unit are joined with spaces.
  Screen().info.xKm = 12;
  Screen().info.positionBlock = {345, 0, 0};
  const ItemDescriptor& x = scr_find_item(0xC0140000);
  const std::string line = scr_item_caption(*x.item) + " " + scr_item_value(*x.item) + " " +
                           scr_item_unit(*x.item);
  scr_set_fill_colour(scr_color(17));
  scr_draw_text_box(line + "\n" + std::string(scr_text(1482)) + "  " + std::string(scr_text(1516)),
                    Rect{0, 432, 639, 479}, kBoxFill | kBoxMiddle);
  // A ring of radius 40 and a filled disc of radius 30 are drawn around (560, 84).
  scr_draw_circle(Circle{560, 84, 40, scr_color(175)});
  scr_fill_circle(Circle{560, 84, 30, scr_color(175)}, scr_color(176));
  Point p;
  // A 5×5 square is drawn around the point scr_square_point gives for the radius-40 circle and 60.
  scr_square_point(Circle{560, 84, 40, 0}, p, 60);
  scr_set_fill_colour(scr_color(14));
  scr_fill_rect(Rect{p.x - 2, p.y - 2, p.x + 2, p.y + 2});
  // The program exits 0 only if the PNG was written and closed.
  return WritePng(argv[2]) ? 0 : 1;
}
