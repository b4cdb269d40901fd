/*
 * Tests KLResources against a temporary program folder. ResourcesFolder points the one shared
 * instance at that folder and writes "Languages.cfg" and the text files into it. Fresh forgets
 * everything and loads again, so each check sees a freshly loaded library. The cases cover how the
 * language number picks a file and falls back to English with code page 1252, how zero separators
 * number the texts, the 255-character cut, failures reported per attempt with their reasons,
 * device-kind names kept across reloads, tilde replacement, and the numbers the shipped files must
 * hold. Each case builds its own ResourcesFolder in a loop body or test, so no folder or state
 * passes to the next.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "testsupport/TempDir.h"
#include "platform/FileIO.h"
#include "platform/TextCodec.h"
#include "runtime/KLResources.h"

using namespace std::string_literals;

namespace {

// A program folder with "Languages.cfg" and text files; points KLResources at it and
// returns the component to its freshly loaded state.
class ResourcesFolder {
 public:
  ResourcesFolder() {
    // set_folder comes before the forget, so the next instance() call loads from this temporary
    // folder and not from the program folder.
    KLResources::set_folder(dir_.Path());
    std::filesystem::create_directories(dir_.File("RESOURCE"));
    KLResources::forget_language_texts();
  }
  ~ResourcesFolder() {
    // An empty text restores the default folder, and the forget that follows keeps this folder's
    // texts from reaching the next test.
    KLResources::set_folder("");
    KLResources::forget_language_texts();
  }
  void Languages(const std::string& number) {
    // Only the "Number" value matters to the component here; the other lines give the file the
    // shape of a real configuration, with Windows line ends.
    Write("Languages.cfg", "[Languages]\r\n\"Count\"=\"3\"\r\n\"Number\"=\"" + number +
                               "\"\r\n[Languages\\Language1]\r\n\"ID\"=\"RUS\"\r\n");
  }
  void Texts(const std::string& code, const std::string& bytes) {
    Write("RESOURCE/klrestext_" + code + "_utf8.rsp", bytes);
  }
  void Write(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(platform::WriteFileAtomic(dir_.File(name), bytes));
  }
  void Remove(const std::string& name) { std::filesystem::remove(dir_.File(name)); }
  // Forgets and loads again: the state of a library loaded now.
  KLResources& Fresh() {
    KLResources::forget_language_texts();
    return KLResources::instance();
  }

 private:
  TempDir dir_;
};

// A text file whose text n is the language code and n ("GBR 1", ...), numbers 1 to 60.
std::string NumberedTexts(const std::string& code) {
  // The stamp comes first and is not a text. Each text follows its zero separator, and the closing
  // zero adds no empty text, so the file holds exactly 60 texts.
  std::string file = "stamp";
  for (int n = 1; n <= 60; ++n) file += "\0"s + code + " " + std::to_string(n);
  return file + "\0"s;
}

}  // namespace

TEST(KLResources, LanguageNumberChoosesTheFileAndFallsBackToEnglish) {
  struct Case {
    const char* what;
    const char* number;  // nullptr: no "Languages.cfg"
    int index;
    int codePage;
    const char* text1;
  } cases[] = {
      {"Russian", "1", 0, 0, "RUS 1"},
      {"English", "2", 1, 0, "GBR 1"},
      {"Spanish", "3", 2, 0, "ESP 1"},
      {"missing file", nullptr, 1, 1252, "GBR 1"},
      {"number 0", "0", 1, 1252, "GBR 1"},
      {"not a number", "x", 1, 1252, "GBR 1"},
      {"empty value", "", 1, 1252, "GBR 1"},
      {"names no language", "7", 1, 1252, "GBR 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResourcesFolder folder;
    // All three files exist, so the case's language index alone decides which of them is read.
    for (const char* code : {"RUS", "GBR", "ESP"}) folder.Texts(code, NumberedTexts(code));
    // Cases with a null number leave no "Languages.cfg", which gives English and code page 1252,
    // as an unusable number does.
    if (c.number) folder.Languages(c.number);
    KLResources& res = folder.Fresh();
    EXPECT_TRUE(res.resources_loaded());
    EXPECT_EQ(res.language_index(), c.index);
    EXPECT_EQ(res.code_page(), c.codePage);
    EXPECT_EQ(res.language_text(1), c.text1);
    EXPECT_EQ(res.text_count(), 60);
  }

  // The first "Number" line counts, in whichever section, with any line end.
  ResourcesFolder folder;
  folder.Texts("ESP", NumberedTexts("ESP"));
  // "NumberOf" is not a "Number" line. The first real one, 3 in section B, picks Spanish, and the
  // later 1 is ignored.
  folder.Write("Languages.cfg", "[A]\n\"NumberOf\"=\"1\"\n[B]\n\"Number\"=\"3\"\n\"Number\"=\"1\"\n");
  EXPECT_EQ(folder.Fresh().language_text(2), "ESP 2");
}

TEST(KLResources, SeparatorRulesNumberTheTexts) {
  struct Case {
    std::string file;
    std::vector<std::string> texts;
  } cases[] = {
      // An empty text swallows the text after it.
      {"S\0A\0\0B\0C"s, {"A", "", "C"}},
      // A closing zero byte adds no empty text; three zero bytes make one empty text.
      {"S\0A\0"s, {"A"}},
      {"S\0A\0\0\0B\0"s, {"A", "", "B"}},
      // The first byte is never a separator.
      {"\0A\0B"s, {"B"}},
  };
  // The first case traced: after the stamp S, A is text 1. The doubled zero makes text 2 empty and
  // swallows B, so C is text 3.
  for (const Case& c : cases) {
    ResourcesFolder folder;
    folder.Languages("1");
    folder.Texts("RUS", c.file);
    KLResources& res = folder.Fresh();
    ASSERT_TRUE(res.resources_loaded());
    ASSERT_EQ(res.text_count(), static_cast<int>(c.texts.size()));
    for (std::size_t i = 0; i < c.texts.size(); ++i)
      EXPECT_EQ(res.language_text(static_cast<int>(i + 1)), c.texts[i]);
    // Numbers outside 1 ... text_count() (zero, one past the end, and negative) give an empty text
    // from both accessors.
    EXPECT_EQ(res.language_text(0), "");
    EXPECT_EQ(res.language_text(res.text_count() + 1), "");
    EXPECT_EQ(res.raw_language_text(-5), "");
  }
}

TEST(KLResources, TextsAreCutAt255CharactersNotBytes) {
  ResourcesFolder folder;
  folder.Languages("1");
  std::string long255, long300;
  // Each "ж" is two UTF-8 bytes, so 255 of them make 510 bytes. A byte cut at 255 would split a
  // character, which the IsValidUtf8 check below would catch.
  for (int i = 0; i < 255; ++i) long255 += "ж";
  long300 = long255;
  for (int i = 0; i < 45; ++i) long300 += "ж";
  folder.Texts("RUS", "S\0"s + long255 + "\0"s + long300);
  KLResources& res = folder.Fresh();
  EXPECT_EQ(res.language_text(1), long255);
  // Text 2 has 300 characters; language_text stops at 255, while raw_language_text returns all of
  // them.
  EXPECT_EQ(res.language_text(2), long255);
  EXPECT_EQ(res.raw_language_text(2), long300);
  EXPECT_TRUE(platform::IsValidUtf8(res.language_text(2)));
}

TEST(KLResources, FailuresAreReportedPerAttempt) {
  ResourcesFolder folder;
  folder.Languages("1");
  KLResources& res = folder.Fresh();
  // No RUS text file exists, so this attempt fails and both the texts and the kind names come back
  // empty.
  EXPECT_FALSE(res.resources_loaded());
  EXPECT_EQ(res.resources_error_text(), "file of configuration or resources wasn't found");
  EXPECT_EQ(res.language_text(1), "");
  EXPECT_EQ(res.device_kind_name(6), "");

  // The attempt is not repeated by later uses, but the next attempt loads the file that
  // is there now: a reload, or the reset a plug-in makes for its next record.
  folder.Texts("RUS", NumberedTexts("RUS"));
  // The failed attempt is remembered: resources_loaded does not retry, even though the file is now
  // there.
  EXPECT_FALSE(res.resources_loaded());
  EXPECT_EQ(res.reload_language_texts(), 0);
  EXPECT_EQ(res.language_text(3), "RUS 3");
  folder.Remove("RESOURCE/klrestext_RUS_utf8.rsp");
  // Fresh forgets and loads again, so the removed file makes this attempt fail and the rewritten
  // file makes the next one succeed.
  EXPECT_FALSE(folder.Fresh().resources_loaded());
  folder.Texts("RUS", NumberedTexts("RUS"));
  EXPECT_TRUE(folder.Fresh().resources_loaded());

  // A file that holds only its stamp loads nothing, and says so.
  folder.Texts("RUS", "stamp only");
  EXPECT_FALSE(folder.Fresh().resources_loaded());
  // res is the same instance that Fresh returned, so it reports this latest attempt.
  EXPECT_EQ(res.error_code(), 1);
  EXPECT_NE(res.resources_error_text().find("klrestext_RUS_utf8.rsp"), std::string::npos);
}

// A text file that is there but gives no text refuses what needs the texts with a reason
// that names it, never with "no error was handled".
TEST(KLResources, ATextFileThatGivesNoTextIsNamedWithWhy) {
  struct Case {
    const char* what;
    std::function<void(ResourcesFolder&, const std::string& path)> make;
    const char* why;
  } cases[] = {
      {"empty", [](ResourcesFolder& f, const std::string&) { f.Texts("RUS", ""); },
       "в файле нет ни одного текста"},
      {"its stamp alone", [](ResourcesFolder& f, const std::string&) { f.Texts("RUS", "stamp"); },
       "в файле нет ни одного текста"},
      {"a stamp and its separator", [](ResourcesFolder& f, const std::string&) {
         f.Texts("RUS", "stamp\0"s);
       }, "в файле нет ни одного текста"},
      {"a zero byte alone", [](ResourcesFolder& f, const std::string&) {
         f.Texts("RUS", "\0"s);
       }, "в файле нет ни одного текста"},
      {"a folder in its place", [](ResourcesFolder&, const std::string& path) {
         std::filesystem::create_directory(path);
       }, "это не обычный файл"},
      {"a FIFO in its place", [](ResourcesFolder&, const std::string& path) {
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       }, "это не обычный файл"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResourcesFolder folder;
    folder.Languages("1");
    // The path comes from the component itself, so the expected reason names exactly the file it
    // tried to read.
    const std::string path = KLResources::language_text_file(KLResources::folder(), 0);
    c.make(folder, path);
    KLResources& res = folder.Fresh();
    EXPECT_FALSE(res.resources_loaded());
    EXPECT_EQ(res.error_code(), 1);
    const std::string said = res.resources_error_text();
    // The reason must carry both the path and the case's explanation of why the file gave no text.
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
  }
}

TEST(KLResources, DeviceKindNamesAreTakenOnceAndKeptAcrossReload) {
  ResourcesFolder folder;
  std::string rus = "S", gbr = "S";
  for (int n = 1; n <= 57; ++n) {
    // Each Russian name runs past 23 characters, so device_kind_name has to cut it; the English
    // names are shorter.
    rus += "\0Имя прибора номер "s + std::to_string(n) + " длинное";
    gbr += "\0Device "s + std::to_string(n);
  }
  folder.Texts("RUS", rus);
  folder.Texts("GBR", gbr);
  folder.Languages("1");
  KLResources& res = folder.Fresh();
  // Kinds 1 to 8 and any other, cut to 23 characters.
  const std::pair<int, int> kinds[] = {{1, 53}, {2, 52}, {3, 51}, {4, 49}, {5, 50},
                                       {6, 54}, {7, 55}, {8, 57}, {0, 56}, {200, 56}};
  // Kinds 0 and 200 both fall to text 56, like any kind outside 1 to 8.
  for (auto [kind, text] : kinds)
    EXPECT_EQ(res.device_kind_name(kind), platform::Utf8Left(res.language_text(text), 23));
  // Text 54 is longer than 23 characters, so the cut leaves exactly 23.
  EXPECT_EQ(platform::Utf8Length(res.device_kind_name(6)), 23u);

  folder.Languages("2");
  EXPECT_EQ(res.reload_language_texts(), 0);
  EXPECT_EQ(res.language_text(54), "Device 54");
  // The names were taken from the Russian file on the first call and survive the reload to
  // English, even though language_text already gives the English text.
  EXPECT_EQ(res.device_kind_name(6), "Имя прибора номер 54 дл");
  // Fresh forgets the kind names too, so they are taken again, this time from the English texts.
  EXPECT_EQ(folder.Fresh().device_kind_name(6), "Device 54");
}

TEST(KLResources, CodePageFallbackStaysAfterLaterReloads) {
  ResourcesFolder folder;
  folder.Texts("GBR", NumberedTexts("GBR"));
  folder.Texts("RUS", NumberedTexts("RUS"));
  // There is no "Languages.cfg", so English loads with code page 1252.
  KLResources& res = folder.Fresh();
  EXPECT_EQ(res.code_page(), 1252);
  folder.Languages("1");
  // The reload reads Number 1 and loads Russian, yet the 1252 left by the failed first read stays.
  EXPECT_EQ(res.reload_language_texts(), 0);
  EXPECT_EQ(res.language_text(1), "RUS 1");
  EXPECT_EQ(res.code_page(), 1252);
}

TEST(KLResources, ReplaceTildeTouchesOnlyTildes) {
  EXPECT_EQ(KLResources::replace_tilde("a~~b ~ Ж~"), "aDDb D ЖD");
  EXPECT_EQ(KLResources::replace_tilde(""), "");
  EXPECT_EQ(KLResources::replace_tilde("no tilde"), "no tilde");
}

// The shipped text files: the same numbering in every language, and a text for every
// number the libraries use.
TEST(KLResources, ShippedFilesHoldEveryTextTheLibrariesUse) {
  // These are the text numbers the libraries look up; each must be non-empty valid UTF-8 in every
  // language.
  std::vector<int> used;
  for (int n = 1; n <= 16; ++n) used.push_back(n);
  for (int n : {21, 22, 24, 25, 26, 28, 29, 30, 31, 32, 37, 44, 46}) used.push_back(n);
  for (int n = 49; n <= 57; ++n) used.push_back(n);
  for (int n : {62, 63, 64, 65, 67, 68, 69, 71, 72, 73, 74, 75, 77, 78, 79, 80, 116})
    used.push_back(n);
  for (int n = 118; n <= 205; ++n) used.push_back(n);

  // The shipped files are copied from this folder into the temporary one, so "Languages.cfg" alone
  // picks the language.
  const std::string source = KL_TEST_DIST_DIR;
  std::string names[3];
  int count = -1;
  for (int language = 1; language <= 3; ++language) {
    SCOPED_TRACE(language);
    ResourcesFolder folder;
    folder.Languages(std::to_string(language));
    for (const char* code : {"RUS", "GBR", "ESP"}) {
      std::string bytes;
      ASSERT_TRUE(platform::ReadFileBytes(source + "/RESOURCE/klrestext_" + code + "_utf8.rsp",
                                          bytes));
      folder.Texts(code, bytes);
    }
    KLResources& res = folder.Fresh();
    ASSERT_TRUE(res.resources_loaded());
    // The first language sets the expected count, and the other two must match it, so all three
    // files number their texts alike.
    if (count < 0) count = res.text_count();
    EXPECT_EQ(res.text_count(), count);
    for (int n : used) {
      EXPECT_FALSE(res.language_text(n).empty()) << "text " << n;
      EXPECT_TRUE(platform::IsValidUtf8(res.raw_language_text(n))) << "text " << n;
    }
    // Kind 6 is text 54, whose shipped Russian and English names are checked below.
    names[language - 1] = res.device_kind_name(6);
  }
  EXPECT_EQ(names[0], "Корван НР58");
  EXPECT_EQ(names[1], "Korvan NR58");
}
