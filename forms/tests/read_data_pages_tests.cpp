// The import window's file, other-database and to-the-instrument pages end to end, through
// the built viewer library into the main window's database and out to the COM instrument
// simulator, and the instrument page without an instrument.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "forms/FormMessage.h"
#include "forms/tests/ReadDataBench.h"
#include "testsupport/NR240Fixture.h"

using namespace forms;
using namespace formstest;
using device::BulkInstrumentSim;
using device::InstrumentSim;

namespace {

TEST(ReadDataWindow, FilesFromAFolder) {
  Bench b;
  ASSERT_TRUE(b.Start());
  TempDir folder;
  ReportSpec first, second;
  second.recordNumber = 12;
  second.objectNumber = "B-2";
  platform::WriteFileAtomic(folder.File("one.ASD"), NR58Record(first));
  platform::WriteFileAtomic(folder.File("two.asd"), NR58Record(second));
  platform::WriteFileAtomic(folder.File("three.txt"), "not a record");
  platform::WriteFileAtomic(folder.File("105001"), "an instrument's record file");
  TFormReadData& w = b.Open(FilePage);
  const std::string before = QDir::currentPath().toStdString();
  w.SetCurrentFolder(QString::fromStdString(folder.Path()));
  EXPECT_EQ(QDir::currentPath().toStdString(), before);
  // "All files" lists every file, names without a dot too.
  std::vector<std::string> listed;
  for (int i = 0; i < w.FileListBox->count(); ++i)
    listed.push_back(w.FileListBox->item(i)->text().toStdString());
  EXPECT_EQ(listed, (std::vector<std::string>{"105001", "one.ASD", "three.txt", "two.asd"}));
  // The mask of "ASD files" ignores letter case.
  w.FilterComboBox->setCurrentIndex(1);
  w.FilterComboBoxChange();
  ASSERT_EQ(w.FileListBox->count(), 2);
  EXPECT_FALSE(w.ButtonSendToBase->isEnabled());
  w.ButtonSelectAllClick();
  EXPECT_TRUE(w.ButtonSendToBase->isEnabled());
  EXPECT_EQ(w.ButtonSendToBase->text().toStdString(), "Принять");
  w.ButtonSendToBaseClick();
  w.FormClose();
  EXPECT_EQ(b.Column("REPORT_NR58", "DATA"),
            (std::vector<std::string>{NR58Record(first), NR58Record(second)}));
  EXPECT_EQ(b.GridRows(), 2);
}

// The import window runs modally: the duplicate questions of its runs come up modal over
// it and take the operator's key and clicks, and the viewer window of "Просмотр" comes up
// over it and takes input. Keys and clicks go through the windows, as the desktop's do.
TEST(ReadDataWindow, QuestionsAndViewerOverTheModalWindowTakeKeysAndClicks) {
  Bench b;
  ASSERT_TRUE(b.Start());
  TempDir folder;
  for (const char* name : {"105001", "105002"})
    platform::WriteFileAtomic(folder.File(name), NR58Record(ReportSpec{}));
  TFormReadData& w = b.Window();
  TFormMessage& question = *b.main.window->FormMessage;
  auto clickIn = [](QWidget* target) {
    QWidget* window = target->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      target->mapTo(window, target->rect().center()));
  };
  auto button = [&](const char* name) { return question.findChild<QPushButton*>(name); };
  // Yes by Enter (replace), No by a click (a new record), Cancel by a click.
  const std::vector<std::function<void()>> answers = {
      [&] { QTest::keyClick(question.windowHandle(), Qt::Key_Return); },
      [&] { clickIn(button("ButtonNo")); }, [&] { clickIn(button("ButtonCancel")); }};
  std::size_t next = 0;
  std::vector<bool> modalOverTheWindow;
  // Each question of the runs answered once it shows, in turn.
  auto answerQuestions = [&] {
    formstest::Poll([&] {
      if (next < answers.size() && question.QuestionOpen() && question.isVisible()) {
        modalOverTheWindow.push_back(QApplication::activeModalWidget() == &question &&
                                     question.parentWidget() == &w);
        answers[next++]();
        if (question.isVisible()) {
          ADD_FAILURE() << "question " << next << " took no answer";
          question.ButtonCancelClick();
        }
      }
      return next == answers.size();
    }, "the duplicate questions of the runs");
  };
  std::size_t rowsAfterRuns = 0;
  std::string note;
  bool modalRun = false;
  formstest::WhenOpen(w, [&] {
    modalRun = true;
    answerQuestions();
    w.SetCurrentFolder(QString::fromStdString(folder.Path()));
    clickIn(w.ButtonSelectAll);
    clickIn(w.ButtonSendToBase);
    clickIn(w.ButtonSendToBase);
    rowsAfterRuns = b.Column("REPORT_NR58", "NUMBER").size();
    clickIn(w.ButtonView);
    for (QWidget* view : QApplication::topLevelWidgets())
      if (view->objectName() == "FormView" && view->isVisible()) {
        auto* edit = view->findChild<QLineEdit*>("EditOperNote");
        clickIn(edit);
        QTest::keyClick(view->windowHandle(), Qt::Key_A);
        note = edit->text().toStdString();
      }
    CloseViewerWindows();
    clickIn(w.ButtonExit);
    if (w.isVisible()) w.reject();
  }, "the import window, modal");
  b.main.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(b.main.window.get(), formstest::kExpectMs));
  QTest::keyClick(b.main.window.get(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(modalRun);
  EXPECT_EQ(next, answers.size());
  EXPECT_EQ(modalOverTheWindow, std::vector<bool>(answers.size(), true));
  EXPECT_EQ(rowsAfterRuns, 2u);
  EXPECT_EQ(note, "a");
  // Between questions the window is the main window's again.
  EXPECT_EQ(question.parentWidget(), b.main.window.get());
  EXPECT_EQ(question.windowModality(), Qt::NonModal);
}

// The duplicate question of a run opens over the middle of the import window, whichever
// page the run was started on: the records are sent twice, and the second run asks.
TEST(ReadDataWindow, DuplicateQuestionsOpenOverTheMiddleOfTheImportWindowOnEveryPage) {
  enum Source { kFiles, kBulkInstrument, kComInstrument };
  const struct {
    const char* label;
    Source source;  // an instrument's is sent from the instrument page, opened with its key
  } cases[] = {{"files page", kFiles},
               {"instrument page, a bulk-link instrument", kBulkInstrument},
               {"instrument page, a COM instrument", kComInstrument}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bool instrument = c.source != kFiles;
    std::optional<InstrumentSim> com;
    if (c.source == kComInstrument) {
      InstrumentSim::Options options;
      options.deviceType = 3;
      options.records = SimDataRecords();
      com.emplace(options);
    }
    Bench b(com ? com->PortName() : "");
    if (c.source == kBulkInstrument) b.Plug(BulkSimKind::NR58);
    ASSERT_TRUE(b.Start());
    TempDir folder;
    for (const char* name : {"105001", "105002"})
      platform::WriteFileAtomic(folder.File(name), NR58Record(ReportSpec{}));
    TFormReadData& w = b.Window();
    w.Wait = [](int) {};
    TFormMessage& question = *b.main.window->FormMessage;
    std::optional<QPoint> questionCentre;
    QPoint windowCentre;
    // Each question is answered with Cancel once it is on the screen; where the first one
    // stands is noted.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (!question.QuestionOpen() || !question.isVisible()) return;
      if (!questionCentre) {
        questionCentre = question.frameGeometry().center();
        windowCentre = w.frameGeometry().center();
      }
      QPushButton* cancel = question.findChild<QPushButton*>("ButtonCancel");
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    answer.start(20);
    bool sent = false;
    int tries = 3000;
    // Once the window is up (and, on the instrument page, has listed the instrument's
    // files): everything selected and sent twice, then the window closes.
    std::function<void()> run = [&] {
      const bool ready = QApplication::activeModalWidget() == &w &&
                         (!instrument || w.ListBoxDeviceFiles->count() > 0 ||
                          w.CheckListBoxDeviceTypeZap->count() > 0);
      if (!ready && --tries > 0) return formstest::Soon(run, 20);
      if (ready) {
        if (instrument)
          TickAllKinds(w);
        else
          w.SetCurrentFolder(QString::fromStdString(folder.Path()));
        QTest::mouseClick(w.ButtonSelectAll, Qt::LeftButton);
        QTest::mouseClick(w.ButtonSendToBase, Qt::LeftButton);
        QTest::mouseClick(w.ButtonSendToBase, Qt::LeftButton);
        sent = true;
      }
      w.reject();
    };
    formstest::Soon(run);
    ASSERT_TRUE(formstest::Activate(*b.main.window));
    if (instrument)
      QTest::keyClick(b.main.window.get(), Qt::Key_F9);
    else
      QTest::keyClick(b.main.window.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(sent) << "the import window did not come up ready";
    ASSERT_TRUE(questionCentre.has_value()) << "no question was asked";
    EXPECT_LE((*questionCentre - windowCentre).manhattanLength(), 2)
        << "question at " << questionCentre->x() << "," << questionCentre->y() << ", window at "
        << windowCentre.x() << "," << windowCentre.y();
  }
}

// The only file of the folder viewed with "Просмотр" of the file page: its viewer window, or
// null when none came.
QWidget* ViewTheOnlyFile(TFormReadData& w, const TempDir& folder) {
  w.show();
  w.SetCurrentFolder(QString::fromStdString(folder.Path()));
  if (w.FileListBox->count() != 1) return nullptr;
  QTest::mouseClick(w.FileListBox->viewport(), Qt::LeftButton, {},
                    w.FileListBox->visualItemRect(w.FileListBox->item(0)).center());
  QTest::mouseClick(w.ButtonView, Qt::LeftButton);
  QWidget* view = nullptr;
  formstest::WaitFor([&] { return (view = ViewerWindowShown()) != nullptr; });
  return view;
}

// A record viewed from its file with "Просмотр" is not the stored record, even when the
// database holds its bytes: a note saved in its read-only view and the record saved in its
// editable view are stored nowhere, and each window says why in a box and keeps its Save
// button and what was typed.
TEST(ReadDataWindow, SavesOfARecordViewedFromItsFileAreRefusedInABox) {
  Bench b;
  // The shipped forms: the editable view shows the record's fields.
  std::filesystem::copy(KL_TEST_DIST_DIR "/xml", b.main.folder.File("xml"),
                        std::filesystem::copy_options::recursive);
  ASSERT_TRUE(b.Start());
  TempDir folder;
  const std::string file = folder.File("one.ASD");
  platform::WriteFileAtomic(file, NR58Record(ReportSpec{}));
  ASSERT_TRUE(b.main.window->Services.ImportRecordFile(file, true));
  ASSERT_EQ(b.Column("REPORT_NR58", "NUMBER").size(), 1u);
  const auto stored = [&b] {
    return std::vector<std::string>{b.DataOf(1), b.Column("REPORT_NR58", "OPERNOTE").at(0),
                                    b.Column("REPORT_NR58", "NAMEOPERA").at(0)};
  };
  const std::vector<std::string> before = stored();
  const std::string fromFile =
      "Запись открыта из файла, а не из базы данных: сохраняется только запись, открытая из "
      "списка записей.";
  TFormReadData& w = b.Open(FilePage);
  QWidget* view = ViewTheOnlyFile(w, folder);
  ASSERT_NE(view, nullptr);
  auto shownView = [] {
    QWidget* view = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "FormView" && top->isVisible()) view = top;
    return view;
  };
  auto* note = view->findChild<QLineEdit*>("EditOperNote");
  auto* save = view->findChild<QToolButton*>("TBtnSave");
  ASSERT_TRUE(note && save);
  QTest::keyClicks(note, "chip");
  ASSERT_TRUE(save->isVisible());
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string box;
    AnswerViewerBox(box);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(box, fromFile);
    EXPECT_TRUE(save->isVisible());
    EXPECT_EQ(note->text().toStdString(), "chip");
  }

  // The editable view ("Стандартная"), chosen with Down on the view list.
  auto* views = view->findChild<QComboBox*>("CBoxFormViews");
  ASSERT_NE(views, nullptr);
  QTest::keyClick(views, Qt::Key_Down);
  QCoreApplication::processEvents();
  view = shownView();
  ASSERT_NE(view, nullptr);
  auto* name = view->findChild<QLineEdit*>("lepLastName");
  save = view->findChild<QToolButton*>("TBtnSave");
  ASSERT_TRUE(name && save);
  ASSERT_TRUE(save->isVisible());
  name->setText("Сидоров");
  std::string box;
  AnswerViewerBox(box);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(box, fromFile);
  EXPECT_TRUE(save->isVisible());
  EXPECT_EQ(name->text().toStdString(), "Сидоров");

  EXPECT_EQ(b.Column("REPORT_NR58", "NUMBER").size(), 1u);
  EXPECT_EQ(stored(), before);
  CloseViewerWindows();
  w.FormClose();
}

