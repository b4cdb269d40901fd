// Record files left in "SaveList.lst" are imported when the main window is shown, through
// the built viewer library and NR58 decoder, and appear in the grid.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <algorithm>
#include <filesystem>

#include "config/CfgFile.h"
#include "forms/FormMessage.h"
#include "forms/FormNastr.h"
#include "forms/FormOtchet.h"
#include "forms/FormViborGlobal.h"
#include "forms/FormPassWord.h"
#include "forms/tests/MainWithViewer.h"
#include "forms/tests/MenuChoice.h"
#include "forms/FormReadData.h"
#include "forms/GridModel.h"
#include "gui/FormProgress.h"
#include "gui/Prompts.h"
#include "platform/FileIO.h"
#include "records/Database.h"
#include "testsupport/NR240Fixture.h"
#include "testsupport/NR58Fixture.h"

using namespace forms;

namespace {

// Runs the action from the event loop once ms have passed, unless the owner is gone by then:
// the callbacks of a test end with the test.
void Soon(const QObject& owner, std::function<void()> action, int ms = 0) {
  QTimer::singleShot(ms, &owner, std::move(action));
}

// Writes count NR58 reports, numbered from first on, to files named by prefix and number;
// their lines for "SaveList.lst". soundSpeed changes bytes of a report that none of its
// columns shows.
std::string WriteReports(const link_test::TrelvoFolder& folder, int count, std::uint32_t first,
                         const std::string& prefix = "r",
                         float soundSpeed = ReportSpec{}.soundSpeed) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    ReportSpec report;
    report.recordNumber = first + static_cast<std::uint32_t>(i);
    report.soundSpeed = soundSpeed;
    const std::string file = folder.File(prefix + std::to_string(report.recordNumber));
    EXPECT_TRUE(platform::WriteFileAtomic(file, NR58Record(report)));
    list += file + "\r\n";
  }
  return list;
}

// Writes count NR58 reports, numbered from first on, and lists them in "SaveList.lst".
void ListReports(const link_test::TrelvoFolder& folder, int count, std::uint32_t first) {
  ASSERT_TRUE(
      platform::WriteFileAtomic(folder.File("SaveList.lst"), WriteReports(folder, count, first)));
}

}  // namespace

TEST(SavedListImport, FilesOfTheListAreImportedWhenTheWindowIsShown) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();  // as the program does
  {
    // The shipped record kinds, whose "Tables.cfg" spells some columns in mixed case.
    formstest::MainWithViewer main;
    const link_test::TrelvoFolder& folder = main.folder;
    const std::string record = NR58Record();
    ASSERT_TRUE(platform::WriteFileAtomic(folder.File("100005"), record));
    // The second file is gone by the time the list is read: it is passed over and reported.
    ASSERT_TRUE(platform::WriteFileAtomic(
        folder.File("SaveList.lst"),
        folder.File("100005") + "\r\n" + folder.File("missing") + "\r\n"));
    ASSERT_TRUE(main.Start(1));
    RecordModel* model = main.window->DBGrid->Model();
    EXPECT_EQ(model->index(0, model->ColumnOf("OBJECT")).data().toString().toStdString(),
              "Труба 1");
    EXPECT_EQ(model->index(0, model->ColumnOf("NUMBEROBJ")).data().toString().toStdString(),
              "A-17");
    // The instrument's name and version.
    EXPECT_FALSE(
        model->index(0, model->ColumnOf("TYPEDEVICE")).data().toString().isEmpty());
    EXPECT_EQ(model->index(0, model->ColumnOf("VERSDEVICE")).data().toString().toStdString(),
              "01.02");
    // The file that was gone is named once, at the end of the run.
    const std::string reported = folder.File("missing") + " - не найден";
    EXPECT_EQ(std::count_if(prompts->boxes.begin(), prompts->boxes.end(),
                            [&](const auto& box) {
                              return box.text.find(reported) != std::string::npos;
                            }),
              1);
    std::string left;
    platform::ReadFileBytes(folder.File("SaveList.lst"), left);
    EXPECT_EQ(left.find("100005"), std::string::npos) << left;
  }
  formstest::ClearDictionary();
}

