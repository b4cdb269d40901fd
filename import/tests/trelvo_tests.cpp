// An NR58 record file imported through the built viewer library and decoder.
#include <gtest/gtest.h>

#include "config/Language.h"
#include "testsupport/NR58Fixture.h"
#include "records/Catalog.h"
#include "import/ImportSession.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/TrelvoFolder.h"
#include "testsupport/TestDatabase.h"

using namespace link_test;

TEST(ImportTrelvo, ImportedNr58RecordIsStoredWithItsHeaderFields) {
  SetLanguageDictionary({});
  TrelvoFolder folder(KL_TEST_DIST_DIR "/");
  TestDatabase t;
  t.Exec(kReportTable);
  records::FirebirdCatalog catalog(t.db);
  imports::ImportSessionState state;
  Recorder recorder;
  MessageLog messages;
  LinkParts parts(state.Answers, t.db, catalog, folder.Entry(), recorder.Hooks());
  LoadTablesConfig(folder.File("Tables.cfg"), parts.grid.typesList, catalog);
  ASSERT_EQ(parts.grid.typesList.size(), 1u);
  imports::ImportSession link(parts.commands, t.db, state, recorder.Hooks());

  const std::string record = NR58Record();
  platform::WriteFileAtomic(folder.File("100005"), record);
  ASSERT_TRUE(link.ImportRecordFile(folder.File("100005"), true));
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
  auto rows = t.Rows(std::string("SELECT ") + kReportColumns + " FROM REPTH");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0][12] == record) << "DATA holds other bytes than the file";
  rows[0].erase(rows[0].begin() + 12);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "12", "05.03.2021", "09:07",
                                               viewer_test::kKindSixName, "74565", "01.02",
                                               "Иванов", "Труба 1", "A-17", "", "<null>", "0"}));
  EXPECT_TRUE(recorder.question.asked.empty());

  // The same file again is a duplicate; No stores it under the next number.
  recorder.question.answers = {records::daNo};
  ASSERT_TRUE(link.ImportRecordFile(folder.File("100005"), true));
  EXPECT_EQ(recorder.question.asked.size(), 1u);
  EXPECT_EQ(t.Scalar("SELECT MAX(NUMBER) FROM REPTH"), "2");
}