// The same Save in the editable view of a record whose kind the database does not hold: the
// record is refused for being viewed from its file, not for its kind.
TEST(ReadDataWindow, ASaveOfARecordViewedFromItsFileIsRefusedForThatWhateverItsKind) {
  Bench b;
  std::filesystem::copy(KL_TEST_DIST_DIR "/xml", b.main.folder.File("xml"),
                        std::filesystem::copy_options::recursive);
  // No kind of the database holds the thickness reports.
  std::string tables;
  ASSERT_TRUE(platform::ReadFileBytes(b.main.folder.File("Tables.cfg"), tables));
  const std::string kind = "\"KodType\"=\"0x00005205\"";
  ASSERT_NE(tables.find(kind), std::string::npos);
  tables.replace(tables.find(kind), kind.size(), "\"KodType\"=\"0x00005206\"");
  ASSERT_TRUE(platform::WriteFileAtomic(b.main.folder.File("Tables.cfg"), tables));
  ASSERT_TRUE(b.Start());
  TempDir folder;
  platform::WriteFileAtomic(folder.File("one.ASD"), NR58Record(ReportSpec{}));
  TFormReadData& w = b.Open(FilePage);
  QWidget* view = ViewTheOnlyFile(w, folder);
  ASSERT_NE(view, nullptr);
  auto* views = view->findChild<QComboBox*>("CBoxFormViews");
  ASSERT_NE(views, nullptr);
  QTest::keyClick(views, Qt::Key_Down);  // the editable view
  ASSERT_TRUE(formstest::WaitFor([&] {
    view = ViewerWindowShown();
    return view && view->findChild<QLineEdit*>("lepLastName");
  }));
  auto* name = view->findChild<QLineEdit*>("lepLastName");
  auto* save = view->findChild<QToolButton*>("TBtnSave");
  ASSERT_TRUE(save && save->isVisible());
  name->setText("Сидоров");
  std::string box;
  AnswerViewerBox(box);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(box,
            "Запись открыта из файла, а не из базы данных: сохраняется только запись, открытая из "
            "списка записей.");
  EXPECT_TRUE(save->isVisible());
  CloseViewerWindows();
  w.FormClose();
}