// A run over many files shows its records as they are stored, but the grid is queried
// again at most every kGridRefreshMs while the run goes (not once a record), and once
// more at its end, each time with its columns left as they are (laying them out again
// would repaint the whole grid once more); the trace page gets every line of every
// record: while it is off the screen they wait for it, and a developer who shows it then
// reads them all.
// A "Database.cfg" that cannot be read leaves the window without a database: the window
// comes up in the operator's language all the same, and Ctrl+O says that no database is
// open (not that a record kind is missing, which needs the database) before it asks for a
// file, which it then does not.
TEST(SavedListImport, WithoutADatabaseTheWindowSpeaksTheOperatorsLanguageAndCtrlOSaysWhy) {
  const struct {
    int language;
    const char* readFile;  // the caption of "Добавить из файла"
    const char* notOpen;
  } cases[] = {{1, "Добавить из &файла", "База данных не открыта"},
               {2, "Add from &file", "The database is not open"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    formstest::ClearDictionary();
    formstest::ScopedPrompts prompts;
    gui::RouteMessagesToPrompts();  // as the program does
    {
      formstest::MainWithViewer main;
      const link_test::TrelvoFolder& folder = main.folder;
      // The shipped dictionary and viewer texts, the language chosen.
      namespace fs = std::filesystem;
      const std::string dist = KL_TEST_DIST_DIR "/";
      fs::copy(dist + "RESOURCE", folder.File("RESOURCE"),
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      formstest::UseShippedLanguages(dist, folder.Path(), c.language);
      ASSERT_TRUE(platform::WriteFileAtomic(folder.File("Database.cfg"),
                                            "[Database]\r\n\"Path\"=\"\x01\"\r\n"));
      main.location.clear();  // what "Database.cfg" names
      ASSERT_TRUE(main.Start(-1));
      TFormMain& w = *main.window;
      ASSERT_EQ(prompts->boxes.size(), 1u) << "the box of the unreadable Database.cfg";
      EXPECT_NE(prompts->boxes[0].text.find(c.notOpen), std::string::npos)
          << prompts->boxes[0].text;
      QAction* readFile = w.findChild<QAction*>("NReadFile");
      ASSERT_NE(readFile, nullptr);
      EXPECT_EQ(readFile->text().toStdString(), c.readFile);

      const std::string file = folder.File("100005");
      ASSERT_TRUE(platform::WriteFileAtomic(file, NR58Record()));
      prompts->fileChoice = gui::FileChoice{file, 1};
      prompts->boxes.clear();
      ASSERT_TRUE(formstest::Activate(w));
      QTest::keySequence(w.windowHandle(), QKeySequence(Qt::CTRL | Qt::Key_O));
      ASSERT_EQ(prompts->boxes.size(), 1u);
      EXPECT_EQ(prompts->boxes[0].text, c.notOpen);
      // Said before any file is asked for, and none is then: nothing could store it.
      EXPECT_TRUE(prompts->fileRequests.empty()) << "a file was asked for";
    }
    formstest::ClearDictionary();
  }
}

// NR240 protocols with a date the database cannot take (longer than the date column takes,
// or no date at all) are refused with the reason in the operator's words, naming the value
// by its column's title; nothing of them is stored, and their files, which can never be
// stored, leave the list.
TEST(SavedListImport, AValueTheDatabaseCannotTakeIsNamedAndItsFileLeavesTheList) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();  // as the program does
  const char* const kTooLong = "Значение длиннее, чем вмещает его столбец в базе данных - Дата";
  const char* const kNoDate =
      "Значение не подходит своему столбцу в базе данных: это не дата, время или число, "
      "которое он хранит - Дата";
  const struct {
    std::string date;
    const char* why;
  } cases[] = {
      {"12.03.2024 " + std::string(244, '9'), kTooLong},  // 255 characters
      {"45.13.2024", kNoDate},
      {"вчера", kNoDate},
      {"255.03.2021", kNoDate},  // a damaged header's day
  };
  {
    formstest::MainWithViewer main({"Pexlor.so"});
    const link_test::TrelvoFolder& folder = main.folder;
    std::string list;
    std::vector<std::string> files;
    for (const auto& c : cases) {
      NR240Fields header = NR240HeaderFields();
      SetNR240Field(header, "date", c.date);
      NR240RecordSpec spec;
      spec.description = NR240ProtocolText(header);
      files.push_back(folder.File("10312_04" + std::to_string(files.size())));
      ASSERT_TRUE(platform::WriteFileAtomic(files.back(), BuildNR240Record(spec)));
      list += files.back() + "\r\n";
    }
    ASSERT_TRUE(platform::WriteFileAtomic(folder.File("SaveList.lst"), list));
    ASSERT_TRUE(main.Start(0));
    std::string box;
    ASSERT_TRUE(formstest::WaitFor([&] {
      for (const auto& shown : prompts->boxes)
        if (shown.text.find(files.back()) != std::string::npos) box = shown.text;
      return !box.empty();
    })) << "the run's box did not come";
    for (std::size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(cases[i].date);
      const std::size_t at = box.find("\n" + files[i] + " - ");
      ASSERT_NE(at, std::string::npos) << box;
      const std::string line = box.substr(at + 1, box.find('\n', at + 1) - at - 1);
      EXPECT_EQ(line, files[i] + " - Произошел сбой при сохранении документа в базу данных. " +
                          cases[i].why);
    }
    for (const char* engine : {"truncation", "conversion error"})
      EXPECT_EQ(box.find(engine), std::string::npos) << box;
    std::string left;
    platform::ReadFileBytes(folder.File("SaveList.lst"), left);
    EXPECT_EQ(left, "");
    records::DatabaseConnection db;
    std::string error;
    ASSERT_TRUE(db.Open(main.dbPath, "SYSDBA", "tulipgate", &error)) << error;
    QSqlQuery count(db.Db());
    ASSERT_TRUE(count.exec("SELECT COUNT(*) FROM PROTOCOL_VT") && count.next());
    EXPECT_EQ(count.value(0).toInt(), 0);
  }
  formstest::ClearDictionary();
}

// The status bar no longer tells what has ended: the reading of a record once the viewer
// shows it (and is closed) or its file is written, a save that failed once the run's box
// has told it, whether the parameters are changed once the command whose settings page
// changed them has ended (the grid's search, sort and selection by their keys, the global
// search, the control report, the company, backup and record type pages).
TEST(SavedListImport, TheStatusBarNoLongerTellsWhatHasEnded) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();  // as the program does
  {
    formstest::MainWithViewer main({"Pexlor.so", "Halvine.so"});
    TFormMain* holder = nullptr;
    AddDialogServices(main.services, holder);  // the control report
    const link_test::TrelvoFolder& folder = main.folder;
    NR240Fields header = NR240HeaderFields();
    SetNR240Field(header, "date", "12.03.2024 " + std::string(244, '9'));  // too long
    NR240RecordSpec spec;
    spec.description = NR240ProtocolText(header);
    const std::string refused = folder.File("10312_045");
    const std::string report = folder.File("100005");
    ASSERT_TRUE(platform::WriteFileAtomic(refused, BuildNR240Record(spec)));
    ASSERT_TRUE(platform::WriteFileAtomic(report, NR58Record()));
    ASSERT_TRUE(platform::WriteFileAtomic(folder.File("SaveList.lst"),
                                          report + "\r\n" + refused + "\r\n"));
    ASSERT_TRUE(main.Start(1));
    TFormMain& w = *main.window;
    holder = &w;
    const auto told = [&](const std::string& text) {
      for (const auto& box : prompts->boxes)
        if (box.text.find(text) != std::string::npos) return true;
      return false;
    };
    const char* const ended[] = {"Чтение записи из базы", "Произошел сбой при сохранении",
                                 "Изменяем параметры", "НЕ изменяем параметры"};
    const struct Case {
      const char* what;
      std::function<void()> act;
    } cases[] = {
        {"the start's run, a save of which failed",
         [&] {
           ASSERT_TRUE(formstest::WaitFor([&] { return told(refused) && !w.RunGoing(); }))
               << "the run's box did not come";
         }},
        {"the viewer, closed",
         [&] {
           formstest::ChooseMenuItem(w, "NReadZap");
           QWidget* view = formstest::ViewerWindowShown();
           ASSERT_NE(view, nullptr) << "no viewer came";
           view->close();
         }},
        {"a record written to a file",
         [&] {
           prompts->fileChoice = gui::FileChoice{folder.File("written"), 1};
           formstest::ChooseMenuItem(w, "NSaveFile");
           EXPECT_TRUE(platform::FileExists(folder.File("written")));
         }},
        {"a search of the global search",
         [&] {
           formstest::WhenOpen(*w.FormViborGlobal, [&] {
             formstest::WhenOpen(*w.FormNastr, [&] {
               QTest::mouseClick(w.FormNastr->ButtonOK, Qt::LeftButton);
             }, "the search page");
             QTest::mouseClick(w.FormViborGlobal->ToolButtonVGSearch, Qt::LeftButton);
             w.FormViborGlobal->close();
           }, "the global search");
           formstest::ChooseMenuItem(w, "NGlobalSearch");
         }},
        {"the control report",
         [&] {
           formstest::WhenOpen(*w.FormNastr, [&] {
             QTest::mouseClick(w.FormNastr->ButtonOK, Qt::LeftButton);
           }, "the selection page");
           formstest::WhenOpen(*w.FormOtchet, [&] { w.FormOtchet->close(); }, "the report");
           formstest::ChooseMenuItem(w, "NOtchet");
         }},
    };
    // A settings page answered with OK or Cancel, opened by the key or the menu item.
    const struct Page {
      const char* what;
      Qt::Key key;       // or
      const char* item;  // the menu item
      bool ok;
    } pages[] = {
        {"the grid's search (F3)", Qt::Key_F3, nullptr, true},
        {"the grid's sort (F7)", Qt::Key_F7, nullptr, true},
        {"the grid's selection (F6)", Qt::Key_F6, nullptr, false},
        {"the company page", Qt::Key_unknown, "NZavod", true},
        {"the backup page", Qt::Key_unknown, "NBackUpNastr", false},
        {"the record types page", Qt::Key_unknown, "NTypes", false},
    };
    ASSERT_TRUE(formstest::Activate(w));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      c.act();
      const std::string status = w.StatusText(0).toStdString();
      for (const char* text : ended) EXPECT_EQ(status.rfind(text, 0), std::string::npos) << status;
    }
    for (const Page& page : pages) {
      SCOPED_TRACE(page.what);
      bool shown = false;
      formstest::WhenOpen(*w.FormNastr, [&] {
        shown = true;
        QTest::mouseClick(page.ok ? w.FormNastr->ButtonOK : w.FormNastr->ButtonCansel,
                          Qt::LeftButton);
      }, page.what);
      ASSERT_TRUE(formstest::Activate(w));
      if (page.item)
        formstest::ChooseMenuItem(w, page.item);
      else
        QTest::keyClick(&w, page.key);
      EXPECT_TRUE(shown) << "the page did not open";
      const std::string status = w.StatusText(0).toStdString();
      for (const char* text : ended) EXPECT_EQ(status.rfind(text, 0), std::string::npos) << status;
    }
    holder = nullptr;
  }
  formstest::ClearDictionary();
}

