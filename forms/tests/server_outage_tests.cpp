// The main window on a database of a Firebird server: the greyed backup items say why,
// and when the server is stopped for a while the
// operator reads that the server cannot be reached, and once it is back the next command
// works again without a restart of the program. A server stopped during a run of
// "SaveList.lst" is waited out, or the run ends with its summary, with no box while it
// waits. What another workstation holds keeps no command waiting without end.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QToolButton>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QToolTip>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "config/CfgFile.h"
#include "config/Language.h"
#include "forms/FormViborGlobal.h"
#include "forms/FormMessage.h"
#include "forms/tests/GridGestures.h"
#include "forms/tests/MainWithViewer.h"
#include "gui/FormProgress.h"
#include "gui/QtTranslations.h"
#include "gui/Prompts.h"
#include "import/ImportSession.h"
#include "platform/FileIO.h"
#include "platform/Prompt.h"
#include "records/Database.h"
#include "records/LockWait.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/NR240Fixture.h"
#include "testsupport/NR58Fixture.h"
#include "forms/tests/OtherWorkstation.h"

using namespace forms;
using formstest::StoreNumbers;
using formstest::ClickRecord;
using formstest::StatusPaints;
using formstest::kWaitingText;
using formstest::kHeldText;

TEST(ServerWorkstation, GreyedBackupSaysWhyAndCommandsComeBackAfterAnOutage) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();  // as the program does
  FirebirdServer server;
  ASSERT_TRUE(server.Ok()) << server.Error();
  {
    formstest::MainWithViewer main;
    std::string error;
    ASSERT_TRUE(server.CreateDatabase("Ruvelo.gdb", main.folder.File("Tables.cfg"), &error))
        << error;
    // The workstation's "Database.cfg" names the database on the server.
    ASSERT_TRUE(CfgWriteLines(main.folder.File("Database.cfg"),
                              {"[Database]", link_test::Line("Path", server.Location("Ruvelo.gdb")),
                               link_test::Line("User", server.User()), link_test::Line("Password", server.Password())}));
    main.location.clear();
    ASSERT_TRUE(main.Start(0));
    TFormMain& w = *main.window;
    RecordModel* model = w.DBGrid->Model();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, formstest::kExpectMs));
    // The greyed backup items say why, as a tip over the item and in the status bar while
    // their menu is open.
    {
      const std::string why =
          "Резервное копирование доступно только для базы данных на этом компьютере";
      auto* menu = w.findChild<QMenu*>("NRezerv");
      QAction* item = w.findChild<QAction*>("NBackUp");
      ASSERT_TRUE(menu && item);
      EXPECT_FALSE(item->isEnabled());
      menu->popup(w.mapToGlobal(QPoint(10, 10)));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, formstest::kExpectMs));
      EXPECT_EQ(w.statusBar()->currentMessage().toStdString(), why);
      const QPoint place = menu->actionGeometry(item).center();
      QHelpEvent help(QEvent::ToolTip, place, menu->mapToGlobal(place));
      QApplication::sendEvent(menu, &help);
      EXPECT_EQ(QToolTip::text().toStdString(), why);
      menu->hide();
      EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
    }
    // The global search opened and closed: its connection stays open for the next opening.
    TFormViborGlobal& search = *w.FormViborGlobal;
    auto globalSearch = [&] {
      bool shown = false;
      formstest::WhenOpen(search, [&] {
        shown = search.TypeCheckBoxes.size() > 0;
        search.close();
      }, "the global search window");
      formstest::ChooseMenuItem(w, "NGlobalSearch");
      return shown;
    };
    ASSERT_TRUE(globalSearch());
    ASSERT_TRUE(search.Connection().IsOpen());
    ASSERT_TRUE(formstest::Activate(w));
    server.Stop();
    prompts->boxes.clear();
    QTest::keyClick(&w, Qt::Key_F5);
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].text, "Нет связи с сервером базы данных 127.0.0.1");

    // Back: a record added from a file is stored, and the refresh shows it.
    ASSERT_TRUE(server.Start()) << server.Error();
    const std::string file = main.folder.File("100005");
    ASSERT_TRUE(platform::WriteFileAtomic(file, NR58Record()));
    prompts->fileChoice = gui::FileChoice{file, 1};
    prompts->boxes.clear();
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
    EXPECT_EQ(model->rowCount(), 1);
    // The global search's connection, lost while the window was closed, is opened anew and
    // its table filled again.
    const std::string trace = w.TraceText();
    EXPECT_TRUE(globalSearch());
    EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
    EXPECT_NE(w.TraceText().find("INSERT INTO \"GLOBAL_TABLE\"", trace.size()), std::string::npos);
  }
  formstest::ClearDictionary();
}

// The server stopped in the middle of a run of "SaveList.lst": back before the run's wait
// for it is over (a short outage), it is waited out and every record is stored; away for
// longer (a long outage: longer than the wait, which the test makes short) the run ends
// with its summary, which names the server, and the files not stored stay listed. Either
// way the run is not stopped by a box while it waits (the grid's refresh waits with it),
// no box stands empty, and every file is stored once or still listed.
TEST(ServerWorkstation, AServerStoppedDuringARunIsWaitedOutOrEndsItWithItsSummary) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();  // as the program does
  constexpr int kFiles = 20;
  const struct {
    const char* label;
    bool backWithinWait;
  } cases[] = {{"short outage", true}, {"long outage", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FirebirdServer server;
    ASSERT_TRUE(server.Ok()) << server.Error();
    prompts->boxes.clear();
    formstest::MainWithViewer main(server);
    std::vector<std::string> records;
    CfgLines list;
    for (int i = 0; i < kFiles; ++i) {
      ReportSpec report;
      report.recordNumber = static_cast<std::uint32_t>(100 + i);
      list.push_back(main.folder.File("r" + std::to_string(i)));
      records.push_back(NR58Record(report));
      ASSERT_TRUE(platform::WriteFileAtomic(list.back(), records.back()));
    }
    ASSERT_TRUE(CfgWriteLines(main.folder.File("SaveList.lst"), list));
    bool ended = false, stoppedDuringRun = false, backDuringRun = false;
    std::size_t boxesWhileAway = 0;
    // What the list holds while the operator reads a box.
    CfgLines listedAtBox;
    // The run's summary tells failures: it comes as an error.
    struct Watch {
      platform::MessageHandler routed = platform::SetErrorMessageHandler(nullptr);
      ~Watch() { platform::SetErrorMessageHandler(routed); }
    } watch;
    platform::SetErrorMessageHandler([&](const std::string& text) {
      CfgReadLines(main.folder.File("SaveList.lst"), listedAtBox);
      watch.routed(text);
    });
    main.services.ImportSaveList = [&, run = main.services.ImportSaveList] {
      imports::ImportSession& session = main.Link().Session();
      if (!c.backWithinWait) {
        session.ReconnectWait = std::chrono::seconds(2);
        // No rewrite of the list during the run: only its last one tells the stored files.
        session.SaveListInterval = std::chrono::hours(1);
      }
      // The server goes once a few records are shown and more are stored than the grid
      // shows (its refresh waits for its interval to pass, which it does while the run
      // waits). It is away for two and a half seconds (more than that interval, less than
      // the run's wait of 30 s), or until the run has ended. Once three records are stored
      // the run waits here for the grid's refresh, which its interval puts off, so that
      // however fast or slow the machine the server goes amid the run.
      QTimer poll;
      bool refreshing = false;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        const gui::TFormProgress* progress = gui::ShownProgress();
        RecordModel* model = main.window->DBGrid->Model();
        if (!progress || refreshing || progress->CGauge->value() < 3) return;
        if (model->rowCount() < 3) {
          refreshing = true;
          formstest::WaitFor([&] { return model->rowCount() >= 3; }, 60000);
          refreshing = false;
          return;
        }
        if (progress->CGauge->value() <= model->rowCount()) return;
        poll.stop();
        stoppedDuringRun = true;
        server.Stop();
        if (c.backWithinWait)
          QTimer::singleShot(2500, [&] {
            boxesWhileAway = prompts->boxes.size();
            backDuringRun = !ended && server.Start();
          });
      });
      poll.start(20);
      struct Ended {
        bool& ended;
        ~Ended() { ended = true; }
      } end{ended};
      run();
    };
    ASSERT_TRUE(main.Start(0));
    ASSERT_TRUE(formstest::WaitFor([&] { return ended; }, 120000)) << "the run did not end";
    EXPECT_TRUE(stoppedDuringRun);
    if (c.backWithinWait) {
      EXPECT_TRUE(backDuringRun);
      EXPECT_EQ(boxesWhileAway, 0u) << "a box while the run waited";
    } else {
      ASSERT_TRUE(server.Start()) << server.Error();
    }
    for (const auto& box : prompts->boxes) EXPECT_FALSE(box.text.empty()) << "an empty box";

    CfgLines left;
    ASSERT_TRUE(CfgReadLines(main.folder.File("SaveList.lst"), left));
    if (c.backWithinWait) {
      EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
      EXPECT_TRUE(left.empty()) << left.size() << " files left";
      // The grid, which waited for the run's reconnect, shows every record.
      RecordModel* model = main.window->DBGrid->Model();
      EXPECT_EQ(model->rowCount(), kFiles);
    } else {
      // The run's summary names the server, and its end rewrote the list before it: while
      // the operator reads it the list names no stored file.
      ASSERT_EQ(prompts->boxes.size(), 1u);
      EXPECT_EQ(listedAtBox, left);
      const std::string& summary = prompts->boxes[0].text;
      EXPECT_EQ(summary.rfind("Не все файлы сохранены в базе данных:", 0), 0u) << summary;
      EXPECT_NE(summary.find("Нет связи с сервером базы данных 127.0.0.1"), std::string::npos)
          << summary;
      EXPECT_FALSE(left.empty());
      // The run ended waiting for the server, as the status bar says; once it is back, F5
      // reaches it again and the status bar says so no longer.
      TFormMain& w = *main.window;
      EXPECT_NE(w.StatusText(0).toStdString().find("Нет связи"), std::string::npos)
          << w.StatusText(0).toStdString();
      ASSERT_TRUE(formstest::Activate(w));
      std::string lastBox;
      ASSERT_TRUE(formstest::WaitFor(
          [&] {
            prompts->boxes.clear();
            QTest::keyClick(&w, Qt::Key_F5);
            if (!prompts->boxes.empty()) lastBox = prompts->boxes.back().text;
            return prompts->boxes.empty();
          },
          60000))
          << "the refresh did not reach the server again: " << lastBox;
      EXPECT_EQ(w.StatusText(0).toStdString().find("Нет связи"), std::string::npos)
          << w.StatusText(0).toStdString();
    }
    // Every file stored once or still listed.
    std::vector<std::string> stored;
    {
      records::DatabaseConnection db;
      std::string error;
      ASSERT_TRUE(db.Open(server.Location("Ruvelo.gdb"), server.User(), server.Password(), &error))
          << error;
      QSqlQuery q(db.Db());
      ASSERT_TRUE(q.exec("SELECT DATA FROM REPORT_NR58"));
      while (q.next()) stored.push_back(q.value(0).toByteArray().toStdString());
    }
    for (const std::string& file : left) {
      std::string bytes;
      ASSERT_TRUE(platform::ReadFileBytes(file, bytes)) << file;
      stored.push_back(bytes);
    }
    std::sort(stored.begin(), stored.end());
    std::sort(records.begin(), records.end());
    EXPECT_EQ(stored.size(), records.size());
    EXPECT_TRUE(stored == records) << "a file stored twice, or neither stored nor listed";
  }
  formstest::ClearDictionary();
}