TEST(ReadDataWindow, RowsOfASecondDatabase) {
  Bench b;
  ASSERT_TRUE(b.Start());
  // A second database of the shipped kinds with two thickness reports.
  const std::string other = b.main.folder.File("Other.gdb");
  ASSERT_TRUE(records::CreateDatabaseFile(other, "SYSDBA", "tulipgate"));
  ASSERT_TRUE(records::UpgradeDatabaseSchema(b.main.folder.File("Tables.cfg"), other, "SYSDBA",
                                             "tulipgate"));
  ReportSpec first, second;
  second.recordNumber = 12;
  second.objectNumber = "B-2";
  const std::vector<std::string> records = {NR58Record(first), NR58Record(second)};
  {
    records::DatabaseConnection db;
    ASSERT_TRUE(db.Open(other, "SYSDBA", "tulipgate"));
    for (std::size_t i = 0; i < records.size(); ++i) {
      QSqlQuery q(db.Db());
      ASSERT_TRUE(q.prepare(
          "INSERT INTO REPORT_NR58 (NUMBER, RECORD, TYPEDEVICE, DATA) VALUES (?, ?, ?, ?)"));
      q.addBindValue(int(i + 1));
      q.addBindValue(int(i + 1));
      q.addBindValue(QString::fromStdString(DeviceTypeName(6)));
      q.addBindValue(QByteArray::fromStdString(records[i]));
      ASSERT_TRUE(q.exec());
    }
    db.Close();
  }
  TFormReadData& w = b.Open(DbPage);
  // The page is bound to the main window's kind.
  EXPECT_EQ(w.CBType->currentText(), b.main.window->CBType->currentText());
  EXPECT_FALSE(w.CBType->isEnabled());
  EXPECT_FALSE(w.ButtonSendToBase->isEnabled());
  b.prompts->fileChoice = gui::FileChoice{other, 1};
  std::vector<int> waits;
  w.Wait = [&](int ms) { waits.push_back(ms); };
  w.ButtonReadDirClick();
  EXPECT_EQ(b.prompts->fileRequests.back().filter, "Базы данных|*.gdb|Все файлы (*.*)|*.*");
  EXPECT_EQ(w.DBGrid->Model()->rowCount(), 2);
  EXPECT_TRUE(w.ButtonSendToBase->isEnabled());
  // A second choice closes the first database and waits.
  w.ButtonReadDirClick();
  EXPECT_EQ(waits, std::vector<int>{300});
  EXPECT_EQ(w.ButtonReadDir->text().toStdString(), "Загрузить БД");
  // The copy, clicked on the shown window: the run's progress window translates the
  // windows, and the page keeps its captions and the database it shows.
  formstest::UseDictionary({{"ButtonReadDir", "Обновить"}, {"LabelDir", "Папка"}}, 1);
  w.ButtonSelectAllClick();
  w.show();
  QTest::mouseClick(w.ButtonSendToBase, Qt::LeftButton);
  w.hide();
  EXPECT_EQ(waits, (std::vector<int>{300, 1000, 1000}));
  EXPECT_EQ(w.ButtonReadDir->text().toStdString(), "Загрузить БД");
  EXPECT_EQ(w.LabelDir->text().toStdString(), other);
  formstest::ClearDictionary();
  w.FormClose();
  EXPECT_EQ(b.Column("REPORT_NR58", "DATA"), records);
  EXPECT_EQ(b.GridRows(), 2);
}