TEST(SavedListImport, ARunQueriesTheGridAtIntervalsAndShowsEveryRecordAtItsEnd) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  {
    formstest::MainWithViewer main;
    TFormMain* holder = nullptr;
    AddDialogServices(main.services, holder);  // the developer login
    const link_test::TrelvoFolder& folder = main.folder;
    constexpr int kRecords = 30;
    ListReports(folder, kRecords, 100);
    int queries = 0, resized = 0;
    double seconds = 0;
    main.services.ImportSaveList = [&, run = main.services.ImportSaveList] {
      const QMetaObject::Connection counted =
          QObject::connect(main.window->DBGrid->Model(), &QAbstractItemModel::modelReset,
                           [&] { ++queries; });
      // A statement run again over the same columns (a refresh; a reload first closes the
      // grid and so comes to its columns anew) leaves them as they are.
      RecordModel* model = main.window->DBGrid->Model();
      int columnsBefore = 0;
      const QMetaObject::Connection before =
          QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset,
                           [&] { columnsBefore = model->columnCount(); });
      const QMetaObject::Connection columns =
          QObject::connect(main.window->DBGrid->horizontalHeader(), &QHeaderView::sectionResized,
                           [&] { resized += model->columnCount() == columnsBefore ? 1 : 0; });
      QElapsedTimer clock;
      clock.start();
      run();
      seconds = clock.elapsed() / 1000.0;
      QObject::disconnect(counted);
      QObject::disconnect(before);
      QObject::disconnect(columns);
    };
    ASSERT_TRUE(main.Start(kRecords));
    TFormMain& w = *main.window;
    holder = &w;
    EXPECT_GE(queries, 1);
    EXPECT_LE(queries, static_cast<int>(seconds * 1000 / TFormMain::kGridRefreshMs) + 2)
        << "in " << seconds << " s";
    EXPECT_EQ(resized, 0);
    // The trace page is off the screen: nothing has been put on it yet.
    QTest::qWait(300);
    EXPECT_FALSE(w.MemoTest->isVisible());
    EXPECT_TRUE(w.MemoTest->toPlainText().isEmpty());
    // A developer logs in (Shift+Ctrl+F12) and shows the trace page with the two check
    // boxes that then appear.
    ASSERT_TRUE(formstest::Activate(w));
    formstest::WhenOpen(*w.FormPassWord, [&] {
      w.FormPassWord->ComboBoxOper->setCurrentIndex(0);
      w.FormPassWord->EditPassWord->setText(QString::fromStdString(BuildServicePassword()));
      w.FormPassWord->ButtonOKClick();
    }, "the login window of Shift+Ctrl+F12");
    QTest::keyClick(&w, Qt::Key_F12, Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_TRUE(formstest::WaitFor([&] { return w.CheckBoxViewDocum->isVisible(); }));
    QTest::mouseClick(w.CheckBoxViewDocum, Qt::LeftButton);  // the document pane
    ASSERT_TRUE(w.CheckBoxTest->isVisible());
    QTest::mouseClick(w.CheckBoxTest, Qt::LeftButton);  // its trace page
    ASSERT_TRUE(w.MemoTest->isVisible());
    const std::string shown = w.MemoTest->toPlainText().toStdString();
    const std::string trace = w.TraceText();
    EXPECT_EQ(shown, trace);
    EXPECT_NE(shown.find("FormCreate Begin"), std::string::npos);
    std::size_t saves = 0;
    for (std::size_t at = trace.find("Сохранение записи в базе данных"); at != std::string::npos;
         at = trace.find("Сохранение записи в базе данных", at + 1))
      ++saves;
    EXPECT_EQ(saves, static_cast<std::size_t>(kRecords));
    // Lines traced while the page is shown reach it a moment later.
    w.LogTestLine("a line traced on the shown page");
    EXPECT_TRUE(formstest::WaitFor([&] {
      return w.MemoTest->toPlainText().endsWith("a line traced on the shown page");
    }));
    holder = nullptr;
  }
  formstest::ClearDictionary();
}

