// Feeds arbitrary bytes as screen resource files to the renderer's start-up: the input
// replaces files of a small valid set (records of a file number byte, a u16 length and
// the bytes), then the set is loaded in both languages and its texts, colours, styles and
// glyphs are used. What the renderer holds of them never outgrows the files.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "decoders/ruvelo/screen/ScreenDraw.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenResources.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/ScreenWindows.h"
#include "platform/FileIO.h"
#include "runtime/KLResources.h"
#include "tools/screenres/ScreenResFormat.h"

namespace {

// An input record picks one of these nine files by its first byte modulo 9; for example, byte 12
// gives 12 % 9 = 3, which is "color0.rsp".
const char* const kFiles[] = {"resname.rsp", "text_rus.rsp", "text_gbr.rsp", "color0.rsp",
                              "style0.rsp",  "font_rus.rsp", "font_gbr.rsp", "box.fnt",
                              "small.fnt"};

// Built once: 40 texts per language (the English ones on two lines each), 20 colours, 21 styles
// and two box fonts with codes 32 to 127, returned as file name to bytes.
const std::map<std::string, std::string>& BaseSet() {
  static const std::map<std::string, std::string> files = [] {
    screenres::ResourceSet set;
    std::map<int, std::string> russian, english;
    for (int n = 0; n < 40; ++n) {
      russian[n] = "T" + std::to_string(n);
      english[n] = "E" + std::to_string(n) + "\n2";
    }
    set.texts = {russian, english};
    set.colours = {std::vector<std::uint32_t>(20, 0x00A00000u)};
    std::vector<int> codes;
    for (int c = 32; c < 128; ++c) codes.push_back(c);
    set.fonts["box.fnt"] = screenres::BoxFont(7, 4, codes);
    set.fonts["small.fnt"] = screenres::BoxFont(5, 3, codes);
    set.fontLists = {{"box.fnt", "small.fnt"}, {"box.fnt", "small.fnt"}};
    set.styles = {std::vector<screenres::StyleSpec>(21, screenres::StyleSpec{0, 1, 1, 1, 1})};
    return screenres::SetFiles(set);
  }();
  return files;
}

// A per-process folder in the temp directory with a RESOURCE subfolder, created on the first call.
std::string Folder() {
  static const std::string folder = [] {
    const std::string f = std::filesystem::temp_directory_path().string() + "/kl_fuzz_screenres_" +
                          std::to_string(getpid()) + "/";
    std::filesystem::create_directories(f + "RESOURCE");
    return f;
  }();
  return folder;
}

void Use() {
  // The indexes run past the base set on purpose: text -1 and 40 to 44, colours 20 to 24, and
  // styles 21 and 22.
  for (int n = -1; n < 45; ++n) (void)scr_text(n);
  for (int n = 0; n < 25; ++n) (void)scr_color(n);
  for (int style = 0; style < 23; ++style) {
    scr_set_style(style);
    scr_set_text_colour(1);
    scr_draw_text_box("AB\nC~", Rect{0, 0, 60, 40}, kBoxCentre | kBoxMiddle);
    scr_draw_text(scr_text(3), Rect{0, 0, 5, 479}, 0, 0);
    scr_draw_char('A', Rect{0, 0, 20, 3}, 0);
  }
  scr_window_layout(0);
  scr_window_strip_char(3, 'Z', 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every input starts from an unchanged copy of the base set.
  std::map<std::string, std::string> files = BaseSet();
  // Each record is a name byte, then the length as a low and a high byte, then the bytes. For
  // example, 03 05 00 followed by "abcde" sets color0.rsp to "abcde". A length larger than what is
  // left is cut to the rest, a tail shorter than 3 bytes is ignored, and a later record for the
  // same file replaces an earlier one.
  for (std::size_t at = 0; at + 3 <= size;) {
    const std::string name = kFiles[data[at] % std::size(kFiles)];
    std::size_t length = data[at + 1] | static_cast<std::size_t>(data[at + 2]) << 8;
    at += 3;
    length = std::min(length, size - at);
    files[name].assign(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  const std::string resources = Folder() + "RESOURCE/";
  for (const auto& [name, bytes] : files) {
    std::FILE* f = std::fopen((resources + name).c_str(), "wb");
    // A file that cannot be opened is skipped.
    if (!f) continue;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // The total bytes over all files, the bound that the renderer's holdings are checked against.
  std::size_t written = 0;
  for (const auto& [name, bytes] : files) written += bytes.size();
  KLResources::set_folder(Folder());
  for (int language = 0; language < 2; ++language) {
    // The reset before each language keeps the second load from adding to what the first one
    // holds.
    scr_reset_state();
    scr_init(language);
    std::size_t held = 0;
    for (const FileRecord& font : Screen().slots[kKindFont].fonts) held += font.length;
    for (std::string_view text : Screen().slots[kKindText].texts.Texts()) held += text.size();
    // The renderer holding more font and text bytes than the files contain is treated as a crash.
    if (held > written) __builtin_trap();
    Use();
  }
  // Leaves nothing loaded from this input for the next one.
  scr_reset_state();
  return 0;
}