// A workstation of the shared server as each test of several workstations begins: the
// built-in texts (the dictionary cleared, and cleared again at the end), the boxes answered
// by script and routed as the program routes them, a private server, and the main window's
// program folder on a database of that server.
struct BuiltInTexts {
  BuiltInTexts() {
    formstest::ClearDictionary();
    gui::RouteMessagesToPrompts();  // as the program does
  }
  ~BuiltInTexts() { formstest::ClearDictionary(); }
};
struct ServerScene : BuiltInTexts {
  formstest::ScopedPrompts prompts;
  FirebirdServer server;
  formstest::MainWithViewer main{Started(server)};

  static FirebirdServer& Started(FirebirdServer& server) {
    EXPECT_TRUE(server.Ok()) << server.Error();
    return server;
  }

  // The program started on the server, its grid showing the NR58 reports and holding the
  // keys; false when it did not get there.
  bool ShowReports() {
    if (!main.Start(-1)) return false;
    TFormMain& w = *main.window;
    w.CBType->setCurrentIndex(w.CBType->findText("Отчеты толщиномера NR58"));
    w.CBTypeChange();
    if (!formstest::WaitFor([&] { return w.DBGrid->Model()->rowCount() > 0; }) ||
        !formstest::Activate(w))
      return false;
    w.DBGrid->setFocus();
    return true;
  }
};

// NR58 record files of a workstation's program folder, listed in its "SaveList.lst".
struct ListedRecords {
  std::vector<std::string> records;  // their bytes, sorted
  CfgLines list;

  ListedRecords(formstest::MainWithViewer& main, const std::string& name, int firstNumber,
                int count) {
    for (int i = 0; i < count; ++i) {
      ReportSpec report;
      report.recordNumber = static_cast<std::uint32_t>(firstNumber + i);
      list.push_back(main.folder.File(name + std::to_string(i)));
      records.push_back(NR58Record(report));
      EXPECT_TRUE(platform::WriteFileAtomic(list.back(), records.back()));
    }
    EXPECT_TRUE(CfgWriteLines(main.folder.File("SaveList.lst"), list));
    std::sort(records.begin(), records.end());
  }
};

// Starts the program on a database of that many records, whose run of "SaveList.lst" goes;
// false when it did not end within a minute.
bool RunSaveList(formstest::MainWithViewer& main, int rows = 0) {
  bool ended = false;
  main.services.ImportSaveList = [&, run = main.services.ImportSaveList] {
    struct Ended {
      bool& ended;
      ~Ended() { ended = true; }
    } end{ended};
    run();
  };
  return main.Start(rows) && formstest::WaitFor([&] { return ended; }, 60000);
}

// The records of the database's NR58 table, sorted, and their numbers.
std::vector<std::string> StoredRecords(const FirebirdServer& server,
                                       std::vector<int>* numbers = nullptr) {
  std::vector<std::string> rows;
  records::DatabaseConnection db;
  std::string error;
  EXPECT_TRUE(db.Open(server.Location("Ruvelo.gdb"), server.User(), server.Password(), &error))
      << error;
  QSqlQuery q(db.Db());
  EXPECT_TRUE(q.exec("SELECT DATA, NUMBER FROM REPORT_NR58"));
  while (q.next()) {
    rows.push_back(q.value(0).toByteArray().toStdString());
    if (numbers) numbers->push_back(q.value(1).toInt());
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Watches the progress window of a run for a text in the place of the file: whether it is
// shown, how often the window's label is painted while it shows it, and the highest value of
// its gauge meanwhile.
class WaitingWatch : public QObject {
 public:
  explicit WaitingWatch(std::string text) : text_(std::move(text)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      gui::TFormProgress* progress = gui::ShownProgress();
      if (!progress || progress->LabelFrom == label_) return;
      gauge_ = progress->CGauge;
      label_ = progress->LabelFrom;
      label_->installEventFilter(this);
    });
    poll_.start(20);
  }
  bool seen = false;
  int paints = 0;
  int gauge = 0;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == label_ && event->type() == QEvent::Paint &&
        label_->text().toStdString() == text_) {
      seen = true;
      ++paints;
      gauge = std::max(gauge, gauge_->value());
    }
    return false;
  }

 private:
  std::string text_;
  QTimer poll_;
  QLabel* label_ = nullptr;
  QProgressBar* gauge_ = nullptr;
};

// A workstation that stopped answering while it holds the claims of records keeps no other
// workstation waiting without end: a run of "SaveList.lst" waits a few seconds for each
// record's claim, its window saying so and painted meanwhile, then ends with one box that
// names every file and says that another workstation holds its record (no failure: what
// happened, and no more; the status bar, which said it while the run went, says it no
// longer), and the files stay listed, nothing of them stored; the gauge,
// which counts the files done, stays at none. Once the hold has ended, the next start of the program
// stores each of them once.
TEST(ServerWorkstation, ARecordAnotherWorkstationHoldsIsToldAndItsFileStaysListed) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  constexpr int kFiles = 2;
  const ListedRecords files(main, "held", 300, kFiles);
  const CfgLines& list = files.list;
  StoppedWorkstation stopped(server);
  std::string why;
  ASSERT_TRUE(stopped.Holding(why)) << why;
  // While the run waits, its window says what for and is painted.
  const std::string waiting =
      "Ожидание другой рабочей станции: она сохраняет запись с тем же ключом или номером";
  WaitingWatch watch(waiting);
  // What the main window's status bar says of each record meanwhile.
  std::vector<std::string> statuses;
  QTimer statusPoll;
  QObject::connect(&statusPoll, &QTimer::timeout, [&] {
    const std::string text = main.window->StatusText(0).toStdString();
    if (!text.empty() && (statuses.empty() || statuses.back() != text)) statuses.push_back(text);
  });
  statusPoll.start(10);
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunSaveList(main)) << "the run did not end while another workstation held the records";
  statusPoll.stop();
  for (const std::string& status : statuses)
    EXPECT_EQ(status.find("Произошел сбой"), std::string::npos) << status;
  EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                      "Запись удерживает другая рабочая станция: она не завершила её сохранение."),
            statuses.end())
      << "the status bar did not say that another workstation holds the record";
  EXPECT_TRUE(watch.seen) << "the progress window did not say what the run waits for";
  EXPECT_GE(watch.paints, 2) << "the progress window was not painted while the run waited";
  EXPECT_EQ(watch.gauge, 0) << "the gauge counted a file that was not stored";
  // The claims were waited for, not given up at once.
  EXPECT_GE(std::chrono::steady_clock::now() - begun,
            std::chrono::seconds(records::kSaveLockWaitSeconds));
  // Once the run has ended, its summary tells it: the status bar no longer does.
  ASSERT_TRUE(formstest::WaitFor([&] { return !main.window->RunGoing(); }));
  EXPECT_EQ(main.window->StatusText(0).toStdString(), "");
  ASSERT_EQ(prompts->boxes.size(), 1u);
  const std::string& summary = prompts->boxes[0].text;
  EXPECT_EQ(summary.rfind("Не все файлы сохранены в базе данных:", 0), 0u) << summary;
  for (const std::string& file : list) {
    const std::size_t at = summary.find("\n" + file + " - ");
    ASSERT_NE(at, std::string::npos) << file << " is not named: " << summary;
    const std::string line = summary.substr(at + 1, summary.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find("Запись удерживает другая рабочая станция: она не завершила её сохранение."),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find("Произошел сбой"), std::string::npos) << line;
    EXPECT_NE(line.find("(остается в списке до следующего запуска)"), std::string::npos) << line;
  }
  CfgLines left;
  ASSERT_TRUE(CfgReadLines(main.folder.File("SaveList.lst"), left));
  EXPECT_EQ(left, list);
  EXPECT_TRUE(StoredRecords(server).empty());

  // The hold ends; the program started again stores every record once.
  stopped.Release();
  prompts->boxes.clear();
  main.Restart();
  ASSERT_TRUE(RunSaveList(main)) << "the run after the hold did not end";
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
  ASSERT_TRUE(CfgReadLines(main.folder.File("SaveList.lst"), left));
  EXPECT_TRUE(left.empty()) << left.size() << " files left";
  EXPECT_TRUE(StoredRecords(server) == files.records) << "a record not stored, or stored twice";
}

