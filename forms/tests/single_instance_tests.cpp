#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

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

TEST(SingleInstance, SecondStartAsksTheFirstToRestoreAndEnds) {
  TempDir dir;
  SingleInstance first(QString::fromStdString(dir.Path()));
  ASSERT_TRUE(first.Acquire());
  int restores = 0;
  std::vector<std::pair<int, int>> messages;
  QObject::connect(&first, &SingleInstance::RestoreRequested, [&] { ++restores; });
  QObject::connect(&first, &SingleInstance::MessageReceived,
                   [&](qint32 w, qint32 l) { messages.push_back({w, l}); });

  // The second start runs while the first one's event loop serves the socket.
  bool secondIsFirst = true;
  QTimer::singleShot(0, [&] {
    SingleInstance second(QString::fromStdString(dir.Path()));
    secondIsFirst = second.Acquire();
  });
  ASSERT_TRUE(formstest::WaitFor([&] { return restores == 1; }));
  EXPECT_FALSE(secondIsFirst);

  // The numbers of the window message arrive as one line; garbage is dropped.
  ASSERT_TRUE(SingleInstance::SendLine(first.ServerName(), "junk\n5 -1\n", formstest::kExpectMs));
  ASSERT_TRUE(formstest::WaitFor([&] { return !messages.empty(); }));
  EXPECT_EQ(messages, (std::vector<std::pair<int, int>>{{5, -1}}));
}

TEST(SingleInstance, LockOfAnEndedProcessDoesNotBlockTheNextStart) {
  TempDir dir;
  {
    SingleInstance first(QString::fromStdString(dir.Path()));
    ASSERT_TRUE(first.Acquire());
  }
  SingleInstance again(QString::fromStdString(dir.Path()));
  EXPECT_TRUE(again.Acquire());
}

}  // namespace
