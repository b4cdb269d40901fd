/*
 * Tests the operator list codec and its file reader and writer. Each 16-bit word must decode back
 * whatever two filler bytes the encoder gets, and a data file stored with the sources must keep
 * decoding to the same three records. A save followed by a load must give back every record byte
 * for byte. Damaged values make the load fail at that record while keeping the ones before it, and
 * names and passwords are cut to their fields at UTF-8 character boundaries.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "config/OperatorsConfig.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestUtil.h"

namespace {

// Goes through the same setters as the application, so texts are cut and terminated as in real
// records.
TOperatorRecord Operator(const std::string& name, const std::string& password, int level) {
  TOperatorRecord r;
  SetOperatorName(r, name);
  SetOperatorPassword(r, password);
  r.OperatorLevel = level;
  return r;
}

// Exactly the 50 bytes of the name field, so the stored name has no terminator.
const std::string kFiftyBytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";

TOperatorList ThreeOperators() {
  TOperatorList list = {Operator("Иванов И.И.", "pass1", 1),
                        Operator(kFiftyBytes, "0123456789", 2), Operator("Service", "", 0)};
  // Bytes after a terminator have no meaning but are stored and restored.
  list[2].OperatorName[8] = 'j';
  // "Service" and its terminator end at byte 7; these four bytes lie past them.
  list[2].OperatorName[9] = 'u';
  list[2].OperatorName[10] = 'n';
  list[2].OperatorName[11] = 'k';
  return list;
}

// Compares whole-record bytes, not texts, so junk after a terminator must also survive.
void ExpectSameRecords(const TOperatorList& a, const TOperatorList& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(OperatorRecordBytes(a[i]), OperatorRecordBytes(b[i])) << i;
}

}  // namespace

// For sampled filler pairs and every seventh word, the first filler lands in the low byte and the
// second in the top byte, and decoding ignores both: with w 7, r1 15 and r2 17, v & 0xFF is 15, v
// >> 24 is 17 and the decode gives 7.
TEST(OperatorsConfig, EveryWordDecodesBackWhateverTheFiller) {
  for (unsigned r1 = 0; r1 < 256; r1 += 15)
    for (unsigned r2 = 0; r2 < 256; r2 += 17)
      for (std::uint32_t w = 0; w <= 0xFFFF; w += 7) {
        const std::uint32_t v = EncodeOperatorWord(static_cast<std::uint16_t>(w),
                                                   static_cast<std::uint8_t>(r1),
                                                   static_cast<std::uint8_t>(r2));
        ASSERT_EQ(DecodeOperatorWord(v), w) << r1 << " " << r2;
        ASSERT_EQ(v & 0xFF, r1);
        ASSERT_EQ(v >> 24, r2);
      }
  // With the default fillers, all 65536 words must survive.
  for (std::uint32_t w = 0; w <= 0xFFFF; ++w)
    ASSERT_EQ(DecodeOperatorWord(EncodeOperatorWord(static_cast<std::uint16_t>(w))), w);
}

TEST(OperatorsConfig, PinnedFixtureDecodes) {
  // Written once with the codec's constants; it must stay readable.
  TOperatorList list;
  // The status converts to false on failure, and Describe gives its text for the failure message.
  const platform::ReadStatus read =
      LoadOperatorsConfig(std::string(KL_TEST_SOURCE_DIR) + "/data/Operators.cfg", list);
  ASSERT_TRUE(read) << read.Describe();
  ExpectSameRecords(list, ThreeOperators());
  EXPECT_EQ(OperatorNameText(list[0]), "Иванов И.И.");
  EXPECT_EQ(OperatorNameText(list[1]), kFiftyBytes);  // fills its field, no terminator
  EXPECT_EQ(OperatorPasswordText(list[1]), "0123456789");
  EXPECT_EQ(OperatorNameText(list[2]), "Service");
  EXPECT_EQ(list[1].OperatorLevel, 2);
}

TEST(OperatorsConfig, SaveAndLoadRoundTrip) {
  TempDir dir;
  const std::string a = dir.File("a.cfg");
  const std::string b = dir.File("b.cfg");
  const TOperatorList three = ThreeOperators();
  ASSERT_TRUE(SaveOperatorsConfig(a, three));
  ASSERT_TRUE(SaveOperatorsConfig(b, three));
  // Two saves in the same second still differ in their filler digits.
  EXPECT_NE(ReadFileText(a), ReadFileText(b));
  // Saved files are readable and writable by their owner only.
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Starting from five records shows that the loader takes its size from the file rather than
  // appending.
  TOperatorList list(5);
  ASSERT_TRUE(LoadOperatorsConfig(a, list));
  ExpectSameRecords(list, three);
  ASSERT_TRUE(LoadOperatorsConfig(b, list));
  ExpectSameRecords(list, three);

  // "Count" 2 gives two records even over a longer list.
  std::string text = ReadFileText(a);
  // The 11 characters are the whole "Count"="3" text, swapped for a count of 2.
  text.replace(text.find("\"Count\"=\"3\""), 11, "\"Count\"=\"2\"");
  WriteFileText(a, text);
  list.resize(5);
  ASSERT_TRUE(LoadOperatorsConfig(a, list));
  EXPECT_EQ(list.size(), 2u);

  ASSERT_TRUE(SaveOperatorsConfig(a, {}));
  EXPECT_EQ(ReadFileText(a), CrLf({"[Operators]", "\"Count\"=\"0\""}));
  ASSERT_TRUE(LoadOperatorsConfig(a, list));
  EXPECT_TRUE(list.empty());
  list.resize(1);
  // A missing file is no error: the load succeeds and empties the list.
  ASSERT_TRUE(LoadOperatorsConfig(dir.File("missing.cfg"), list));
  EXPECT_TRUE(list.empty());
}

TEST(OperatorsConfig, DamagedValuesAreRefusedNotHalfRead) {
  TempDir dir;
  const std::string path = dir.File("Operators.cfg");
  ASSERT_TRUE(SaveOperatorsConfig(path, ThreeOperators()));
  const std::string good = ReadFileText(path);
  // 13 is the length of "Operator2"=", so second indexes the first value character; the cases drop
  // the two characters at offset 254, put ZZ at offsets 10 and 11, or cut the file before the
  // Operator2 line.
  const std::size_t second = good.find("\"Operator2\"=\"") + 13;
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"short", good.substr(0, second + 254) + good.substr(second + 256)},
      {"not hex", good.substr(0, second + 10) + "ZZ" + good.substr(second + 12)},
      {"missing", good.substr(0, good.find("\"Operator2\""))},
  };
  for (const auto& c : cases) {
    WriteFileText(path, c.text);
    TOperatorList list;
    const platform::ReadStatus read = LoadOperatorsConfig(path, list);
    EXPECT_FALSE(read) << c.what;
    // The failure text names the damaged entry.
    EXPECT_NE(read.text.find("Operator2"), std::string::npos) << c.what;
    ASSERT_EQ(list.size(), 1u) << c.what;  // the record before it stays
    EXPECT_EQ(OperatorNameText(list[0]), "Иванов И.И.");
  }
}

TEST(OperatorsConfig, TextsAreCutToTheirFieldsAtCharacterBoundaries) {
  TOperatorRecord r;
  SetOperatorName(r, std::string(49, 'a') + "Ж");  // Ж would take bytes 49 and 50
  EXPECT_EQ(OperatorNameText(r), std::string(49, 'a'));
  // The 49 bytes left still get a terminator in the field's last byte.
  EXPECT_EQ(r.OperatorName[49], '\0');
  SetOperatorPassword(r, "секрет");  // 12 bytes
  // Ten bytes remain: five whole two-byte characters.
  EXPECT_EQ(OperatorPasswordText(r), "секре");
}
