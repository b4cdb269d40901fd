// Record files left in "SaveList.lst" are imported when the main window is shown, through
// the built viewer library and NR58 decoder, and appear in the grid.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>

#include "forms/FormPassWord.h"
#include "forms/tests/MainWithViewer.h"
#include "forms/FormReadData.h"
#include "gui/FormProgress.h"
#include "gui/Prompts.h"
#include "platform/FileIO.h"
#include "testsupport/NR58Fixture.h"

using namespace forms;

namespace {

// Writes count NR58 reports, numbered from first on, and lists them in "SaveList.lst".
void ListReports(const link_test::TrelvoFolder& folder, int count, std::uint32_t first) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    ReportSpec report;
    report.recordNumber = first + static_cast<std::uint32_t>(i);
    const std::string file = folder.File("r" + std::to_string(report.recordNumber));
    ASSERT_TRUE(platform::WriteFileAtomic(file, NR58Record(report)));
    list += file + "\r\n";
  }
  ASSERT_TRUE(platform::WriteFileAtomic(folder.File("SaveList.lst"), list));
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

// The run lets the application process its messages after each file. The keys of the
// commands that start another run or change records, pressed on the main window then
// (open a file to import, delete the record, open the import window on the instrument
// page, add from files), start nothing inside it: no file is asked for, no record is
// deleted, no window opens, and the run stores every file of the list.
TEST(SavedListImport, MenuKeysDuringARunStartNothingInsideIt) {
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  {
    formstest::MainWithViewer main;
    const link_test::TrelvoFolder& folder = main.folder;
    constexpr int kRecords = 20;
    ListReports(folder, kRecords, 200);
    bool pressed = false;
    bool recordShown = false;
    std::vector<std::string> opened;  // windows that came up during the run
    // A window a key opened is closed again at once, so the run can go on.
    auto closeWhatOpens = [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        opened.push_back(modal->objectName().toStdString());
        modal->close();
      }
      return pressed;
    };
    // Once the grid shows a record of the run (it is queried again a second after the
    // last query), at a moment the run lets messages through, the keys.
    bool running = false;
    std::function<void()> press = [&] {
      TFormMain& w = *main.window;
      if (!running) return;
      if (!gui::ShownProgress() || w.DBGrid->Model()->rowCount() == 0) {
        formstest::Soon(press, 5);
        return;
      }
      recordShown = true;
      ASSERT_TRUE(formstest::Activate(w));
      formstest::Poll(closeWhatOpens, "");
      for (const QKeySequence key :
           {QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::Key_F8),
            QKeySequence(Qt::Key_F9), QKeySequence(Qt::CTRL | Qt::Key_F)})
        QTest::keySequence(w.windowHandle(), key);
      pressed = true;
    };
    main.services.ImportSaveList = [&, run = main.services.ImportSaveList] {
      running = true;
      formstest::Soon(press);
      run();
      running = false;
    };
    EXPECT_TRUE(main.Start(kRecords)) << "a record was deleted";
    EXPECT_TRUE(recordShown) << "the run ended before the keys";
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(prompts->fileRequests.empty()) << "a file was asked for";
    EXPECT_TRUE(prompts->questions.empty()) << prompts->questions.front();
    EXPECT_TRUE(opened.empty()) << opened.front();
    EXPECT_FALSE(main.window->FormReadData && main.window->FormReadData->isVisible());
    std::string left;
    platform::ReadFileBytes(folder.File("SaveList.lst"), left);
    EXPECT_EQ(left, "");
    // After the run the same keys work again.
    main.window->DBGrid->Model()->FetchAll();
    EXPECT_EQ(main.window->DBGrid->Model()->rowCount(), kRecords);
    ASSERT_TRUE(formstest::Activate(*main.window));
    QTest::keySequence(main.window->windowHandle(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(prompts->fileRequests.size(), 1u);
  }
  formstest::ClearDictionary();
}