// A workstation that stopped between a record's insert and its commit holds the next number
// of its kind: another workstation's run passes it over and stores its records under later
// numbers, with no box, while the hold lasts; once it has ended, each record is stored once.
TEST(ServerWorkstation, ANumberAnotherWorkstationHoldsIsPassedOver) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  const ListedRecords files(main, "rec", 500, 3);
  StoppedWorkstation stopped(server, "INSERT INTO REPORT_NR58 (NUMBER) VALUES (1)");
  std::string why;
  ASSERT_TRUE(stopped.Holding(why)) << why;

  ASSERT_TRUE(RunSaveList(main)) << "the run did not end";
  EXPECT_TRUE(stopped.StillHolding()) << "the run waited until the hold had ended";
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
  CfgLines left;
  ASSERT_TRUE(CfgReadLines(main.folder.File("SaveList.lst"), left));
  EXPECT_TRUE(left.empty()) << left.size() << " files left";

  stopped.Release();
  std::vector<int> numbers;
  EXPECT_TRUE(StoredRecords(server, &numbers) == files.records)
      << "a record not stored, or stored twice";
  for (int number : numbers) EXPECT_GT(number, 1) << "a record under the number held";
}

namespace {

std::vector<int> StoredNumbers(const FirebirdServer& server) {
  std::vector<int> numbers;
  StoredRecords(server, &numbers);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

}  // namespace

// The grid's rows name the records as they were read. Another workstation deletes the
// newest record and stores another under its freed number, or changes a record, while the
// grid is not refreshed: F8 and "Да" delete the record the operator saw, changed or not,
// and never the record that took its number, which a box names; on the current row and on
// marked rows.
TEST(ServerWorkstation, ADeleteTakesOnlyTheRecordsTheGridShowed) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  records::DatabaseConnection other;
  std::string error;
  ASSERT_TRUE(other.Open(server.Location("Ruvelo.gdb"), server.User(), server.Password(), &error))
      << error;
  auto run = [&](const std::vector<std::string>& statements) {
    QSqlQuery q(other.Db());
    for (const std::string& statement : statements)
      ASSERT_TRUE(q.exec(QString::fromStdString(statement))) << q.lastError().text().toStdString();
  };
  // NUMBER/RECORD of every stored record, in number order.
  auto stored = [&] {
    std::vector<std::string> rows;
    QSqlQuery q(other.Db());
    EXPECT_TRUE(q.exec("SELECT NUMBER, RECORD FROM REPORT_NR58 ORDER BY NUMBER"));
    while (q.next()) rows.push_back(q.value(0).toString().toStdString() + "/" +
                                    q.value(1).toString().toStdString());
    return rows;
  };
  run({"INSERT INTO REPORT_NR58 (NUMBER, RECORD) VALUES (1, 101)",
       "INSERT INTO REPORT_NR58 (NUMBER, RECORD) VALUES (2, 102)",
       "INSERT INTO REPORT_NR58 (NUMBER, RECORD) VALUES (3, 103)",
       "INSERT INTO REPORT_NR58 (NUMBER, RECORD) VALUES (4, 104)"});
  ASSERT_TRUE(main.Start(4));
  TFormMain& w = *main.window;
  ASSERT_TRUE(formstest::Activate(w));
  const std::string reused =
      "Записи под этими номерами изменились после того, как таблица их показала, и не удалены:";

  // The current row, the newest record: its number taken by another record meanwhile.
  ClickRecord(w, 4, Qt::NoModifier);
  run({"DELETE FROM REPORT_NR58 WHERE NUMBER = 4",
       "INSERT INTO REPORT_NR58 (NUMBER, RECORD) VALUES (4, 204)"});
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(stored(), (std::vector<std::string>{"1/101", "2/102", "3/103", "4/204"}));
  ASSERT_EQ(prompts->boxes.size(), 1u);
  EXPECT_EQ(prompts->boxes[0].text.rfind(reused, 0), 0u) << prompts->boxes[0].text;
  EXPECT_NE(prompts->boxes[0].text.find("4"), std::string::npos);

  // Marked rows: one record changed meanwhile, the other's number taken again.
  QTest::keyClick(&w, Qt::Key_F5);
  prompts->boxes.clear();
  ClickRecord(w, 3, Qt::ControlModifier);
  ClickRecord(w, 4, Qt::ControlModifier);
  ASSERT_EQ(w.DBGrid->MarkedCount(), 2);
  run({"UPDATE REPORT_NR58 SET OPERNOTE = 'ws2' WHERE NUMBER = 3",
       "DELETE FROM REPORT_NR58 WHERE NUMBER = 4",
       "INSERT INTO REPORT_NR58 (NUMBER, RECORD) VALUES (4, 304)"});
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(stored(), (std::vector<std::string>{"1/101", "2/102", "4/304"}));
  ASSERT_EQ(prompts->boxes.size(), 1u);
  EXPECT_EQ(prompts->boxes[0].text.rfind(reused, 0), 0u) << prompts->boxes[0].text;

  // Every row marked (Ctrl+A), more rows than the grid holds: meanwhile another workstation
  // stores a record that sorts first, deletes a record marked on a page the grid does not
  // hold, and stores another under its number. F8 deletes the records marked and no other;
  // the box names the two that stay.
  run({"EXECUTE BLOCK AS DECLARE N INTEGER = 100; BEGIN WHILE (N < 700) DO BEGIN "
       "INSERT INTO REPORT_NR58 (NUMBER, RECORD) VALUES (:N, :N); N = N + 1; END END"});
  QTest::keyClick(&w, Qt::Key_F5);
  prompts->boxes.clear();
  QTest::keyClick(w.DBGrid, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(w.DBGrid->MarkedCount(), 603);
  ASSERT_LT(w.DBGrid->Model()->HeldRows(), 603);
  run({"INSERT INTO REPORT_NR58 (NUMBER, RECORD) VALUES (10000, 110)",
       "DELETE FROM REPORT_NR58 WHERE NUMBER = 4",
       "INSERT INTO REPORT_NR58 (NUMBER, RECORD) VALUES (4, 404)"});
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(stored(), (std::vector<std::string>{"4/404", "10000/110"}));
  ASSERT_EQ(prompts->boxes.size(), 1u);
  const std::string& box = prompts->boxes[0].text;
  EXPECT_EQ(box.rfind(reused + "\n4\n", 0), 0u) << box;
  EXPECT_NE(box.find("не удалены:\n10000"), std::string::npos) << box;
}

// Records another workstation holds (its save of one of them not committed) are not
// deleted without end or word: F8 and "Да" wait the few seconds a save waits, the status
// bar saying so and painted meanwhile, then a box says that another workstation holds the
// record, and every record of the command stays, the marked ones as the current one. Once
// the hold has ended, the same command deletes them.
TEST(ServerWorkstation, DeletingARecordAnotherWorkstationHoldsIsToldAndDoneOnceItIsFree) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  StoreNumbers(server, {1, 2, 3, 4});
  ASSERT_TRUE(main.Start(4));
  TFormMain& w = *main.window;
  ASSERT_TRUE(formstest::Activate(w));
  StoppedWorkstation stopped(server, "UPDATE REPORT_NR58 SET OPERNOTE = 'ws2' WHERE NUMBER = 2");
  std::string why;
  ASSERT_TRUE(stopped.Holding(why)) << why;
  struct Case {
    const char* what;
    std::vector<qint64> marked;  // none: the current record
  } cases[] = {{"the marked records", {1, 2}}, {"the current record", {}}};
  for (const Case& c : cases) {
    if (c.marked.empty()) ClickRecord(w, 2, Qt::NoModifier);
    for (qint64 number : c.marked) ClickRecord(w, number, Qt::ControlModifier);
    ASSERT_EQ(w.DBGrid->MarkedCount(), static_cast<int>(c.marked.size())) << c.what;
    StatusPaints watch(w, kWaitingText);
    prompts->boxes.clear();
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_TRUE(stopped.StillHolding()) << c.what << ": the delete waited for the hold to end";
    ASSERT_EQ(prompts->boxes.size(), 1u) << c.what;
    // It names the record held and tells that none of the records was deleted.
    EXPECT_EQ(prompts->boxes[0].text,
              std::string(kHeldText) +
                  "\nНи одна запись не удалена. Удалите записи снова, когда другая рабочая "
                  "станция завершит сохранение записи под этим номером:\n2")
        << c.what;
    EXPECT_GE(watch.paints, 2) << c.what << ": the wait was not told, or not painted";
    EXPECT_NE(w.StatusText(0).toStdString(), kWaitingText) << c.what;
    EXPECT_EQ(StoredNumbers(server), (std::vector<int>{1, 2, 3, 4})) << c.what;
  }

