#pragma once
// The world of an import through the built viewer library and NR58 decoder: a program
// folder with the built libraries, a database with the thickness-report table (or every
// shipped kind), the viewer link's two parts and an import session over them.
#include <memory>
#include <string>
#include <vector>

#include "config/Language.h"
#include "import/ImportSession.h"
#include "platform/FileIO.h"
#include "records/Catalog.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TrelvoFolder.h"

namespace link_test {

// The world of an import through the built viewer library into the thickness-report table.
struct TrelvoWorld {
  // shipped: the shipped "Tables.cfg" of every record kind and a database made from it;
  // otherwise the thickness-report kind alone.
  // builtPlugins: the plug-ins besides Morvask.so that the build gives the folder.
  explicit TrelvoWorld(bool shipped = false, const std::vector<std::string>& builtPlugins = {})
      : folder(KL_TEST_DIST_DIR "/", shipped, builtPlugins) {
    SetLanguageDictionary({});
    if (shipped)
      EXPECT_TRUE(records::UpgradeDatabaseSchema(folder.File("Tables.cfg"), t.db));
    else
      t.Exec(kReportTable);
    parts = std::make_unique<LinkParts>(state.Answers, t.db, catalog, folder.Entry(),
                                        recorder.Hooks());
    parts->commands.SetTakingEntry(folder.TakingEntry());
    LoadTablesConfig(folder.File("Tables.cfg"), parts->grid.typesList, catalog);
    link = std::make_unique<imports::ImportSession>(parts->commands, t.db, state,
                                                    recorder.Hooks());
    link->BatchPause = std::chrono::milliseconds(0);
  }
  TrelvoFolder folder;
  TestDatabase t;
  records::FirebirdCatalog catalog{t.db};
  imports::ImportSessionState state;
  Recorder recorder;
  MessageLog messages;
  std::unique_ptr<LinkParts> parts;
  std::unique_ptr<imports::ImportSession> link;

  bool Import(const std::string& name, const std::string& record) {
    platform::WriteFileAtomic(folder.File(name), record);
    return link->ImportRecordFile(folder.File(name), true);
  }
};


}  // namespace link_test
