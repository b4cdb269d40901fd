// Start-up, the numeric operations and the resource files: the index, the sets of each
// kind, their error codes, the lookups, and resource files that do not hold what their
// counts and offsets promise.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenResources.h"
#include "decoders/ruvelo/screen/tests/ScreenTestSet.h"
#include "platform/ByteReader.h"

namespace {

// One index entry: its kind, its stamp, and the file names listed for it.
struct IndexEntry {
  std::uint32_t kind;
  std::string stamp;
  std::vector<std::string> names;
};

// The index written byte by byte from its layout.
std::string Index(const std::vector<IndexEntry>& entries, std::string stamp = kStampIndex) {
  platform::ByteWriter w;
  // Layout: a 36-byte fixed stamp and a u32 entry count, then for each entry a u32 kind, the stamp
  // with a zero, and a u32 name count.
  w.Fixed(stamp, 36).U32(static_cast<std::uint32_t>(entries.size()));
  std::string names;
  for (const IndexEntry& e : entries) {
    w.U32(e.kind).Bytes(e.stamp).U8(0).U32(static_cast<std::uint32_t>(e.names.size()));
    for (const std::string& name : e.names) {
      // Each name is stored as a u32 offset into the name area. The area is appended after every
      // entry, with each name ending in a zero.
      w.U32(static_cast<std::uint32_t>(names.size()));
      names += name + '\0';
    }
  }
  return w.Bytes(names).Take();
}

std::vector<IndexEntry> GoodEntries() {
  // Kinds 0, 3, 4, 5 and 6. The kind 5 entry has an empty stamp and repeats the TEXT file names.
  return {{0, kStampStyle, {"style0.rsp"}},
          {3, kStampColor, {"color0.rsp"}},
          {4, kStampText, {"text_rus.rsp", "text_gbr.rsp"}},
          {5, "", {"text_rus.rsp", "text_gbr.rsp"}},
          {6, kStampFont, {"font_rus.rsp", "font_gbr.rsp"}}};
}

// Drops the entry of one kind, for the "missing entry" cases.
std::vector<IndexEntry> Without(std::uint32_t kind) {
  std::vector<IndexEntry> out;
  for (const IndexEntry& e : GoodEntries())
    if (e.kind != kind) out.push_back(e);
  return out;
}

// A stamp and a count with no body, so any nonzero count points past the end.
std::string Head(const char* stamp, std::uint32_t count) {
  return platform::ByteWriter().Fixed(stamp, 36).U32(count).Take();
}

TEST(ScreenNumbers, AttenuateTruncatesAndSaturates) {
  struct Case {
    int a, g, expected;
  } cases[] = {{1000, 20, 100}, {1000, 6, 501}, {-7, 0, -7}, {1, -1000, INT_MAX}, {-1, -1000, INT_MIN}};
  for (const Case& c : cases) EXPECT_EQ(scr_attenuate(c.a, c.g), c.expected) << c.a << " " << c.g;
  EXPECT_EQ(scr_fabs(-2.5f), 2.5f);
  EXPECT_EQ(scr_sqrt(2.0f), static_cast<float>(std::sqrt(2.0)));
}

TEST(ScreenResources, BothLanguagesLoadTheirTextsColoursAndStyles) {
  ScreenTestSet t;
  t.Write();
  ASSERT_EQ(t.Init(0), 1);
  EXPECT_EQ(scr_text(1088), "T1088");
  // The test set's colour value carries its index in the low byte: 12 gives 0x0C and 199 gives
  // 0xC7. Indexes 200 and -1 fall outside the 200 colours and give 0.
  EXPECT_EQ(scr_color(12), 0x00A0000Cu);
  EXPECT_EQ(scr_color(199), 0x00A000C7u);
  EXPECT_EQ(scr_color(200), 0u);
  EXPECT_EQ(scr_color(-1), 0u);
  EXPECT_EQ(scr_style_count(), 22);
  EXPECT_EQ(scr_font_height(scr_style(19).font), ScreenTestSet::kSmallRows);
  EXPECT_EQ(scr_font_height(scr_style(40).font), ScreenTestSet::kBoxRows);  // counts as 0
  // Initialising again with language 1 replaces the texts.
  ASSERT_EQ(t.Init(1), 1);
  EXPECT_EQ(scr_text(1088), "E1088");
  EXPECT_EQ(scr_error_code(), 0);
}

TEST(ScreenResources, MissingTextsAndColoursAreEmptyAndZero) {
  ScreenTestSet t;
  t.set.texts[0].erase(5);
  // Only 12 colours are kept, so index 11 is the last one with a value.
  t.set.colours[0].resize(12);
  t.Write();
  ASSERT_EQ(t.Init(0), 1);
  EXPECT_EQ(scr_text(5), "");  // offset 0xFFFFFFFF
  EXPECT_EQ(scr_text(4), "T4");
  EXPECT_EQ(scr_text(-1), "");
  EXPECT_EQ(scr_text(2100), "");
  EXPECT_EQ(scr_color(11), 0x00A0000Bu);
  EXPECT_EQ(scr_color(12), 0u);
}

TEST(ScreenResources, ALanguageLoadedTwiceIsReadOnce) {
  ScreenTestSet t;
  t.Write();
  ASSERT_EQ(t.Init(1), 1);
  // The language file is removed after loading. Asking for the same language again still returns 1
  // and keeps its texts, so the set is not read a second time.
  t.RemoveFile("text_gbr.rsp");
  EXPECT_EQ(scr_load_resource_set(1, kKindLanguage), 1);
  EXPECT_EQ(scr_text(7), "E7");
  EXPECT_EQ(scr_load_resource_set(1, 2), 1);  // other kinds: nothing
}

TEST(ScreenResources, EachFailureGivesItsErrorCodeAndLeavesNothingLoaded) {
  struct Case {
    const char* what;
    std::string index;  // empty: no index file
    int language;
    int code;
  } cases[] = {
      {"no index", "", 0, 30},
      {"index stamp", Index(GoodEntries(), "\xCD\xD0-31_CONF____26.07.2019_10:23:37"), 0, 30},
      {"no STYLE entry", Index(Without(0)), 0, 30},
      {"no language entry", Index(Without(5)), 0, 30},
      {"entry stamp", Index([] { auto e = GoodEntries(); e[1].stamp = kStampText; return e; }()), 0, 30},
      {"index cut inside an entry", Index(GoodEntries()).substr(0, 60), 0, 30},
      {"one TEXT file, language 1",
       Index([] { auto e = GoodEntries(); e[2].names.pop_back(); return e; }()), 1, 52},
      {"missing COLOR file", Index([] { auto e = GoodEntries(); e[1].names = {"none.rsp"}; return e; }()), 0, 61},
      {"missing FONT list", Index([] { auto e = GoodEntries(); e[4].names = {"none.rsp"}; return e; }()), 0, 40},
      {"missing STYLE file", Index([] { auto e = GoodEntries(); e[0].names = {"none.rsp"}; return e; }()), 0, 81},
      {"name over 114 characters",
       Index([] { auto e = GoodEntries(); e[1].names = {std::string(115, 'c')}; return e; }()), 0, 61},
      {"name leaving RESOURCE/",
       Index([] { auto e = GoodEntries(); e[1].names = {"../RESOURCE/color0.rsp"}; return e; }()), 0, 61},
  };
  for (const Case& c : cases) {
    ScreenTestSet t;
    t.Write();
    if (c.index.empty())
      t.RemoveFile("resname.rsp");
    else
      t.WriteFile("resname.rsp", c.index);
    EXPECT_EQ(t.Init(c.language), 0) << c.what;
    EXPECT_EQ(scr_error_code(), c.code) << c.what;
    EXPECT_EQ(scr_text(1), "") << c.what;
    EXPECT_EQ(scr_color(1), 0u) << c.what;
    EXPECT_EQ(scr_style_count(), 0) << c.what;
  }
}

TEST(ScreenResources, AnIndexEntryOfKind2IsSkippedWhateverItsStamp) {
  ScreenTestSet t;
  t.Write();
  auto entries = GoodEntries();
  // Entries of kind 2 are skipped even when their stamp and file names would fail.
  entries.insert(entries.begin(), IndexEntry{2, "anything at all", {"x", "y"}});
  t.WriteFile("resname.rsp", Index(entries));
  EXPECT_EQ(t.Init(0), 1);
}

TEST(ScreenResources, AFontListWhoseSecondFileIsMissingFailsWith42) {
  ScreenTestSet t;
  // The second font file of each list is missing; the test expects error 42 and read error 2.
  t.set.fontLists = {{"box.fnt", "gone.fnt", "small.fnt"}, {"box.fnt", "gone.fnt", "small.fnt"}};
  t.Write();
  EXPECT_EQ(t.Init(0), 0);
  EXPECT_EQ(scr_error_code(), 42);
  EXPECT_EQ(scr_read_error(), 2);
}

// Files whose counts, offsets or glyphs point past their end.
TEST(ScreenResources, DamagedFilesFailWithTheirKindsCode) {
  const std::string glyphPastEnd = [] {
    // A 7-by-4 box font with glyph 65, cut one byte short.
    std::string f = screenres::FontFile(screenres::BoxFont(7, 4, {65}));
    return f.substr(0, f.size() - 1);  // the last glyph byte is missing
  }();
  const std::string offsetPastEnd = [] {
    std::string f = screenres::FontFile(screenres::BoxFont(7, 4, {}));
    platform::ByteWriter w(f);
    // The offset-table slot at 12 + 4 * 65 is patched to the file size, so that glyph's bits would
    // start at the very end of the file.
    w.PatchU32(12 + 4 * 65, static_cast<std::uint32_t>(f.size()));
    return w.Take();
  }();
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;
    int code;
  } cases[] = {
      {"TEXT count past the end", "text_rus.rsp", Head(kStampText, 1000), 51},
      {"TEXT shorter than its head", "text_rus.rsp", std::string(kStampText), 51},
      {"TEXT stamp in UTF-8", "text_rus.rsp",
       platform::ByteWriter().Fixed("НР-31_TEXT____26.07.2019_10:23:35", 36).U32(0).Take(), 51},
      {"COLOR count past the end", "color0.rsp", Head(kStampColor, 201), 61},
      {"STYLE count past the end", "style0.rsp", Head(kStampStyle, 3) + std::string(20, '\0'), 81},
      {"FONT list count past the end", "font_rus.rsp", Head(kStampFont, 9), 40},
      {"font file shorter than its offsets", "box.fnt", std::string(500, '\0'), 41},
      {"glyph bits past the end", "box.fnt", glyphPastEnd, 41},
      {"glyph offset past the end", "box.fnt", offsetPastEnd, 41},
      {"empty font file", "small.fnt", "", 42},
  };
  for (const Case& c : cases) {
    ScreenTestSet t;
    t.Write();
    t.WriteFile(c.file, c.bytes);
    EXPECT_EQ(t.Init(0), 0) << c.what;
    EXPECT_EQ(scr_error_code(), c.code) << c.what;
  }
}