// A refresh of the grid during a run that costs much waits, after its end, for
// kGridRefreshShare times its cost, so that the refreshes take a tenth of the run at most:
// a costly grid is queried more seldom than every kGridRefreshMs.
TEST(SavedListImport, ACostlyGridIsRefreshedAfterNineTimesItsCost) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  {
    formstest::MainWithViewer main;
    constexpr int kRecords = 120;
    ListReports(main.folder, kRecords, 100);
    constexpr qint64 kCostMs = 300;  // what each query of the run costs at least
    QElapsedTimer clock;
    std::vector<std::pair<qint64, qint64>> queries;  // begin and end of each, ms
    main.services.ImportSaveList = [&, run = main.services.ImportSaveList] {
      RecordModel* model = main.window->DBGrid->Model();
      clock.start();
      const QMetaObject::Connection begun =
          QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset,
                           [&] { queries.push_back({clock.elapsed(), -1}); });
      // The grid's query ends once the reset has been told: its cost is this wait at least.
      const QMetaObject::Connection costly =
          QObject::connect(model, &QAbstractItemModel::modelReset, [&] {
            QThread::msleep(kCostMs);
            if (!queries.empty()) queries.back().second = clock.elapsed();
          });
      run();
      QObject::disconnect(begun);
      QObject::disconnect(costly);
    };
    ASSERT_TRUE(main.Start(kRecords));
    // The last query is the run's end, which reloads at once. The window's timer may fire a
    // little early (a coarse timer, up to 5 % of its interval); the rule it keeps is far from
    // kGridRefreshMs less the cost, which a refresh that ignored the cost would wait.
    ASSERT_GE(queries.size(), 3u) << "the run queried the grid too seldom to tell";
    for (std::size_t i = 1; i + 1 < queries.size(); ++i)
      EXPECT_GE(queries[i].first - queries[i - 1].second,
                TFormMain::kGridRefreshShare * kCostMs * 9 / 10)
          << "query " << i << " of " << queries.size();
    EXPECT_EQ(main.window->DBGrid->Model()->rowCount(), kRecords);  // and the end shows them
  }
  formstest::ClearDictionary();
}