  // The hold ends: the same command deletes the current record, then the marked ones.
  stopped.Release();
  prompts->boxes.clear();
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(StoredNumbers(server), (std::vector<int>{1, 3, 4}));
  ClickRecord(w, 1, Qt::ControlModifier);
  ClickRecord(w, 3, Qt::ControlModifier);
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
  EXPECT_EQ(StoredNumbers(server), std::vector<int>{4});
  EXPECT_EQ(w.DBGrid->Model()->rowCount(), 1);
}

// A record another workstation committed late, under a number below the highest (a number
// it held while later ones were stored), is shown by the grid once the start-up import has
// ended, without F5, although that import stored nothing.
TEST(ServerWorkstation, ARecordCommittedLateBelowTheHighestIsShownAfterTheStartUpImport) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  records::DatabaseConnection other;
  std::string error;
  ASSERT_TRUE(other.Open(server.Location("Ruvelo.gdb"), server.User(), server.Password(), &error))
      << error;
  ASSERT_TRUE(other.Begin());
  {
    QSqlQuery hold(other.Db());
    ASSERT_TRUE(hold.exec("INSERT INTO REPORT_NR58 (NUMBER) VALUES (1)"));
  }
  StoreNumbers(server, {2, 3});
  // The other workstation commits while this one's import of "SaveList.lst" (empty) goes.
  bool ended = false;
  main.services.ImportSaveList = [&, run = main.services.ImportSaveList] {
    run();
    EXPECT_TRUE(other.Commit());
    ended = true;
  };
  ASSERT_TRUE(main.Start(2));
  ASSERT_TRUE(formstest::WaitFor([&] { return ended; })) << "the start-up import did not end";
  RecordModel* model = main.window->DBGrid->Model();
  EXPECT_EQ(model->rowCount(), 3) << "the record committed late is not shown";
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
}

// The start-up run moves the grid to the record it stored, not to one another workstation
// stored meanwhile under a higher number, which the grid shows all the same.
TEST(ServerWorkstation, TheStartUpRunMovesTheGridToItsOwnRecordOnly) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  StoreNumbers(server, {1, 2});
  const ListedRecords files(main, "own", 300, 1);
  main.services.ImportSaveList = [&, run = main.services.ImportSaveList] {
    run();
    StoreNumbers(server, {50});
  };
  ASSERT_TRUE(RunSaveList(main, 4)) << "the run did not end";
  std::vector<int> numbers;
  EXPECT_EQ(StoredRecords(server, &numbers).size(), 4u);
  std::erase_if(numbers, [](int number) { return number == 1 || number == 2 || number == 50; });
  ASSERT_EQ(numbers.size(), 1u);
  forms::RecordGridView* grid = main.window->DBGrid;
  EXPECT_EQ(grid->Model()->NumberAt(grid->CurrentRow()), numbers[0]);
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
}

// A site whose operators log in as users other than the database's owner: the owner's
// upgrade has granted every login what the grid's look at other workstations' changes reads
// and what a save claims and steps, so the grid of an operator's login shows a record
// another workstation committed late once the start-up import has ended, the import stores
// the login's own record, and the trace says nothing of the mark. A login the mark is closed
// to is told on the trace page, and its grid is queried again all the same.
TEST(ServerWorkstation, ANonOwnerLoginsGridSeesAnotherWorkstationsChangeAfterTheOwnersUpgrade) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  {
    // What the site grants its operators' login of the records (see the README): the record
    // tables and the union table, not what the upgrade grants every login.
    records::DatabaseConnection owner;
    std::string error;
    ASSERT_TRUE(owner.Open(server.Location("Ruvelo.gdb"), server.User(), server.Password(),
                           &error))
        << error;
    QSqlQuery q(owner.Db());
    q.prepare("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
              "RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL AND RDB$RELATION_NAME <> ?");
    q.addBindValue(QString(records::kRecordClaimsTable));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    std::vector<QString> tables;
    while (q.next()) tables.push_back(q.value(0).toString());
    for (const QString& table : tables)
      ASSERT_TRUE(q.exec("GRANT SELECT, INSERT, UPDATE, DELETE ON " + table + " TO " +
                         QString::fromStdString(server.OperatorUser())))
          << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec("GRANT USAGE ON SEQUENCE GEN_PK_GLOBALTABLE TO " +
                       QString::fromStdString(server.OperatorUser())))
        << q.lastError().text().toStdString();
  }
  ASSERT_TRUE(CfgWriteLines(main.folder.File("Database.cfg"),
                            {"[Database]", link_test::Line("Path", server.Location("Ruvelo.gdb")),
                             link_test::Line("User", server.OperatorUser()),
                             link_test::Line("Password", server.OperatorPassword())}));
  const struct {
    const char* what;
    const char* ownersChange;  // what the owner changed after the upgrade
    bool stores;               // the start-up import stores a record of the login's
    bool traced;               // the trace says that the mark cannot be read
  } cases[] = {{"the owner's upgrade", nullptr, false, false},
               {"a record the login stores meanwhile", nullptr, true, false},
               {"the mark closed to the login",
                "REVOKE USAGE ON SEQUENCE RECORD_CHANGES FROM PUBLIC", false, true}};
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    records::DatabaseConnection other;
    std::string error;
    ASSERT_TRUE(
        other.Open(server.Location("Ruvelo.gdb"), server.User(), server.Password(), &error))
        << error;
    if (c.ownersChange) {
      QSqlQuery change(other.Db());
      ASSERT_TRUE(change.exec(c.ownersChange)) << change.lastError().text().toStdString();
    }
    // Another workstation holds a record under a number below the ones it then stores.
    ASSERT_TRUE(other.Begin());
    {
      QSqlQuery hold(other.Db());
      hold.prepare("INSERT INTO REPORT_NR58 (NUMBER) VALUES (?)");
      hold.addBindValue(++number);
      ASSERT_TRUE(hold.exec()) << hold.lastError().text().toStdString();
    }
    StoreNumbers(server, {number + 1, number + 2});
    number += 2;
    // It commits while this workstation's import of "SaveList.lst" goes.
    CfgLines list;
    if (c.stores) {
      list.push_back(main.folder.File("stored"));
      ASSERT_TRUE(platform::WriteFileAtomic(list.back(), NR58Record()));
      ++number;
    }
    ASSERT_TRUE(CfgWriteLines(main.folder.File("SaveList.lst"), list));
    main.Restart();
    bool ended = false;
    main.services.ImportSaveList = [&, run = main.services.ImportSaveList] {
      run();
      EXPECT_TRUE(other.Commit());
      ended = true;
    };
    main.location.clear();  // the database and the login "Database.cfg" names
    ASSERT_TRUE(main.Start(-1));
    TFormMain& w = *main.window;
    w.CBType->setCurrentIndex(w.CBType->findText("Отчеты толщиномера NR58"));
    w.CBTypeChange();
    ASSERT_TRUE(formstest::WaitFor([&] { return ended; })) << "the start-up import did not end";
    RecordModel* model = w.DBGrid->Model();
    ASSERT_TRUE(formstest::WaitFor([&] { return model->rowCount() == number; }))
        << "the record committed late is not shown: "
        << model->rowCount() << " rows of " << number;
    CfgLines left;
    ASSERT_TRUE(CfgReadLines(main.folder.File("SaveList.lst"), left));
    EXPECT_TRUE(left.empty()) << "the login's record was not stored";
    const std::string trace = w.TraceText();
    EXPECT_EQ(trace.find("Cannot read the mark of record changes") != std::string::npos,
              c.traced)
        << trace;
    EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
  }
}