TEST(ScreenResources, TextOffsetsAreCheckedAndALastTextEndsAtTheFileEnd) {
  ScreenTestSet t;
  t.Write();
  platform::ByteWriter w;
  // The count is 3, with offsets 0, 1000 and 3 over "ab\0cd". Offset 1000 lies past the end and
  // gives an empty text; "cd" has no zero and ends at the file end.
  w.Fixed(kStampText, 36).U32(3).U32(0).U32(1000).U32(3).Bytes("ab\0cd", 5);  // "cd" has no zero
  t.WriteFile("text_rus.rsp", w.Take());
  ASSERT_EQ(t.Init(0), 1);
  EXPECT_EQ(scr_text(0), "ab");
  EXPECT_EQ(scr_text(1), "");
  EXPECT_EQ(scr_text(2), "cd");
}

TEST(ScreenResources, ColourConversionByFormatCode) {
  struct Case {
    unsigned format;
    std::vector<std::uint8_t> input;
    std::uint32_t expected;
  } cases[] = {
      {0x114, {0x33, 0x22, 0x11, 0x00}, 0x00112233u},  // 0x00RRGGBB, copied
      {0x104, {0x33, 0x22, 0x11, 0x00}, 0x00332211u},  // bytes 0 and 2 exchanged
      {0x103, {0x11, 0x22, 0x33}, 0x00112233u},        // 24-bit, exchanged
      {0x212, {0x00, 0xF8}, 0x00F80000u},              // RGB565 red
      {0x212, {0xE0, 0x07}, 0x0000FC00u},              // green
      {0x212, {0x1F, 0x00}, 0x000000F8u},              // blue
  };
  for (const Case& c : cases) {
    // The 0xDEADBEEF start value shows that the conversion writes all 32 bits.
    std::uint32_t out = 0xDEADBEEF;
    scr_convert_colors(&out, c.format, c.input.data(), 1);
    EXPECT_EQ(out, c.expected) << std::hex << c.format;
  }
}

TEST(ScreenResources, ReadFileReusesItsAllocationAndRefusesEmptyFiles) {
  ScreenTestSet t;
  t.Write();
  t.WriteFile("empty.bin", "");
  FileRecord file;
  ASSERT_EQ(scr_read_file(t.ResourceFolder() + "color0.rsp", file), 1);
  const std::uint32_t* storage = file.storage.data();
  ASSERT_EQ(scr_read_file(t.ResourceFolder() + "font_rus.rsp", file), 1);
  // A second read into the same record keeps the same storage.
  EXPECT_EQ(file.storage.data(), storage);
  EXPECT_EQ(file.length, screenres::FontListFile({"box.fnt", "small.fnt"}).size());
  // The data address must be a multiple of 4.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(file.Data()) % 4, 0u);
  // An empty file is refused with read error 2; the record is then freed.
  EXPECT_EQ(scr_read_file(t.ResourceFolder() + "empty.bin", file), 0);
  EXPECT_EQ(scr_read_error(), 2);
  scr_free_file(file);
}

}  // namespace
