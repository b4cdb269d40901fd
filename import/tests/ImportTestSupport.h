#pragma once
// What the tests of the import session share: a scripted progress window and the world
// of the link tests with an import session over it.
#include <functional>
#include <memory>
#include <string>

#include "import/ImportSession.h"
#include "testsupport/LinkWorld.h"

namespace link_test {

// A progress window whose Cancel is pressed after a given number of files.
struct ScriptedProgress : imports::ImportProgress {
  bool& goOn;
  int cancelAfter;  // files done before Cancel; negative: never
  std::function<void(int done)> whileWaiting;  // what happens while messages are processed
  int done = 0;
  ScriptedProgress(bool& g, int c, std::function<void(int)> w)
      : goOn(g), cancelAfter(c), whileWaiting(std::move(w)) {}
  void Start(const std::string&, const std::string&, int) override {}
  void ShowFile(const std::string&) override {}
  void ItemDone() override {
    if (++done == cancelAfter) goOn = false;
    if (whileWaiting) whileWaiting(done);
  }
};

// The progress windows of a session: Cancel after cancelAfter files (negative: never).
struct ProgressScript {
  int cancelAfter = -1;
  std::function<void(int done)> whileBatchWaits;

  imports::ImportProgressFactory Factory(bool& goOn) {
    return [this, &goOn]() -> std::unique_ptr<imports::ImportProgress> {
      return std::make_unique<ScriptedProgress>(goOn, cancelAfter, whileBatchWaits);
    };
  }
};

struct ImportStateHolder {
  imports::ImportSessionState importState;
};

// The world of the link tests with an import session whose duplicate answers the savers
// use.
struct ImportWorld : ImportStateHolder, ProgressScript, World {
  imports::ImportSession session;

  ImportWorld()
      : World(&importState.Answers),
        session(link->commands, t.db, importState, recorder.Hooks(),
                Factory(importState.ImportGoOn)) {
    session.BatchPause = std::chrono::milliseconds(0);
  }

  bool Import(const std::string& name, const std::string& bytes) {
    return session.ImportRecordFile(File(name, bytes), true);
  }
};

}  // namespace link_test
