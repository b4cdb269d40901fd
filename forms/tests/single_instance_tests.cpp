#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "testsupport/TempDir.h"
#include "testsupport/QtApp.h"
#include "forms/SingleInstance.h"

using namespace forms;

namespace {

TEST(SingleInstance, ParsesOnlyTheProtocolLines) {
  struct Case {
    const char* line;
    bool ok;
    InstanceLine::Kind kind;
    int w, l;
  };
  const Case cases[] = {
      {"RESTORE", true, InstanceLine::Restore, 0, 0},
      {"RESTORE\r", true, InstanceLine::Restore, 0, 0},
      {"5 -1", true, InstanceLine::Message, 5, -1},
      {"-2147483648 2147483647", true, InstanceLine::Message, INT32_MIN, INT32_MAX},
      {"2147483648 0", false, InstanceLine::Message, 0, 0},
      {"5", false, InstanceLine::Message, 0, 0},
      {"5  1", false, InstanceLine::Message, 0, 0},
      {"+5 1", false, InstanceLine::Message, 0, 0},
      {"5 1x", false, InstanceLine::Message, 0, 0},
      {"restore", false, InstanceLine::Message, 0, 0},
      {"", false, InstanceLine::Message, 0, 0},
  };
  for (const auto& c : cases) {
    auto parsed = ParseInstanceLine(c.line);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(parsed->kind, c.kind) << c.line;
    EXPECT_EQ(parsed->wParam, c.w);
    EXPECT_EQ(parsed->lParam, c.l);
  }
  EXPECT_FALSE(ParseInstanceLine(std::string(100, '1')).has_value());
}

// A second start of the program, in a thread as if in a process of its own: it asks for
// the instance while the test's thread serves the first one.
struct SecondStart {
  std::atomic<bool> done = false;
  SingleInstance::Start start = SingleInstance::Start::NoAnswer;
  std::thread thread;
  explicit SecondStart(const std::string& folder)
      : thread([this, folder] {
          SingleInstance second(QString::fromStdString(folder));
          start = second.Acquire();
          done = true;
        }) {}
  void Join() { thread.join(); }
};

TEST(SingleInstance, SecondStartAsksTheFirstToRestoreAndEnds) {
  TempDir dir;
  SingleInstance first(QString::fromStdString(dir.Path()));
  ASSERT_EQ(first.Acquire(), SingleInstance::Start::First);
  int restores = 0;
  std::vector<std::pair<int, int>> messages;
  QObject::connect(&first, &SingleInstance::RestoreRequested, [&] { ++restores; });
  QObject::connect(&first, &SingleInstance::MessageReceived,
                   [&](qint32 w, qint32 l) { messages.push_back({w, l}); });

  // The second start is a process of its own while the first one's event loop serves the
  // socket: the first answers that its window came forward.
  SecondStart second(dir.Path());
  const bool answered = formstest::WaitFor([&] { return restores == 1 && second.done; });
  second.Join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(second.start, SingleInstance::Start::HandedOver);

  // The numbers of the window message arrive as one line; garbage is dropped.
  ASSERT_TRUE(SingleInstance::SendLine(first.ServerName(), "junk\n5 -1\n", formstest::kExpectMs));
  ASSERT_TRUE(formstest::WaitFor([&] { return !messages.empty(); }));
  EXPECT_EQ(messages, (std::vector<std::pair<int, int>>{{5, -1}}));
}

// A first instance that is closing takes no request: a start meanwhile waits for its end
// and becomes the instance itself, where it would otherwise have ended with no window.
TEST(SingleInstance, AStartWhileTheFirstClosesWaitsAndTakesItsPlace) {
  TempDir dir;
  auto first = std::make_unique<SingleInstance>(QString::fromStdString(dir.Path()));
  ASSERT_EQ(first->Acquire(), SingleInstance::Start::First);
  int restores = 0;
  QObject::connect(first.get(), &SingleInstance::RestoreRequested, [&] { ++restores; });
  first->StopListening();
  SecondStart second(dir.Path());
  // The first goes on closing a while, serving its events, then ends.
  formstest::WaitFor([&] { return second.done.load(); }, 300);
  const bool waited = !second.done;
  first.reset();
  second.Join();
  EXPECT_TRUE(waited) << "the second start did not wait for the first one's end";
  EXPECT_EQ(second.start, SingleInstance::Start::First);
  EXPECT_EQ(restores, 0);
}

// A first instance busy in its start is still starting, not hanging: a start meanwhile is
// told so, and its request is answered once the first serves its events. One that has
// started and then keeps silent does not answer.
TEST(SingleInstance, AStartBesideAFirstStillStartingIsToldSo) {
  TempDir dir;
  SingleInstance first(QString::fromStdString(dir.Path()));
  ASSERT_EQ(first.Acquire(), SingleInstance::Start::First);
  int restores = 0;
  QObject::connect(&first, &SingleInstance::RestoreRequested, [&] { ++restores; });
  {
    SecondStart second(dir.Path());
    second.Join();  // the first serves nothing meanwhile
    EXPECT_EQ(second.start, SingleInstance::Start::StillStarting);
  }
  EXPECT_TRUE(formstest::WaitFor([&] { return restores == 1; }))
      << "the request was not answered once the first served its events";
  first.Started();
  SecondStart silent(dir.Path());
  silent.Join();
  EXPECT_EQ(silent.start, SingleInstance::Start::NoAnswer);
}

TEST(SingleInstance, LockOfAnEndedProcessDoesNotBlockTheNextStart) {
  TempDir dir;
  {
    SingleInstance first(QString::fromStdString(dir.Path()));
    ASSERT_EQ(first.Acquire(), SingleInstance::Start::First);
  }
  SingleInstance again(QString::fromStdString(dir.Path()));
  EXPECT_EQ(again.Acquire(), SingleInstance::Start::First);
}

}  // namespace