// No other statement of the program waits without bound for a record another workstation
// holds (its save of the record not committed): with the hold standing, each returns and
// does its work, or the installer's upgrade of the record's table (a column and an index
// more) stops after its wait and says why; once the hold and the workstation have ended, the
// upgrade is made.
TEST(ServerWorkstation, NoOtherStatementWaitsForARecordAnotherWorkstationHolds) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  // The installer's upgrade of this database (of an earlier build, without the index of the
  // record numbers) to a record kind with one field more.
  {
    records::DatabaseConnection db;
    std::string error;
    ASSERT_TRUE(db.Open(server.Location("Ruvelo.gdb"), server.User(), server.Password(), &error))
        << error;
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.exec("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$RELATION_NAME = "
                       "'REPORT_NR58' AND RDB$INDEX_NAME STARTING WITH 'NUMDESC'") &&
                q.next());
    const QString index = q.value(0).toString();
    q.finish();
    ASSERT_TRUE(q.exec("DROP INDEX " + index)) << q.lastError().text().toStdString();
  }
  StoreNumbers(server, {1, 2});
  ASSERT_TRUE(main.Start(2));
  TFormMain& w = *main.window;
  ASSERT_TRUE(formstest::Activate(w));
  RecordModel* model = w.DBGrid->Model();
  std::string tables;
  ASSERT_TRUE(platform::ReadFileBytes(main.folder.File("Tables.cfg"), tables));
  const std::size_t kind = tables.find("\"TableName\"=\"REPORT_NR58\"");
  const std::size_t count = tables.find("\"FieldsCount\"=\"14\"", kind);
  ASSERT_NE(count, std::string::npos);
  tables.replace(count, 18, "\"FieldsCount\"=\"15\"");
  tables += "\r\n[Tables\\Table12\\Field15]\r\n\"FieldName\"=\"EXTRA1\"\r\n"
            "\"Title\"=\"Extra\"\r\n\"TypeField\"=\"322\"\r\n";
  const std::string upgraded = main.folder.File("Upgraded.cfg");
  ASSERT_TRUE(platform::WriteFileAtomic(upgraded, tables));

  StoppedWorkstation stopped(server, "UPDATE REPORT_NR58 SET OPERNOTE = 'ws2' WHERE NUMBER = 1");
  std::string why;
  ASSERT_TRUE(stopped.Holding(why)) << why;
  const auto upgrade = [&] {
    return records::UpgradeDatabaseSchema(upgraded, server.Location("Ruvelo.gdb"), server.User(),
                                          server.Password());
  };
  records::SetUpgradeLockWaitSeconds(1);
  struct Restore {
    ~Restore() { records::SetUpgradeLockWaitSeconds(20); }
  } restore;
  struct Row {
    const char* what;
    std::function<bool()> run;  // true when it did its work
    bool done;                  // its work is done while the hold stands
    std::vector<const char*> box;  // what its box says; none
  } rows[] = {
      {"the grid's query (F5)",
       [&] {
         QTest::keyClick(&w, Qt::Key_F5);
         return model->rowCount() == 2;
       },
       true, {}},
      {"the global search's table and its refill",
       [&] {
         int listed = -1;
         TFormViborGlobal& search = *w.FormViborGlobal;
         formstest::WhenOpen(search, [&] {
           for (QCheckBox* box : search.TypeCheckBoxes)
             box->setChecked(box->text().contains("NR58"));
           QTest::mouseClick(search.ToolButtonVGUpdate, Qt::LeftButton);
           listed = search.DBGrid_ViborGlobal->Model()->rowCount();
           search.close();
         }, "the global search window");
         formstest::ChooseMenuItem(w, "NGlobalSearch");
         return listed == 2;
       },
       true, {}},
      // The workstation's grid holds its table until its program ends: the advice is that
      // of a global search holding the union table.
      {"the schema upgrade at a start", upgrade, false,
       {"остановлено: таблицы REPORT_NR58",
        "Закройте программу KorvanLodex на других рабочих станциях и повторите установку."}},
  };
  for (const Row& row : rows) {
    prompts->boxes.clear();
    EXPECT_EQ(row.run(), row.done) << row.what;
    EXPECT_TRUE(stopped.StillHolding()) << row.what << ": waited for the hold to end";
    if (row.box.empty()) {
      EXPECT_TRUE(prompts->boxes.empty()) << row.what << ": " << prompts->boxes.front().text;
    } else {
      ASSERT_EQ(prompts->boxes.size(), 1u) << row.what;
      for (const char* said : row.box)
        EXPECT_NE(prompts->boxes[0].text.find(said), std::string::npos) << prompts->boxes[0].text;
    }
  }
  stopped.Release();
  // The workstation's global search holds its union table for its next opening until the
  // program ends, as the upgrade's box says: the installer runs once it has ended.
  w.close();
  EXPECT_FALSE(w.FormViborGlobal->Connection().IsOpen());
  prompts->boxes.clear();
  EXPECT_TRUE(upgrade());
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
}

// A record stored before is met again with other bytes, and the operator answers that it be
// replaced; another workstation deletes the stored record, and its change holds the row
// while the replacement waits for it, then is committed: the record is stored as a new one,
// as the trace says in the dictionary's words, with no box and its file off the list.
TEST(ServerWorkstation, AStoredRecordDeletedWhileItsReplacementWaitsIsStoredAsNew) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  ReportSpec report;
  report.recordNumber = 700;
  const std::string first = NR58Record(report);
  report.mean = 5.25f;  // no header field: the same record, other bytes
  const std::string second = NR58Record(report);
  const std::string file = main.folder.File("again");
  ASSERT_TRUE(platform::WriteFileAtomic(file, first));
  ASSERT_TRUE(CfgWriteLines(main.folder.File("SaveList.lst"), {file}));
  ASSERT_TRUE(RunSaveList(main)) << "the first run did not end";
  ASSERT_EQ(StoredRecords(server), std::vector<std::string>{first});

  StoppedWorkstation deleting(server, "DELETE FROM REPORT_NR58");
  std::string why;
  ASSERT_TRUE(deleting.Holding(why)) << why;
  ASSERT_TRUE(platform::WriteFileAtomic(file, second));
  ASSERT_TRUE(CfgWriteLines(main.folder.File("SaveList.lst"), {file}));
  main.Restart();
  // Committed while the replacement waits for the row (in slices of a second, five at most),
  // once the main window says that it waits.
  QTimer waited;
  QObject::connect(&waited, &QTimer::timeout, [&] {
    if (main.window->StatusText(0).toStdString() != kWaitingText) return;
    waited.stop();
    deleting.CommitIn(std::chrono::milliseconds(0));
  });
  main.services.ImportSaveList = [&, run = main.services.ImportSaveList] {
    formstest::WhenOpen(*main.window->FormMessage, [&] {
      main.window->FormMessage->findChild<QPushButton*>("ButtonYes")->click();
      waited.start(10);
    }, "the duplicate question");
    run();
  };
  ASSERT_TRUE(RunSaveList(main, 1)) << "the run did not end";
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
  const std::string trace = main.window->TraceText();
  EXPECT_NE(trace.find("Ожидание другой рабочей станции"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Заменяемая запись удалена, запись сохраняется как новая"),
            std::string::npos)
      << trace;
  CfgLines left;
  ASSERT_TRUE(CfgReadLines(main.folder.File("SaveList.lst"), left));
  EXPECT_TRUE(left.empty()) << left.size() << " files left";
  EXPECT_EQ(StoredRecords(server), std::vector<std::string>{second});
}

// Of the files of a run on a server only one whose record can never be stored leaves the
// list: an NR240 protocol whose date is no date is named by its column's title and goes,
// while an NR58 report whose record another workstation holds stays for a later run.
TEST(ServerWorkstation, OnlyAFileThatCanNeverBeStoredLeavesTheList) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();  // as the program does
  FirebirdServer server;
  ASSERT_TRUE(server.Ok()) << server.Error();
  formstest::MainWithViewer main(server, {"Pexlor.so"});
  NR240Fields header = NR240HeaderFields();
  SetNR240Field(header, "date", "45.13.2024");
  NR240RecordSpec spec;
  spec.description = NR240ProtocolText(header);
  const struct {
    std::string file;
    std::string bytes;
    const char* why;
    bool kept;
  } cases[] = {
      {main.folder.File("held"), NR58Record(),
       "Запись удерживает другая рабочая станция: она не завершила её сохранение.", true},
      {main.folder.File("10312_045"), BuildNR240Record(spec),
       "Произошел сбой при сохранении документа в базу данных. Значение не подходит своему "
       "столбцу в базе данных: это не дата, время или число, которое он хранит - Дата",
       false},
  };
  CfgLines list;
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::WriteFileAtomic(c.file, c.bytes));
    list.push_back(c.file);
  }
  ASSERT_TRUE(CfgWriteLines(main.folder.File("SaveList.lst"), list));
  StoppedWorkstation stopped(server);  // holds the claim of every record
  std::string why;
  ASSERT_TRUE(stopped.Holding(why)) << why;
  ASSERT_TRUE(RunSaveList(main)) << "the run did not end";
  ASSERT_EQ(prompts->boxes.size(), 1u);
  const std::string& summary = prompts->boxes[0].text;
  CfgLines left;
  ASSERT_TRUE(CfgReadLines(main.folder.File("SaveList.lst"), left));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::size_t at = summary.find("\n" + c.file + " - ");
    ASSERT_NE(at, std::string::npos) << summary;
    EXPECT_EQ(summary.substr(at + 1, summary.find('\n', at + 1) - at - 1),
              c.file + " - " + c.why +
                  (c.kept ? " (остается в списке до следующего запуска)" : ""));
    EXPECT_EQ(std::count(left.begin(), left.end(), c.file), c.kept ? 1 : 0);
  }
  formstest::ClearDictionary();
}