// Three rows of a second database sent again, clicked on the shown import window: the
// operator's answer for all holds for every row of the transfer, and a Cancel ends it.
TEST(ReadDataWindow, AnswersOfATransferOfRowsHoldForAllItsRows) {
  const struct {
    const char* button;
    int rows;   // in the main window's table after the transfers
    int sends;  // rows the second transfer sent (a wait after each)
  } cases[] = {{"ButtonNoToAll", 6, 3}, {"ButtonCancel", 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Bench b;
    ASSERT_TRUE(b.Start());
    const std::string other = b.main.folder.File("Other.gdb");
    ASSERT_TRUE(records::CreateDatabaseFile(other, "SYSDBA", "tulipgate"));
    ASSERT_TRUE(records::UpgradeDatabaseSchema(b.main.folder.File("Tables.cfg"), other,
                                               "SYSDBA", "tulipgate"));
    {
      records::DatabaseConnection db;
      ASSERT_TRUE(db.Open(other, "SYSDBA", "tulipgate"));
      for (int i = 1; i <= 3; ++i) {
        ReportSpec report;
        report.recordNumber = static_cast<std::uint32_t>(20 + i);
        QSqlQuery q(db.Db());
        ASSERT_TRUE(q.prepare("INSERT INTO REPORT_NR58 (NUMBER, TYPEDEVICE, DATA) VALUES (?, ?, ?)"));
        q.addBindValue(i);
        q.addBindValue(QString::fromStdString(DeviceTypeName(6)));
        q.addBindValue(QByteArray::fromStdString(NR58Record(report)));
        ASSERT_TRUE(q.exec());
      }
      db.Close();
    }
    b.prompts->fileChoice = gui::FileChoice{other, 1};
    TFormReadData& w = b.Window();
    std::vector<int> waits;
    w.Wait = [&](int ms) { waits.push_back(ms); };
    TFormMessage& question = *b.main.window->FormMessage;
    int questions = 0;
    QTimer answer;
    // Each question answered with the case's button once it shows (Cancel when the button
    // is not there, so that the transfer ends).
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (!question.QuestionOpen() || !question.isVisible()) return;
      ++questions;
      QPushButton* button = question.findChild<QPushButton*>(c.button);
      if (button && button->isVisible())
        QTest::mouseClick(button, Qt::LeftButton);
      else
        question.ButtonCancelClick();
    });
    answer.start(20);
    std::size_t firstSends = 0;
    int rowsBefore = 0;
    formstest::WhenOpen(w, [&] {
      QTest::mouseClick(w.ButtonReadDir, Qt::LeftButton);
      QTest::mouseClick(w.ButtonSelectAll, Qt::LeftButton);
      QTest::mouseClick(w.ButtonSendToBase, Qt::LeftButton);  // stored: no question
      firstSends = waits.size();
      rowsBefore = static_cast<int>(b.Column("REPORT_NR58", "NUMBER").size());
      QTest::mouseClick(w.ButtonSelectAll, Qt::LeftButton);
      QTest::mouseClick(w.ButtonSendToBase, Qt::LeftButton);  // the same rows again
      w.reject();
    }, "the import window");
    ASSERT_TRUE(formstest::Activate(*b.main.window));
    QTest::keyClick(b.main.window.get(), Qt::Key_D, Qt::ControlModifier);
    answer.stop();
    EXPECT_EQ(rowsBefore, 3);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(static_cast<int>(b.Column("REPORT_NR58", "NUMBER").size()), c.rows);
    EXPECT_EQ(static_cast<int>(waits.size() - firstSends), c.sends);
  }
}