// The progress window's close box, pressed while a run of "SaveList.lst" goes, is its Cancel
// ("Отмена"): the record in hand is finished, no other is begun, and the files not stored stay
// listed; each file is stored once or still listed. The window does not go while the run goes
// on without it.
TEST(SavedListImport, TheProgressWindowsCloseBoxEndsTheRunAsCancelDoes) {
  constexpr int kRecords = 60;
  const struct {
    const char* what;
    void (*end)(gui::TFormProgress&);
  } cases[] = {
      {"Cancel", [](gui::TFormProgress& p) { QTest::mouseClick(p.ButtonCancel, Qt::LeftButton); }},
      {"close box", [](gui::TFormProgress& p) { p.windowHandle()->close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    formstest::ClearDictionary();
    formstest::ScopedPrompts prompts;
    gui::RouteMessagesToPrompts();  // as the program does
    formstest::MainWithViewer main;
    const link_test::TrelvoFolder& folder = main.folder;
    ListReports(folder, kRecords, 300);
    QObject alive;  // the callbacks below end with it
    bool running = false, ended = false, pressed = false, shownAfter = true;
    // Once a few files are stored, at a moment the run lets messages through.
    std::function<void()> press = [&] {
      if (!running) return;
      gui::TFormProgress* progress = gui::ShownProgress();
      if (!progress || progress->CGauge->value() < 3) {
        Soon(alive, press, 5);
        return;
      }
      c.end(*progress);
      pressed = true;
      shownAfter = gui::ShownProgress() != nullptr;
    };
    main.services.ImportSaveList = [&, run = main.services.ImportSaveList] {
      running = true;
      Soon(alive, press);
      run();
      running = false;
      ended = true;
    };
    ASSERT_TRUE(main.Start(0));
    ASSERT_TRUE(formstest::WaitFor([&] { return ended; }, 60000)) << "the run did not end";
    ASSERT_TRUE(pressed) << "the run ended before the window was closed";
    EXPECT_FALSE(shownAfter) << "the progress window stayed";
    CfgLines left;
    ASSERT_TRUE(CfgReadLines(folder.File("SaveList.lst"), left));
    RecordModel* model = main.window->DBGrid->Model();
    const int stored = model->rowCount();
    EXPECT_FALSE(left.empty()) << "the run went on to its end";
    EXPECT_GE(stored, 3);
    EXPECT_EQ(stored + static_cast<int>(left.size()), kRecords)
        << stored << " stored, " << left.size() << " listed";
  }
  formstest::ClearDictionary();
}

// The run lets the application process its messages after each file. What may not run
// inside it is shown disabled meanwhile, its menu items and tool buttons alike: the commands
// that start another run or change records, those that open a window that waits for the
// operator (it would hold the run until closed) and those that change the record kinds.
// Their keys, buttons and menu items, used on the main window then, start nothing: no file
// is asked for, no record is deleted, no window or box opens, and the run stores every file
// of the list. Viewing a record stays. Once the run has ended all of them work again.
TEST(SavedListImport, MenuKeysDuringARunStartNothingInsideIt) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  {
    formstest::MainWithViewer main;
    TFormMain* holder = nullptr;
    AddDialogServices(main.services, holder);  // the control report
    const link_test::TrelvoFolder& folder = main.folder;
    constexpr int kRecords = 20;
    ListReports(folder, kRecords, 200);
    const char* const refused[] = {
        "NReadFilesDevice", "NWriteFilesDevice", "NReadFile", "NReadFiles", "NReadDb",
        "NSaveFile", "NExit", "NDelZap", "NSortir", "NVibor", "NSearch", "NGlobalSearch",
        "NSaveExcel", "NOtchet", "NPreView", "NPrintTable", "NSaveConfig", "NBackUp",
        "NRestore", "NBackUpNastr", "NZavod", "NTypes", "NHelpProg", "NHelpAutor", "NAbout"};
    const char* const buttons[] = {"ToolButtonReadDevice", "ToolButtonLoad",
                                   "ToolButtonReadFiles", "ToolButtonSortir",
                                   "ToolButtonVibor", "ToolButtonSearch", "ToolButtonTypes",
                                   "ToolButtonDeleteZap", "ToolButtonPrintTable",
                                   "ToolButtonHelp"};
    // Each refused command, its tool buttons and the language menu: shown enabled or not.
    auto expectEnabled = [&](TFormMain& w, bool enabled, const char* when) {
      for (const char* name : refused) EXPECT_EQ(w.Item(name)->isEnabled(), enabled) << name << when;
      for (const char* name : buttons)
        EXPECT_EQ(w.findChild<QToolButton*>(name)->isEnabled(), enabled) << name << when;
      EXPECT_EQ(w.NLanguage->menuAction()->isEnabled(), enabled) << when;
      EXPECT_TRUE(w.Item("NReadDoc")->isEnabled()) << when;
    };
    QObject alive;  // the callbacks below end with it
    bool watching = true;
    bool pressed = false;
    bool recordShown = false;
    std::vector<std::string> opened;  // windows that came up during the run
    // The grid's sort as a text, and a click on the title of the first shown column, which
    // sorts the grid outside a run.
    auto sortOf = [](TFormMain& w) {
      std::string sort;
      for (const TSortir& s : w.Grid().State.SortList)
        sort += s.FieldName + (s.Ascending ? "+" : "-") + " ";
      return sort;
    };
    auto clickTitle = [](TFormMain& w) {
      QHeaderView* header = w.DBGrid->horizontalHeader();
      int column = 0;
      while (column < header->count() && header->isSectionHidden(column)) ++column;
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(column) +
                                   header->sectionSize(column) / 2,
                               header->height() / 2));
    };
    // The header's arrow: the column it stands on (-1: none shown) and its direction.
    auto arrowOf = [](TFormMain& w) {
      const QHeaderView* header = w.DBGrid->horizontalHeader();
      return std::make_pair(header->isSortIndicatorShown() ? header->sortIndicatorSection() : -1,
                            header->sortIndicatorOrder());
    };
    std::string sortBefore, sortAfterClick;
    std::pair<int, Qt::SortOrder> arrowBefore, arrowAfterClick;
    // A window a key opened is closed again at once, so the run can go on.
    std::function<void()> closeWhatOpens = [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        opened.push_back(modal->objectName().toStdString());
        modal->close();
      }
      if (watching) Soon(alive, closeWhatOpens, 20);
    };
    // Once the grid shows a record of the run (it is queried again a second after the
    // last query), at a moment the run lets messages through, the keys and clicks.
    bool running = false;
    std::function<void()> press = [&] {
      TFormMain& w = *main.window;
      if (!running) return;
      if (!gui::ShownProgress() || w.DBGrid->Model()->rowCount() == 0) {
        Soon(alive, press, 5);
        return;
      }
      recordShown = true;
      expectEnabled(w, false, " during the run");
      ASSERT_TRUE(formstest::Activate(w));
      Soon(alive, closeWhatOpens, 20);
      for (const QKeySequence& key :
           {QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::Key_F8),
            QKeySequence(Qt::Key_F9), QKeySequence(Qt::CTRL | Qt::Key_F),
            QKeySequence(Qt::Key_F7), QKeySequence(Qt::CTRL | Qt::Key_T),
            QKeySequence(Qt::Key_F1)})
        QTest::keySequence(w.windowHandle(), key);
      QTest::mouseClick(w.findChild<QToolButton*>("ToolButtonTypes"), Qt::LeftButton);
      formstest::ChooseMenuItem(w, "NGlobalSearch");
      sortBefore = sortOf(w);
      arrowBefore = arrowOf(w);
      clickTitle(w);
      sortAfterClick = sortOf(w);
      arrowAfterClick = arrowOf(w);
      pressed = true;
      watching = false;
    };
    std::size_t boxesBefore = 0;  // the start's (its backup)
    main.services.ImportSaveList = [&, run = main.services.ImportSaveList] {
      boxesBefore = prompts->boxes.size();
      running = true;
      Soon(alive, press);
      run();
      running = false;
    };
    EXPECT_TRUE(main.Start(kRecords)) << "a record was deleted";
    TFormMain& w = *main.window;
    holder = &w;
    EXPECT_TRUE(recordShown) << "the run ended before the keys";
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(prompts->fileRequests.empty()) << "a file was asked for";
    EXPECT_TRUE(prompts->questions.empty()) << prompts->questions.front();
    EXPECT_EQ(prompts->boxes.size(), boxesBefore) << prompts->boxes.back().text;
    EXPECT_TRUE(opened.empty()) << opened.front();
    EXPECT_EQ(sortAfterClick, sortBefore) << "a title click sorted during the run";
    EXPECT_EQ(arrowAfterClick, arrowBefore) << "the arrow left the sort during the run";
    EXPECT_FALSE(w.FormReadData && w.FormReadData->isVisible());
    std::string left;
    platform::ReadFileBytes(folder.File("SaveList.lst"), left);
    EXPECT_EQ(left, "");
    // After the run the same keys, buttons and items work again.
    EXPECT_EQ(w.DBGrid->Model()->rowCount(), kRecords);
    expectEnabled(w, true, " after the run");
    // The status bar no longer tells of a record being written.
    EXPECT_EQ(w.StatusText(0).toStdString(), "") << "after the run";
    EXPECT_EQ(w.StatusText(1).toStdString(), "Выделено: 0") << "after the run";
    ASSERT_TRUE(formstest::Activate(w));
    QTest::keySequence(w.windowHandle(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(prompts->fileRequests.size(), 1u);
    watching = true;
    Soon(alive, closeWhatOpens, 20);
    QTest::mouseClick(w.findChild<QToolButton*>("ToolButtonTypes"), Qt::LeftButton);
    formstest::ChooseMenuItem(w, "NGlobalSearch");
    watching = false;
    EXPECT_EQ(opened, (std::vector<std::string>{"FormNastr", "FormViborGlobal"}));
    const std::string sortAfterRun = sortOf(w);
    clickTitle(w);
    EXPECT_NE(sortOf(w), sortAfterRun) << "a title click did not sort after the run";
    holder = nullptr;
  }
  formstest::ClearDictionary();
}