// Another workstation that deletes a record and commits one it held while a run of
// "SaveList.lst" goes (one that stores nothing: its record is held as well), after the
// grid's last query, leaves the records' count and highest number as they were: the grid
// shows both changes at the run's end all the same, without F5.
TEST(ServerWorkstation, ChangesAnotherWorkstationCommitsDuringARunAreShownAtItsEnd) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();  // as the program does
  FirebirdServer server;
  ASSERT_TRUE(server.Ok()) << server.Error();
  formstest::MainWithViewer main(server);
  StoreNumbers(server, {1, 2, 4, 5});
  const ListedRecords files(main, "held", 700, 1);
  StoppedWorkstation claims(server);  // the run's record waits, then stays listed
  StoppedWorkstation late(server, "INSERT INTO REPORT_NR58 (NUMBER) VALUES (3)");
  std::string why;
  ASSERT_TRUE(claims.Holding(why)) << why;
  ASSERT_TRUE(late.Holding(why)) << why;
  // While the run's box says that its record is held: after the grid's last query of the
  // run, before the run ends.
  bool changed = false;
  prompts->onBox = [&](const formstest::FakePrompts::Box&) {
    if (changed) return;
    changed = true;
    records::DatabaseConnection db;
    std::string error;
    ASSERT_TRUE(db.Open(server.Location("Ruvelo.gdb"), server.User(), server.Password(), &error))
        << error;
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.exec("DELETE FROM REPORT_NR58 WHERE NUMBER = 2"))
        << q.lastError().text().toStdString();
    late.CommitIn(std::chrono::milliseconds(0));
    late.Release();  // once it has committed
  };
  ASSERT_TRUE(RunSaveList(main, 4)) << "the run did not end";
  ASSERT_TRUE(changed) << "the run's box did not come";
  RecordModel* model = main.window->DBGrid->Model();
  std::vector<qint64> shown;
  for (int row = 0; row < model->rowCount(); ++row) shown.push_back(model->NumberAt(row));
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<qint64>{1, 3, 4, 5}));
  formstest::ClearDictionary();
}

namespace {

// That many NR58 records under the numbers 1.., their bytes "record <number>", stored by
// another workstation in one transaction.
void StoreRows(const FirebirdServer& server, int count) {
  records::DatabaseConnection db;
  std::string error;
  ASSERT_TRUE(db.Open(server.Location("Ruvelo.gdb"), server.User(), server.Password(), &error))
      << error;
  ASSERT_TRUE(db.Begin());
  QSqlQuery q(db.Db());
  ASSERT_TRUE(q.prepare("EXECUTE BLOCK (LAST INTEGER = ?) AS DECLARE N INTEGER = 1; BEGIN "
                        "WHILE (N <= LAST) DO BEGIN INSERT INTO REPORT_NR58 (NUMBER, RECORD, "
                        "DATA) VALUES (:N, :N, 'record ' || :N); N = N + 1; END END"))
      << q.lastError().text().toStdString();
  q.addBindValue(count);
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  q.finish();
  ASSERT_TRUE(db.Commit());
}

// A statement another workstation runs and commits.
void RunOnOther(const FirebirdServer& server, const QString& sql) {
  records::DatabaseConnection db;
  std::string error;
  ASSERT_TRUE(db.Open(server.Location("Ruvelo.gdb"), server.User(), server.Password(), &error))
      << error;
  QSqlQuery q(db.Db());
  ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
}

}  // namespace

// The server killed and started again under a workstation that shows more rows than its grid
// holds: each command of the grid reaches the server again without F5, as the README says.
// The view, whose connection died with the server, is read again on the record it stood on:
// Ctrl+End goes to the last record and F8 deletes it; PageDown goes on to the end; a row
// scrolled to is no blank row; Ctrl+S saves the current record; marks, which named places
// of the view that died, go, and the operator reads so, nothing deleted by them; the global
// search window, open at the restart, is filled again at its next opening.
TEST(ServerWorkstation, TheGridGoesOnAfterItsServerRestarts) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  constexpr int kRows = 600;
  ASSERT_GT(kRows, 2 * RecordModel::kPageRows);
  StoreRows(server, kRows);
  ASSERT_TRUE(scene.ShowReports());
  TFormMain& w = *main.window;
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  auto restart = [&] {
    server.Stop();
    ASSERT_TRUE(server.Start()) << server.Error();
  };
  auto noBox = [&](const char* what) {
    EXPECT_TRUE(prompts->boxes.empty()) << what << ": " << prompts->boxes.front().text;
    prompts->boxes.clear();
  };
  const int column = model->ColumnOf("NUMBER");
  ASSERT_GE(column, 0);

  // Ctrl+End, then F8 and "Да": the last record goes.
  restart();
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(model->rowCount(), kRows);
  ASSERT_EQ(grid->CurrentRow(), kRows - 1);
  const qint64 last = model->NumberAt(kRows - 1);
  EXPECT_TRUE(last == 1 || last == kRows) << last;
  QTest::keyClick(&w, Qt::Key_F8);
  noBox("F8");
  std::vector<int> left = StoredNumbers(server);
  EXPECT_EQ(int(left.size()), kRows - 1);
  EXPECT_EQ(std::find(left.begin(), left.end(), int(last)), left.end()) << "not deleted";

  // PageDown from the first row goes on to the end.
  QTest::keyClick(grid, Qt::Key_F5);
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  restart();
  ASSERT_TRUE(formstest::WaitFor([&] {
    QTest::keyClick(grid, Qt::Key_PageDown);
    return grid->CurrentRow() == kRows - 2;
  })) << "PageDown stopped at row " << grid->CurrentRow();
  noBox("PageDown");

  // A row scrolled to, which no page held, is shown.
  QTest::keyClick(grid, Qt::Key_F5);
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  restart();
  const int middle = kRows / 2;
  grid->scrollTo(model->index(middle, column), QAbstractItemView::PositionAtTop);
  EXPECT_TRUE(formstest::WaitFor([&] {
    QApplication::processEvents();
    const int top = grid->rowAt(0);
    return top >= 0 && model->data(model->index(top, column)).toLongLong() != 0;
  })) << "blank rows";
  noBox("scrolling");

  // Ctrl+S saves the current record.
  restart();
  const qint64 current = model->NumberAt(grid->CurrentRow());
  prompts->fileChoice = gui::FileChoice{main.folder.File("saved.bin"), 1};
  QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
  noBox("Ctrl+S");
  std::string saved;
  EXPECT_TRUE(platform::ReadFileBytes(main.folder.File("saved.bin"), saved));
  EXPECT_EQ(saved, "record " + std::to_string(current));

  // Every row marked: the marks go, as the operator reads, and F8 deletes nothing by them;
  // marked again, the rows go.
  QTest::keyClick(grid, Qt::Key_F5);
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(grid->MarkedCount(), kRows - 1);
  restart();
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_EQ(prompts->boxes.size(), 1u);
  EXPECT_EQ(prompts->boxes[0].text,
            "Связь с сервером базы данных прерывалась: таблица прочитана заново, а выделение "
            "строк снято. Выделите записи снова.");
  prompts->boxes.clear();
  EXPECT_EQ(grid->MarkedCount(), 0);
  EXPECT_EQ(int(StoredNumbers(server).size()), kRows - 1);
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&w, Qt::Key_F8);
  noBox("F8 on the marks");
  EXPECT_TRUE(StoredNumbers(server).empty());

  // The global search window, open at the restart, shows the records at its next opening.
  StoreRows(server, 3);
  TFormViborGlobal& search = *w.FormViborGlobal;
  int listed = -1;
  formstest::WhenOpen(search, [&] {
    for (QCheckBox* box : search.TypeCheckBoxes) box->setChecked(box->text().contains("NR58"));
    QTest::mouseClick(search.ToolButtonVGUpdate, Qt::LeftButton);
    listed = search.DBGrid_ViborGlobal->Model()->rowCount();
    restart();
    search.close();
  }, "the global search window");
  formstest::ChooseMenuItem(w, "NGlobalSearch");
  ASSERT_EQ(listed, 3);
  listed = -1;
  formstest::WhenOpen(search, [&] {
    listed = search.DBGrid_ViborGlobal->Model()->rowCount();
    search.close();
  }, "the global search window");
  formstest::ChooseMenuItem(w, "NGlobalSearch");
  EXPECT_EQ(listed, 3);
  noBox("the global search");
}

// A search on a workstation whose server restarts while its grid stands idle: the grid,
// whose view died with the server, reads itself again once the idle time has run out, on
// the search it showed, with what another workstation changed meanwhile, the current record
// on its line and a column's dragged width. Ctrl+T then exports the records found alone,
// and Ctrl+A, F8 and "Да" delete them alone.
TEST(ServerWorkstation, AnIdleGridKeepsItsSearchOverItsServerRestart) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  constexpr int kRows = 60;
  StoreRows(server, kRows);
  ASSERT_TRUE(scene.ShowReports());
  TFormMain& w = *main.window;
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  formstest::SearchBetween(w, "Номер", "11", "40");
  ASSERT_EQ(model->rowCount(), 30);
  const QString selection = w.StatusText(2);
  w.GridIdleMs = 300;
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < 3; ++i) QTest::keyClick(grid, Qt::Key_Down);
  QHeaderView* header = grid->horizontalHeader();
  const int column = model->ColumnOf("OBJECT");
  const int width = header->sectionSize(column);
  formstest::DragColumnBorder(header, column, 29);
  ASSERT_EQ(header->sectionSize(column), width + 29);
  const qint64 current = model->NumberAt(grid->CurrentRow());
  const int line = grid->CurrentFromTop();
  ASSERT_EQ(line, 3);
  // The record of the last row goes: the rows above it stay where they are.
  const qint64 gone = model->NumberAt(model->rowCount() - 1);
  ASSERT_TRUE(gone == 11 || gone == 40) << gone;
  server.Stop();
  ASSERT_TRUE(server.Start()) << server.Error();
  // Another workstation deletes a record found.
  RunOnOther(server, "DELETE FROM REPORT_NR58 WHERE NUMBER = " + QString::number(gone));
  ASSERT_TRUE(formstest::WaitFor([&] { return model->rowCount() != 30; }));
  EXPECT_EQ(model->rowCount(), 29) << "the search went";
  EXPECT_EQ(w.StatusText(2), selection);
  EXPECT_EQ(model->NumberAt(grid->CurrentRow()), current);
  EXPECT_EQ(grid->CurrentFromTop(), line);
  EXPECT_EQ(header->sectionSize(column), width + 29);
  w.GridIdleMs = TFormMain::kGridIdleMs;

  std::vector<qint64> found;
  for (qint64 n = 11; n <= 40; ++n)
    if (n != gone) found.push_back(n);
  prompts->fileChoice = gui::FileChoice{main.folder.File("found.txt"), 2};
  ASSERT_TRUE(formstest::Activate(w));
  QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
  std::string exported;
  EXPECT_TRUE(platform::ReadFileBytes(main.folder.File("found.txt"), exported));
  std::vector<qint64> numbers = formstest::ExportedNumbers(exported);
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, found);
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(grid->MarkedCount(), 29);
  QTest::keyClick(&w, Qt::Key_F8);
  std::vector<int> kept;
  for (int n = 1; n <= kRows; ++n)
    if (n <= 10 || n > 40) kept.push_back(n);
  EXPECT_EQ(StoredNumbers(server), kept);
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
}