// The import window's first opening stands in the middle of the screen, wholly on it, with
// the main window at the screen's top left and at its bottom right. The program places it
// before it is first shown, so the window manager is told where its frame goes and does
// not place the window by its own rule.
TEST(ReadDataWindow, TheFirstOpeningStandsInTheMiddleOfTheScreen) {
  for (const bool corner : {false, true}) {
    SCOPED_TRACE(corner ? "the main window at the bottom right" : "at the top left");
    Bench b;
    ASSERT_TRUE(b.Start());
    TFormMain& main = *b.main.window;
    const QRect screen = main.screen()->availableGeometry();
    main.resize(640, 480);
    main.move(corner ? screen.bottomRight() - QPoint(639, 479) : screen.topLeft());
    TFormReadData& w = b.Window();
    QRect frame;
    bool placed = false;
    formstest::WhenOpen(w, [&] {
      frame = w.frameGeometry();
      placed = w.testAttribute(Qt::WA_Moved);
      w.reject();
    }, "the import window");
    ASSERT_TRUE(formstest::Activate(main));
    QTest::keyClick(&main, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_LE((frame.center() - screen.center()).manhattanLength(), 2)
        << frame.x() << "," << frame.y();
    EXPECT_TRUE(placed) << "the window manager places the window";
  }
}

TEST(ReadDataWindow, GridRowsToTheInstrument) {
  InstrumentSim::Options options;
  options.deviceType = 3;
  options.deviceNumber = 291;
  InstrumentSim sim(options);
  Bench b(sim.PortName());
  TempDir folder;
  ReportSpec first, second, third;
  second.recordNumber = 12;
  third.recordNumber = 13;
  second.objectNumber = "B-2";
  third.objectNumber = "C-3";
  const std::vector<std::string> records = {NR58Record(first), NR58Record(second),
                                            NR58Record(third)};
  ASSERT_TRUE(b.Start());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string file = folder.File("r" + std::to_string(i));
    platform::WriteFileAtomic(file, records[i]);
    ASSERT_TRUE(b.main.window->Services.ImportRecordFile(file, true));
  }
  ASSERT_EQ(b.GridRows(), 3);
  b.main.window->DBGrid->MarkAll();
  // A session with a bulk-link NR240 went before: the COM instrument that answers now
  // is the link, and its names are the COM link's.
  b.main.window->Device.BulkLinkInUse = true;
  b.main.window->Device.DeviceId = device::BULK_ID_NR240_A;
  b.main.window->Device.DeviceNumber = 4512;
  TFormReadData& w = b.Open(WritePage);
  EXPECT_EQ(w.LabelDir->text().toStdString(),
            b.main.window->CBType->currentText().toStdString() + "  -> в ЛК-54  291");
  EXPECT_FALSE(b.main.window->Device.BulkLinkInUse);
  EXPECT_EQ(b.main.window->Device.DeviceId, 0u);
  EXPECT_EQ(b.main.window->Device.DeviceNumber, 0u);
  ASSERT_EQ(w.WriteList().size(), 3u);
  ASSERT_EQ(w.ListBoxWriteDeviceFiles->count(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(w.ListBoxWriteDeviceFiles->item(i)->text().toStdString(),
              b.main.window->Services.DeviceFiles()->DeviceFileDisplayName(
                  w.WriteList()[std::size_t(i)].FileName));
  EXPECT_NE(w.ListBoxWriteDeviceFiles->item(0)->text().toStdString(), "0");
  // The page sends; the other pages receive.
  EXPECT_EQ(w.ButtonSendToBase->text().toStdString(), "Передать в прибор");
  // Three selected lines open three viewer windows.
  w.ButtonSelectAllClick();
  w.ButtonViewClick();
  EXPECT_EQ(ViewerWindows(), 3);
  CloseViewerWindows();
  // The first two go to the instrument under their own names, sent with a click on the
  // shown window. The run's progress window translates the windows: the button keeps the
  // page's caption.
  EXPECT_EQ(w.ButtonReadDir->text().toStdString(), "Соединение");
  const QString shownSource = w.LabelDir->text();
  formstest::UseDictionary({{"ButtonSendToBase", "Принять"},
                            {"NWriteFilesDevice", "Передать в прибор"},
                            {"ButtonReadDir", "Обновить"},
                            {"LabelDir", "Папка"}},
                           1);
  w.ListBoxWriteDeviceFiles->item(2)->setSelected(false);
  w.show();
  QTest::mouseClick(w.ButtonSendToBase, Qt::LeftButton);
  EXPECT_EQ(w.ButtonSendToBase->text().toStdString(), "Передать в прибор");
  EXPECT_EQ(w.ButtonReadDir->text().toStdString(), "Соединение");
  EXPECT_EQ(w.LabelDir->text(), shownSource);
  w.hide();
  const imports::TWriteList list = w.WriteList();
  w.FormClose();
  EXPECT_EQ(sim.File("/tmp/data/" + list[0].FileName), b.DataOf(list[0].Number));
  EXPECT_EQ(sim.File("/tmp/data/" + list[1].FileName), b.DataOf(list[1].Number));
  EXPECT_FALSE(sim.File("/tmp/data/" + list[2].FileName));
  EXPECT_NE(list[0].FileName, list[1].FileName);
}

// A run of the file page (Ctrl+F, everything selected, "Принять") keeps no list of files:
// a file whose record could not be stored for a cause a later run could cure (its record
// kind is not in "Tables.cfg") is named with its reason, and the run's box says nothing of a
// list it would stay in.
TEST(ReadDataWindow, AFilePageRunNamesAFileNotStoredWithoutPromisingAList) {
  Bench b;
  // The kind of the NR240 protocols is given another code before the program starts.
  CfgLines tables;
  ASSERT_TRUE(CfgReadLines(b.main.folder.File("Tables.cfg"), tables));
  const std::string protocolKind = "\"KodType\"=\"0x00000303\"";
  auto kind = std::find(tables.begin(), tables.end(), protocolKind);
  ASSERT_NE(kind, tables.end());
  *kind = "\"KodType\"=\"0x0000FF03\"";
  ASSERT_TRUE(CfgWriteLines(b.main.folder.File("Tables.cfg"), tables));
  ASSERT_TRUE(b.Start());
  TempDir folder;
  // An NR240 protocol beside a good report.
  const std::string refused = folder.File("10312_045");
  ASSERT_TRUE(platform::WriteFileAtomic(refused, BuildNR240Record(NR240RecordSpec{})));
  ASSERT_TRUE(platform::WriteFileAtomic(folder.File("105001"), NR58Record(ReportSpec{})));
  TFormReadData& w = b.Window();
  w.Wait = [](int) {};
  bool sent = false;
  formstest::WhenOpen(w, [&] {
    w.SetCurrentFolder(QString::fromStdString(folder.Path()));
    QTest::mouseClick(w.ButtonSelectAll, Qt::LeftButton);
    QTest::mouseClick(w.ButtonSendToBase, Qt::LeftButton);
    sent = true;
    w.reject();
  }, "the import window's file page");
  ASSERT_TRUE(formstest::Activate(*b.main.window));
  QTest::keyClick(b.main.window.get(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(sent) << "the import window did not come up";
  std::string box;
  for (const std::string& text : b.Boxes())
    if (text.find(refused) != std::string::npos) box = text;
  EXPECT_NE(box.find(refused + " - Нет вида записей для кода типа записи 771"), std::string::npos)
      << box;
  EXPECT_EQ(box.find("списке"), std::string::npos) << box;
  EXPECT_EQ(b.Column("REPORT_NR58", "NUMBER").size(), 1u);
}

TEST(ReadDataWindow, NoInstrumentLeavesTheUpgradeAndScreenShotOff) {
  Bench b;
  ASSERT_TRUE(b.Start());
  TFormReadData& w = b.Open(DevicePage);
  EXPECT_FALSE(w.ButtonUpgrade->isEnabled());
  EXPECT_FALSE(w.ButtonVideo->isEnabled());
  EXPECT_EQ(b.Boxes(), std::vector<std::string>{"Не удалось обнаружить прибор.\nПроверьте что "
                                                "прибор включен и подсоединен к ПК"});
  // Nothing selected: no transfer, no message, the duration.
  w.ButtonSendToBase->setEnabled(true);
  w.ButtonSendToBaseClick();
  EXPECT_EQ(b.Boxes().size(), 1u);
  EXPECT_EQ(w.StatusBar->currentMessage().toStdString(), "Продолжительность - 00:00:00");
  // The update offers the COM link's packages; a new search follows the dialog.
  w.ButtonUpgradeClick();
  ASSERT_FALSE(b.prompts->fileRequests.empty());
  EXPECT_EQ(b.prompts->fileRequests.back().filter,
            "Файлы обновления (*.out)|*.out|Все файлы (*.*)|*.*");
  EXPECT_EQ(b.prompts->fileRequests.back().defaultExtension, "out");
  EXPECT_EQ(b.Boxes().size(), 2u);
  w.FormClose();
}

}  // namespace