// A record viewed (F4) while a run goes leaves the run's duplicate answers as they were: a
// file whose very bytes the run has stored still counts as stored, without a question, and
// an answer "для всех" still holds for the rest of the run. The record is viewed once the
// grid shows one, and again after each answered question.
TEST(SavedListImport, ARecordViewedDuringARunLeavesTheRunsAnswers) {
  constexpr int kRecords = 20;
  struct Case {
    const char* what;
    float soundSpeed;    // of the second listing: the same bytes, or others in the same columns
    const char* button;  // answers a duplicate question
    int questions;
    int rows;
  } cases[] = {
      {"the same files listed twice", ReportSpec{}.soundSpeed, "ButtonNo", 0, kRecords},
      {"other bytes answered No to all", 5900.0f, "ButtonNoToAll", 1, 2 * kRecords},
  };
  for (const Case& c : cases) {
    // The main program names the thickness gauge as the viewer library of the folder does.
    formstest::UseDictionary({{"TYPEDEVICE_Enum6", viewer_test::kKindSixName}}, 1);
    formstest::ScopedPrompts prompts;
    formstest::MainWithViewer main;
    const link_test::TrelvoFolder& folder = main.folder;
    // The shipped forms, which the viewer window shows a record with.
    std::filesystem::copy(KL_TEST_DIST_DIR "/xml", folder.File("xml"),
                          std::filesystem::copy_options::recursive);
    const std::string first = WriteReports(folder, kRecords, 300);
    const std::string second = c.soundSpeed == ReportSpec{}.soundSpeed
                                   ? first
                                   : WriteReports(folder, kRecords, 300, "s", c.soundSpeed);
    ASSERT_TRUE(platform::WriteFileAtomic(folder.File("SaveList.lst"), first + second));
    QObject alive;  // the callbacks below end with it
    bool running = false, ended = false;
    int questions = 0, views = 0, viewsAfterAnswer = 0;
    constexpr int kMostViews = 3;
    std::function<void()> view = [&] {
      TFormMain& w = *main.window;
      if (!running || views >= kMostViews) return;
      if (!gui::ShownProgress() || w.DBGrid->Model()->rowCount() == 0 ||
          w.FormMessage->QuestionOpen()) {
        Soon(alive, view, 5);
        return;
      }
      ASSERT_TRUE(formstest::Activate(w));
      // The operator clicks the first record in the grid, then presses F4.
      RecordGridView& grid = *w.DBGrid;
      int column = 0;
      while (column < grid.Model()->columnCount() && grid.isColumnHidden(column)) ++column;
      QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                        grid.visualRect(grid.Model()->index(0, column)).center());
      QTest::keySequence(w.windowHandle(), QKeySequence(Qt::Key_F4));
      ++views;
      viewsAfterAnswer += questions > 0;
    };
    std::function<void()> answer = [&] {
      if (!running) return;
      TFormMessage& question = *main.window->FormMessage;
      if (question.QuestionOpen() && question.isVisible()) {
        ++questions;
        QTest::mouseClick(question.findChild<QPushButton*>(c.button), Qt::LeftButton);
        Soon(alive, view, 200);
      }
      Soon(alive, answer, 20);
    };
    main.services.ImportSaveList = [&, run = main.services.ImportSaveList] {
      running = true;
      Soon(alive, view);
      Soon(alive, answer, 20);
      run();
      running = false;
      ended = true;
    };
    ASSERT_TRUE(main.Start(0));
    ASSERT_TRUE(formstest::WaitFor([&] { return ended; }, 60000))
        << c.what << ": the run did not end";
    EXPECT_EQ(questions, c.questions) << c.what;
    EXPECT_GE(formstest::ViewerWindowsShown(), 1) << c.what << ": no record was viewed";
    if (c.questions > 0) {
      EXPECT_GE(viewsAfterAnswer, 1) << c.what << ": no record viewed after the answer";
    }
    RecordModel* model = main.window->DBGrid->Model();
    EXPECT_EQ(model->rowCount(), c.rows) << c.what;
    std::string left;
    platform::ReadFileBytes(folder.File("SaveList.lst"), left);
    EXPECT_EQ(left, "") << c.what;
  }
  formstest::ClearDictionary();
}