// The idle time runs out while the server is away: the status bar tells, no box comes, and
// the next idle time tries again: once the server is back the grid is read again, on its
// search, with what another workstation changed meanwhile, the current record on its line.
TEST(ServerWorkstation, AnIdleReReadInAnOutageIsTriedAgainAtTheNextIdleTime) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  StoreRows(server, 60);
  ASSERT_TRUE(scene.ShowReports());
  TFormMain& w = *main.window;
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  formstest::SearchBetween(w, "Номер", "11", "40");
  ASSERT_EQ(model->rowCount(), 30);
  const QString selection = w.StatusText(2);
  w.GridIdleMs = 300;
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < 3; ++i) QTest::keyClick(grid, Qt::Key_Down);
  const qint64 current = model->NumberAt(grid->CurrentRow());
  const int line = grid->CurrentFromTop();
  ASSERT_EQ(line, 3);
  const qint64 gone = model->NumberAt(model->rowCount() - 1);
  const std::string lost = records::ConnectionLostText(server.Location("Ruvelo.gdb"));
  server.Stop();
  ASSERT_TRUE(formstest::WaitFor([&] { return w.StatusText(0).toStdString() == lost; }))
      << w.StatusText(0).toStdString();
  ASSERT_TRUE(server.Start()) << server.Error();
  RunOnOther(server, "DELETE FROM REPORT_NR58 WHERE NUMBER = " + QString::number(gone));
  EXPECT_TRUE(formstest::WaitFor([&] { return model->rowCount() != 30; }))
      << "the grid was not read again: " << w.StatusText(0).toStdString();
  EXPECT_EQ(model->rowCount(), 29) << "the search went";
  EXPECT_EQ(w.StatusText(2), selection);
  EXPECT_EQ(model->NumberAt(grid->CurrentRow()), current);
  EXPECT_EQ(grid->CurrentFromTop(), line);
  EXPECT_NE(w.StatusText(0).toStdString(), lost);
  w.GridIdleMs = TFormMain::kGridIdleMs;
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
}

// A re-read nobody asked for keeps the place the operator left across as well: the
// current cell in its column and the horizontal scroll. A current record another
// workstation deleted meanwhile leaves the top row where it was and the nearest row
// current.
TEST(ServerWorkstation, AnIdleReReadKeepsTheCurrentColumnTheScrollAndTheTopRow) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  constexpr int kRows = 200;
  StoreRows(server, kRows);
  ASSERT_TRUE(scene.ShowReports());
  TFormMain& w = *main.window;
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  QScrollBar* across = grid->horizontalScrollBar();
  w.GridIdleMs = 300;
  // A row below the top current, in the last column; then the scroll bar across dragged
  // back, part of the way, so that the current cell stands out of view: a re-read that only
  // shows the current cell again does not keep that scroll.
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_PageDown);
  QTest::keyClick(grid, Qt::Key_PageDown);
  QTest::keyClick(grid, Qt::Key_End);
  ASSERT_GT(grid->rowAt(0), 0);
  ASSERT_GT(grid->CurrentFromTop(), 0);
  const int end = across->value();
  ASSERT_GT(end, 0) << "the columns fit the window: nothing to scroll across";
  for (int drags = 0; drags < 20 && (across->value() == end || across->value() > end * 2 / 3);
       ++drags)
    formstest::DragThumb(across, -std::max(1, across->width() / 20));
  ASSERT_GT(across->value(), 0) << "dragged all the way back";
  ASSERT_LT(across->value(), end) << "the thumb did not move";
  ASSERT_FALSE(grid->viewport()->rect().contains(grid->visualRect(grid->currentIndex())))
      << "the current cell still stands in view";
  const int column = grid->currentIndex().column();
  const int scrolled = across->value();
  const qint64 top = model->NumberAt(grid->rowAt(0));
  const qint64 current = model->NumberAt(grid->CurrentRow());
  const int line = grid->CurrentFromTop();

  // Another workstation's record read in.
  formstest::StoreNumbers(server, {kRows + 1});
  ASSERT_TRUE(formstest::WaitFor([&] { return model->rowCount() == kRows + 1; }))
      << "the grid was not read again";
  EXPECT_EQ(model->NumberAt(grid->rowAt(0)), top);
  EXPECT_EQ(model->NumberAt(grid->CurrentRow()), current);
  EXPECT_EQ(grid->CurrentFromTop(), line);
  EXPECT_EQ(grid->currentIndex().column(), column);
  EXPECT_EQ(across->value(), scrolled);

  // The current record deleted: the next one takes its place.
  const int row = grid->CurrentRow();
  const qint64 next = model->NumberAt(row + 1);
  RunOnOther(server, "DELETE FROM REPORT_NR58 WHERE NUMBER = " + QString::number(current));
  ASSERT_TRUE(formstest::WaitFor([&] { return model->rowCount() == kRows; }))
      << "the grid was not read again";
  EXPECT_EQ(model->NumberAt(grid->rowAt(0)), top);
  EXPECT_EQ(grid->CurrentRow(), row);
  EXPECT_EQ(model->NumberAt(grid->CurrentRow()), next);
  EXPECT_EQ(grid->currentIndex().column(), column);
  EXPECT_EQ(across->value(), scrolled);
  w.GridIdleMs = TFormMain::kGridIdleMs;
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
}

// The scroll bar's thumb moved while the server is away shows blank rows; once the server
// answers, with nothing more done, the rows there are read and the view stays there, the
// current record as it was.
TEST(ServerWorkstation, RowsScrolledToInAnOutageAreReadThereOnceTheServerAnswers) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  constexpr int kRows = 5 * RecordModel::kPageRows;
  StoreRows(server, kRows);
  ASSERT_TRUE(scene.ShowReports());
  TFormMain& w = *main.window;
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  const int column = model->ColumnOf("NUMBER");
  ASSERT_GE(column, 0);
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  ASSERT_EQ(model->rowCount(), kRows);
  const qint64 current = model->NumberAt(grid->CurrentRow());
  const std::string lost = records::ConnectionLostText(server.Location("Ruvelo.gdb"));
  server.Stop();
  QScrollBar* bar = grid->verticalScrollBar();
  formstest::DragThumb(bar, bar->height() / 2);
  const int place = grid->rowAt(0);
  ASSERT_GT(place, 2 * RecordModel::kPageRows);
  ASSERT_LT(place, kRows - 2 * RecordModel::kPageRows);
  ASSERT_TRUE(formstest::WaitFor([&] { return w.StatusText(0).toStdString() == lost; }))
      << w.StatusText(0).toStdString();
  ASSERT_TRUE(model->Lost());
  ASSERT_TRUE(server.Start()) << server.Error();
  EXPECT_TRUE(formstest::WaitFor([&] { return !model->Lost(); }))
      << "nothing was read once the server answered";
  EXPECT_EQ(grid->rowAt(0), place);
  EXPECT_NE(model->data(model->index(grid->rowAt(0), column)).toLongLong(), 0);
  EXPECT_EQ(model->NumberAt(grid->CurrentRow()), current);
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
}

// The server stopped under the workstation: a key on the grid tells it in one box, the
// re-read of the idle time in status panel 0 alone; rows scrolled to meanwhile are blank,
// and read once the server is back.
TEST(ServerWorkstation, AnOutageIsToldOnceAndRowsScrolledToAreReadWhenTheServerIsBack) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  constexpr int kRows = 5 * RecordModel::kPageRows;
  StoreRows(server, kRows);
  ASSERT_TRUE(scene.ShowReports());
  TFormMain& w = *main.window;
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  const int column = model->ColumnOf("NUMBER");
  ASSERT_GE(column, 0);
  const std::string lost = records::ConnectionLostText(server.Location("Ruvelo.gdb"));
  // The pages of the first rows, of the last and of the middle row held, the current one.
  const int middle = kRows / 2;
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  ASSERT_EQ(model->rowCount(), kRows);
  grid->GoToRow(middle);
  ASSERT_NE(model->data(model->index(middle, column)).toLongLong(), 0);
  // Between them, rows no page holds.
  const int between = RecordModel::kPageRows + RecordModel::kPageRows / 2;

  // F8 on the current record: one box, and the record stays.
  server.Stop();
  QTest::keyClick(&w, Qt::Key_F8);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(prompts->boxes.size(), 1u);
  if (!prompts->boxes.empty()) {
    EXPECT_EQ(prompts->boxes[0].text, lost);
  }
  prompts->boxes.clear();

  // The idle time runs out: no box, the status bar tells.
  w.GridIdleMs = 100;
  QTest::keyClick(grid, Qt::Key_Down);  // starts the idle time again
  EXPECT_TRUE(formstest::WaitFor([&] { return w.StatusText(0).toStdString() == lost; }))
      << w.StatusText(0).toStdString();
  w.GridIdleMs = TFormMain::kGridIdleMs;
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
  prompts->boxes.clear();

  // A row no page holds, scrolled to in the outage and once the server is back; the
  // current record stays.
  const int current = grid->CurrentRow();
  grid->scrollTo(model->index(between, column));
  QCoreApplication::processEvents();
  EXPECT_EQ(model->data(model->index(between, column)).toLongLong(), 0);
  ASSERT_TRUE(server.Start()) << server.Error();
  EXPECT_TRUE(formstest::WaitFor([&] {
    if (between < model->rowCount()) grid->scrollTo(model->index(between, column));
    QApplication::processEvents();
    return model->data(model->index(between, column)).toLongLong() != 0;
  })) << "blank rows, " << model->Lost() << ": " << w.StatusText(0).toStdString();
  EXPECT_EQ(grid->CurrentRow(), current);
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
}

// F5, and in another outage a click on a title, while the server is away: the box tells,
// and the grid keeps what it shows (its titles, columns, rows and status bar). Once the
// server is back the first step on the grid reads the rows again, without F5: Ctrl+A,
// Ctrl+End, a click on a row, the sort page cancelled; Ctrl+A then marks every record and
// Ctrl+End goes to the last one.
TEST(ServerWorkstation, F5AndATitleClickInAnOutageLeaveTheRowsShown) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  constexpr int kRows = 600;
  ASSERT_GT(kRows, 2 * RecordModel::kPageRows);
  StoreRows(server, kRows);
  ASSERT_TRUE(scene.ShowReports());
  TFormMain& w = *main.window;
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  QHeaderView* header = grid->horizontalHeader();
  const std::string lost = records::ConnectionLostText(server.Location("Ruvelo.gdb"));
  const int number = model->ColumnOf("NUMBER");
  ASSERT_GE(number, 0);
  struct Shown {
    int columns, rows, titles;
    QString firstTitle, firstValue, marked, selection;
    bool operator==(const Shown&) const = default;
  };
  auto shown = [&] {
    int titles = 0;
    for (int c = 0; c < header->count(); ++c) titles += !header->isSectionHidden(c);
    const int first = header->logicalIndex(0);
    return Shown{model->columnCount(), model->rowCount(), titles,
                 model->headerData(first, Qt::Horizontal).toString(),
                 model->data(model->index(0, first)).toString(), w.StatusText(1),
                 w.StatusText(2)};
  };
  auto print = [](const Shown& s) {
    return std::to_string(s.columns) + " columns, " + std::to_string(s.rows) + " rows, " +
           std::to_string(s.titles) + " titles: \"" + s.firstTitle.toStdString() + "\" \"" +
           s.firstValue.toStdString() + "\" | \"" + s.marked.toStdString() + "\" | \"" +
           s.selection.toStdString() + "\"";
  };
  struct Outage {
    const char* what;
    std::function<void()> step;        // in the outage
    std::function<void()> firstStep;   // once the server is back
  };
  auto markAll = [&] {
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid->MarkedCount(), kRows);
  };
  auto toTheEnd = [&] {
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->CurrentRow(), kRows - 1);
    EXPECT_EQ(model->rowCount(), kRows);
  };
  auto clickRow = [&] {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(model->index(2, header->logicalIndex(0))).center());
  };
  auto cancelSortPage = [&] {
    formstest::WhenOpen(*w.FormNastr, [&] {
      QTest::mouseClick(w.FormNastr->ButtonCansel, Qt::LeftButton);
    }, "the sort page");
    QTest::keyClick(&w, Qt::Key_F7);
  };
  auto f5 = [&] { QTest::keyClick(grid, Qt::Key_F5); };
  auto clickTitle = [&] { formstest::ClickTitle(grid, "OBJECT"); };
  const Outage outages[] = {
      {"F5, then Ctrl+A", f5, markAll},
      {"a title click, then Ctrl+End", clickTitle, toTheEnd},
      {"F5, then a click", f5, clickRow},
      {"a title click, then the sort page cancelled", clickTitle, cancelSortPage},
  };
  for (const Outage& outage : outages) {
    SCOPED_TRACE(outage.what);
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(model->index(0, header->logicalIndex(0))).center());
    ASSERT_EQ(grid->MarkedCount(), 0);
    const Shown before = shown();
    ASSERT_GT(before.rows, 0);
    ASSERT_GT(before.titles, 0);
    ASSERT_FALSE(before.selection.isEmpty());
    server.Stop();
    outage.step();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].text, lost);
    prompts->boxes.clear();
    QApplication::processEvents();
    const Shown during = shown();
    EXPECT_EQ(during, before) << print(during) << "\nwas " << print(before);
    ASSERT_TRUE(server.Start()) << server.Error();
    ASSERT_TRUE(formstest::Activate(w));
    grid->setFocus();
    outage.firstStep();
    EXPECT_FALSE(model->Lost()) << "the rows were not read again";
    markAll();
    toTheEnd();
    EXPECT_NE(model->data(model->index(kRows - 1, number)).toLongLong(), 0);
    EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
    prompts->boxes.clear();
  }
}

// Another kind chosen, or another language, while the server is away: neither can read the
// kinds' columns and rows, so the kind shown stays with its rows, the box tells, and the
// language stays as it was (its item alone ticked). Once the server answers, the rows are
// read again at the first step on the grid, and the kind change and the switch go through.
TEST(ServerWorkstation, AKindChangeOrALanguageSwitchInAnOutageLeavesTheKindShown) {
  ServerScene scene;
  auto& [prompts, server, main] = scene;
  constexpr int kRows = 600;
  formstest::UseShippedLanguages(KL_TEST_DIST_DIR "/", main.folder.File(""), 1);
  StoreRows(server, kRows);
  ASSERT_TRUE(scene.ShowReports());
  TFormMain& w = *main.window;
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  const std::string lost = records::ConnectionLostText(server.Location("Ruvelo.gdb"));
  const QString kind = w.CBType->currentText();
  const QString selection = w.StatusText(2);
  ASSERT_NE(w.CBType->currentIndex(), 0) << "the kind shown is the first: nothing to choose";
  auto english = [&]() -> QAction* {
    for (QAction* item : w.NLanguage->actions())
      if (item->data().toInt() == 2) return item;
    return nullptr;
  };
  ASSERT_NE(english(), nullptr);
  auto ticked = [&] {
    std::vector<int> languages;
    for (QAction* item : w.NLanguage->actions())
      if (item->isChecked()) languages.push_back(item->data().toInt());
    return languages;
  };
  const struct {
    const char* what;
    std::function<void()> step;
  } outages[] = {
      {"a kind chosen", [&] {
         w.CBType->setFocus();
         QTest::keyClick(w.CBType, Qt::Key_Home);
       }},
      {"a language chosen", [&] { formstest::ChooseAction(w, english(), "English"); }},
  };
  for (const auto& outage : outages) {
    SCOPED_TRACE(outage.what);
    server.Stop();
    outage.step();
    ASSERT_FALSE(prompts->boxes.empty());
    EXPECT_EQ(prompts->boxes[0].text, lost);
    prompts->boxes.clear();
    EXPECT_EQ(w.CBType->currentText(), kind);
    EXPECT_EQ(CurrentLanguage(), 1);
    EXPECT_EQ(ticked(), std::vector<int>{1});
    EXPECT_EQ(w.StatusText(2), selection);
    EXPECT_GT(model->columnCount(), 0);
    EXPECT_GT(model->rowCount(), 0);
    EXPECT_NE(model->ColumnOf("OBJECT"), -1);
    ASSERT_TRUE(server.Start()) << server.Error();
    ASSERT_TRUE(formstest::Activate(w));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->CurrentRow(), kRows - 1);
    EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
    prompts->boxes.clear();
  }
  // With the server there, both go through.
  w.CBType->setFocus();
  QTest::keyClick(w.CBType, Qt::Key_Home);
  EXPECT_EQ(w.CBType->currentIndex(), 0);
  EXPECT_NE(w.CBType->currentText(), kind);
  formstest::ChooseAction(w, english(), "English");
  EXPECT_EQ(CurrentLanguage(), 2);
  EXPECT_EQ(ticked(), std::vector<int>{2});
  EXPECT_EQ(w.StatusText(2).toStdString(), "Selection: All");
  w.close();
  formstest::ClearDictionary();
  gui::UseQtLanguage("GBR");
}
