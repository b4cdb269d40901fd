// The record viewer window reached from the main window: an imported NR58 record opened
// with "Чтение записи" through the built viewer library, an operator name saved in the
// editable view and a note saved in the read-only view, both back in the record's row and
// the note in the union table of the global search window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTableWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/FormsConfig.h"
#include "config/Language.h"
#include "decoders/common/ParameterStream.h"
#include "forms/FormMessage.h"
#include "forms/FormViborGlobal.h"
#include "forms/RecordGrid.h"
#include "forms/tests/MainWithViewer.h"
#include "forms/tests/MenuChoice.h"
#include "forms/tests/OtherWorkstation.h"
#include "gui/Prompts.h"
#include "gui/QtTranslations.h"
#include "platform/FileIO.h"
#include "records/Database.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/StoppedWorkstation.h"
#include "testsupport/NR58Fixture.h"

using namespace forms;
using formstest::ChooseMenuItem;

namespace {

// The viewer window on the screen (the library's own class is not known here).
using formstest::ViewerWindowShown;
using formstest::ViewerWindowsShown;

// The view chosen in the view list with the arrow keys.
QWidget* SwitchTo(QWidget* view, int item) {
  auto* views = view->findChild<QComboBox*>("CBoxFormViews");
  if (!views || views->currentIndex() == item) return nullptr;
  QTest::keyClick(views, views->currentIndex() < item ? Qt::Key_Down : Qt::Key_Up);
  QCoreApplication::processEvents();
  return ViewerWindowShown();
}

using formstest::ChooseMenuItem;

std::string ValueOf(const QByteArray& list, const std::string& name) {
  ParameterQueue parameters;
  ReadParameterList(std::string_view(list.constData(), static_cast<std::size_t>(list.size())),
                    parameters);
  for (const CParameter& p : parameters)
    if (p.Name() == name) return p.Value();
  return "<none>";
}

// Types the name into the file dialog once it shows, again until the dialog takes it, as an
// operator does. Without a dialog that takes it within a minute the test fails and the
// modal windows are closed.
void AnswerFileDialog(const std::string& name) {
  formstest::Poll([name] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
        // Typed as an operator types it: the dialog reads the name from its edit field.
        if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
          edit->setText(QString::fromStdString(name));
        else
          dialog->selectFile(QString::fromStdString(name));
        static_cast<QDialog*>(dialog)->accept();
        // While the dialog still reads its folder an accept can come too early: try again.
        return !dialog->isVisible();
      }
    return false;
  }, "a file dialog that takes the name " + name, formstest::kExpectMs, 50);
}

// The main window on one imported NR58 record, the shipped forms in the program folder
// and the grid on the record's row; sentEdits gets the EDIT column of the row each
// command is sent with.
bool StartWithOneRecord(formstest::MainWithViewer& main, std::vector<QByteArray>& sentEdits) {
  const link_test::TrelvoFolder& folder = main.folder;
  std::filesystem::copy(KL_TEST_DIST_DIR "/xml", folder.File("xml"),
                        std::filesystem::copy_options::recursive);
  if (!platform::WriteFileAtomic(folder.File("100005"), NR58Record()) ||
      !platform::WriteFileAtomic(folder.File("SaveList.lst"), folder.File("100005") + "\r\n"))
    return false;
  main.services.SendStoredRecord = [&sentEdits, send = main.services.SendStoredRecord](
                                       const QSqlRecord& row, bool useTemplate,
                                       std::uint8_t code) {
    sentEdits.push_back(row.value("EDIT").toByteArray());
    send(row, useTemplate, code);
  };
  if (!main.Start(1)) return false;
  main.window->DBGrid->GoToRow(0);
  return true;
}

// What the box of a window whose record changed since its read asks after the reason.
const std::string kReadAgain =
    "\n\nПрочесть запись заново в это окно? Набранное останется в окне, и его можно сохранить "
    "снова.";

// A column of the record's row as the grid shows it now.
std::string Column(TFormMain& window, const char* name) {
  RecordModel* model = window.DBGrid->Model();
  return model->index(0, model->ColumnOf(name)).data().toString().trimmed().toStdString();
}

// The main window started on one imported NR58 record.
class RecordViewerOneRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    // The main program names the thickness gauge as the viewer library of the folder does.
    formstest::UseDictionary({{"TYPEDEVICE_Enum6", viewer_test::kKindSixName}}, 1);
    gui::RouteMessagesToPrompts();
    main = MakeMain();
    ASSERT_TRUE(StartWithOneRecord(*main, sentEdits));
  }
  virtual std::unique_ptr<formstest::MainWithViewer> MakeMain() {
    return std::make_unique<formstest::MainWithViewer>();
  }
  void TearDown() override {
    main.reset();
    formstest::ClearDictionary();
  }

  formstest::ScopedPrompts prompts;
  std::unique_ptr<formstest::MainWithViewer> main;
  std::vector<QByteArray> sentEdits;  // the EDIT column of each command's row
};

// The same on a database of a private Firebird server.
class RecordViewerServer : public RecordViewerOneRecord {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Ok()) << server.Error();
    RecordViewerOneRecord::SetUp();
  }
  std::unique_ptr<formstest::MainWithViewer> MakeMain() override {
    return std::make_unique<formstest::MainWithViewer>(server);
  }
  // Another workstation's connection to the server's database.
  void OpenOther(records::DatabaseConnection& other) {
    std::string error;
    ASSERT_TRUE(other.Open(server.Location("Ruvelo.gdb"), server.User(), server.Password(), &error))
        << error;
  }

  FirebirdServer server;
};

}  // namespace

// A language chosen from the menu keeps the kind on show: its record stays in the grid,
// under the kind's title in the new language.
TEST(MainWindowLanguage, ASwitchKeepsTheKindShown) {
  formstest::ScopedPrompts prompts;
  formstest::MainWithViewer main;
  formstest::UseShippedLanguages(KL_TEST_DIST_DIR "/", main.folder.File(""), 1);
  std::vector<QByteArray> sentEdits;
  ASSERT_TRUE(StartWithOneRecord(main, sentEdits));
  TFormMain& w = *main.window;
  ASSERT_EQ(w.CBType->currentText().toStdString(), "Отчеты толщиномера NR58");
  ASSERT_NE(w.CBType->currentIndex(), 0) << "the kind shown is the first: the test shows nothing";
  QAction* english = nullptr;
  for (QAction* item : w.NLanguage->actions())
    if (item->data().toInt() == 2) english = item;
  formstest::ChooseAction(w, english, "English");
  EXPECT_EQ(CurrentLanguage(), 2);
  EXPECT_EQ(w.CBType->currentText().toStdString(), "NR58 thickness gauge reports");
  const records::GridState& grid = w.Grid().State;
  ASSERT_GE(grid.CurrentType, 0);
  EXPECT_EQ(grid.typesList.at(std::size_t(grid.CurrentType)).TableName, "REPORT_NR58");
  EXPECT_TRUE(formstest::WaitFor([&] { return w.DBGrid->Model()->rowCount() == 1; }));
  main.window->close();
  formstest::ClearDictionary();
  gui::UseQtLanguage("GBR");
}

// The selection in the status bar speaks the language just chosen from the menu, at each
// switch.
TEST(MainWindowLanguage, TheStatusBarsSelectionSpeaksTheLanguageChosen) {
  formstest::ScopedPrompts prompts;
  formstest::MainWithViewer main;
  formstest::UseShippedLanguages(KL_TEST_DIST_DIR "/", main.folder.File(""), 1);
  ASSERT_TRUE(main.Start(-1));
  TFormMain& w = *main.window;
  ASSERT_TRUE(formstest::Activate(w));
  EXPECT_EQ(w.StatusText(2).toStdString(), "Выборка: Все");
  const struct {
    int language;
    const char* selection;
  } switches[] = {{2, "Selection: All"}, {3, "Selección: Todos"}, {1, "Выборка: Все"}};
  for (const auto& to : switches) {
    QAction* item = nullptr;
    for (QAction* each : w.NLanguage->actions())
      if (each->data().toInt() == to.language) item = each;
    formstest::ChooseAction(w, item, to.selection);
    EXPECT_EQ(CurrentLanguage(), to.language);
    EXPECT_EQ(w.StatusText(2).toStdString(), to.selection);
  }
  main.window->close();
  formstest::ClearDictionary();
  gui::UseQtLanguage("GBR");
}

TEST_F(RecordViewerOneRecord, ReadRecordShowsTheRecordAndSavesANameAndANote) {
  TFormMain& window = *main->window;
  auto column = [&](const char* name) { return Column(window, name); };

  window.Item("NReadZap")->trigger();
  QWidget* view = ViewerWindowShown();
  std::string shown;
  for (const auto& box : prompts->boxes) shown += box.text + "\n";
  ASSERT_NE(view, nullptr) << shown;
  EXPECT_EQ(view->windowTitle().toStdString(),
            "Текст 8 " + column("RECORD") + " Текст 46 " + column("DATEFORM"));
  auto* table = view->findChild<QTableWidget*>();
  ASSERT_NE(table, nullptr);
  EXPECT_GE(table->rowCount(), 3);  // the header row and the two measurements
  ASSERT_NE(table->item(1, 1), nullptr);
  EXPECT_FALSE(table->item(1, 1)->text().isEmpty());

  // The editable view: the operator's name changed and saved; the main window asks
  // whether the stored record is replaced.
  view = SwitchTo(view, 1);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(ViewerWindowsShown(), 1);
  auto* name = view->findChild<QLineEdit*>("lepLastName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text().toStdString(), "Иванов");
  name->setText("Сидоров");
  formstest::WhenOpen(*window.FormMessage, [&] { window.FormMessage->ButtonYesClick(); },
                       "the question whether the stored record is replaced");
  view->findChild<QToolButton*>("TBtnSave")->click();
  view->close();
  QCoreApplication::processEvents();

  window.Item("NReadZap")->trigger();
  ASSERT_EQ(sentEdits.size(), 2u);
  EXPECT_EQ(ValueOf(sentEdits.back(), "pLastName"), "Сидоров");
  view = ViewerWindowShown();
  ASSERT_NE(view, nullptr);
  view = SwitchTo(view, 1);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->findChild<QLineEdit*>("lepLastName")->text().toStdString(), "Сидоров");
  view = SwitchTo(view, 0);
  ASSERT_NE(view, nullptr);

  // The read-only view: a note saved goes to the note column.
  auto* note = view->findChild<QLineEdit*>("EditOperNote");
  ASSERT_NE(note, nullptr);
  note->setText("Трещина у шва");
  auto* save = view->findChild<QToolButton*>("TBtnSave");
  ASSERT_TRUE(save->isVisible());
  save->click();
  EXPECT_FALSE(save->isVisible());
  EXPECT_EQ(column("OPERNOTE"), "Трещина у шва");
  view->close();
  QCoreApplication::processEvents();
  window.Item("NReadZap")->trigger();
  EXPECT_EQ(ValueOf(sentEdits.back(), "OPERNOTE"), "Трещина у шва");
  EXPECT_EQ(ValueOf(sentEdits.back(), "pLastName"), "Сидоров");
  view = ViewerWindowShown();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->findChild<QLineEdit*>("EditOperNote")->text().toStdString(), "Трещина у шва");
  view->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(ViewerWindowsShown(), 0);

  // With the global search window open, a note saved in the read-only view reaches the
  // union table's row of the record as well.
  std::string unionNotes = "<not run>";
  formstest::WhenOpen(*window.FormViborGlobal, [&] {
    TFormViborGlobal& global = *window.FormViborGlobal;
    for (QCheckBox* box : global.TypeCheckBoxes) box->setChecked(true);
    global.NUpdateClick();
    window.Item("NReadZap")->trigger();
    if (QWidget* shownView = ViewerWindowShown()) {
      shownView->findChild<QLineEdit*>("EditOperNote")->setText("Скол кромки");
      shownView->findChild<QToolButton*>("TBtnSave")->click();
      shownView->close();
      QCoreApplication::processEvents();
    }
    RecordModel* rows = global.DBGrid_ViborGlobal->Model();
    unionNotes.clear();
    for (int r = 0; r < rows->rowCount(); ++r)
      unionNotes += rows->index(r, rows->ColumnOf("OPERNOTE")).data().toString().trimmed()
                        .toStdString() + ";";
    global.NCloseClick();
  }, "the global search window");
  window.Item("NGlobalSearch")->trigger();
  EXPECT_EQ(unionNotes, "Скол кромки;");
  EXPECT_EQ(column("OPERNOTE"), "Скол кромки");
}

// A record whose note is stored: the name saved in the editable view keeps the note, in
// the record's EDIT data and in its note column.
TEST_F(RecordViewerOneRecord, AStoredNoteSurvivesANameSavedInTheEditableView) {
  TFormMain& window = *main->window;
  ChooseMenuItem(window, "NReadZap");
  QWidget* view = ViewerWindowShown();
  ASSERT_NE(view, nullptr);
  view->findChild<QLineEdit*>("EditOperNote")->setText("Трещина у шва");
  QTest::mouseClick(view->findChild<QToolButton*>("TBtnSave"), Qt::LeftButton);
  view->close();
  QCoreApplication::processEvents();
  ASSERT_EQ(Column(window, "OPERNOTE"), "Трещина у шва");

  ChooseMenuItem(window, "NReadZap");
  view = SwitchTo(ViewerWindowShown(), 1);
  ASSERT_NE(view, nullptr);
  view->findChild<QLineEdit*>("lepLastName")->setText("Сидоров");
  // The main window asks whether the stored record is replaced: yes.
  formstest::WhenOpen(*window.FormMessage, [&] {
    QTest::mouseClick(window.FormMessage->findChild<QPushButton*>("ButtonYes"), Qt::LeftButton);
  }, "the question whether the stored record is replaced");
  QTest::mouseClick(view->findChild<QToolButton*>("TBtnSave"), Qt::LeftButton);
  view->close();
  QCoreApplication::processEvents();

  ChooseMenuItem(window, "NReadZap");
  EXPECT_EQ(ValueOf(sentEdits.back(), "pLastName"), "Сидоров");
  EXPECT_EQ(ValueOf(sentEdits.back(), "OPERNOTE"), "Трещина у шва");
  EXPECT_EQ(Column(window, "OPERNOTE"), "Трещина у шва");
  view = ViewerWindowShown();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->findChild<QLineEdit*>("EditOperNote")->text().toStdString(), "Трещина у шва");
  view = SwitchTo(view, 1);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->findChild<QLineEdit*>("lepLastName")->text().toStdString(), "Сидоров");
  view->close();
  QCoreApplication::processEvents();
}

// The note box takes no more than the record kind's note field holds: with a field of 20
// characters, of 25 typed the first 20 are taken, and stored whole without a word.
TEST_F(RecordViewerOneRecord, TheNoteBoxTakesNoMoreThanTheNoteFieldHolds) {
  TFormMain& window = *main->window;
  const std::string tablesFile = main->folder.File("Tables.cfg");
  std::string tables;
  ASSERT_TRUE(platform::ReadFileBytes(tablesFile, tables));
  const std::string wide = "\"TypeField\"=\"3202\"";
  for (std::size_t at = tables.find("\"FieldName\"=\"OPERNOTE\""); at != std::string::npos;
       at = tables.find("\"FieldName\"=\"OPERNOTE\"", at + 1)) {
    const std::size_t type = tables.find(wide, at);
    ASSERT_NE(type, std::string::npos);
    tables.replace(type, wide.size(), "\"TypeField\"=\"322\"");
  }
  ASSERT_TRUE(platform::WriteFileAtomic(tablesFile, tables));
  ASSERT_TRUE(WriteFormsConfig(main->folder.File("Forms.cfg"), tablesFile));

  ChooseMenuItem(window, "NReadZap");
  QWidget* view = ViewerWindowShown();
  ASSERT_NE(view, nullptr);
  auto* note = view->findChild<QLineEdit*>("EditOperNote");
  auto* save = view->findChild<QToolButton*>("TBtnSave");
  QTest::keyClicks(note, "abcdefghijklmnopqrstuvwxy");
  EXPECT_EQ(note->text().toStdString(), "abcdefghijklmnopqrst");
  std::string box;
  formstest::AnswerViewerBox(box, false);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_FALSE(save->isVisible());
  EXPECT_EQ(Column(window, "OPERNOTE"), "abcdefghijklmnopqrst");
  formstest::WaitFor([&] { return !box.empty(); }, 1200);
  EXPECT_EQ(box, "");
  view->close();
  QCoreApplication::processEvents();
}

// Two workstations on one server save the note of one record at once. While the other one
// holds the record in its save, this one's save waits; when the other's is committed, this
// one's is not stored over it: the viewer window says so in a box, in the dictionary's
// words, and keeps its Save button and the note; saving again is refused as well, since the
// record changed after the window read it (the box offers to read it again, declined here),
// and the note is stored once the record is read anew. A save held longer than the few seconds a save waits is refused without waiting for
// its end, as a record another workstation holds. While the save waits, the main window's
// status bar says what for and the window is painted; once the save has ended, it says so
// no longer.
TEST_F(RecordViewerServer, TwoWorkstationsSaveTheNoteOfOneRecordAtOnce) {
  TFormMain& window = *main->window;

  // The other workstation's save of the same record: its own connection to the server,
  // holding the record from its change to its commit: until the main window has painted
  // that this workstation's save waits for it (oncePainted), or else until that save has
  // been refused (a minute at most).
  const std::string location = server.Location("Ruvelo.gdb");
  struct Other {
    std::atomic<bool> holding{false}, painted{false}, committing{false}, release{false};
  };
  auto otherSave = [&](bool oncePainted, Other& o) {
    return std::thread([&, oncePainted] {
      records::DatabaseConnection other;
      std::string error;
      if (!other.Open(location, server.User(), server.Password(), &error) || !other.Begin()) {
        ADD_FAILURE() << error;
        o.holding = true;
        return;
      }
      {
        QSqlQuery q(other.Db());
        EXPECT_TRUE(q.exec("UPDATE REPORT_NR58 SET OPERNOTE = 'ws2'"))
            << q.lastError().text().toStdString();
      }
      o.holding = true;
      const std::atomic<bool>& until = oncePainted ? o.painted : o.release;
      const auto end =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(formstest::kExpectMs);
      while (!until && !o.release && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      o.committing = true;
      EXPECT_TRUE(other.Commit());
      other.Close();
    });
  };
  // How often the status bar is painted while it says that the save waits.
  const std::string waiting =
      "Ожидание другой рабочей станции: она сохраняет запись с тем же ключом или номером";
  struct WaitingPaints : QObject {
    const std::string& text;
    std::atomic<bool>& painted;
    int paints = 0;
    WaitingPaints(const std::string& t, std::atomic<bool>& p) : text(t), painted(p) {}
    bool eventFilter(QObject* object, QEvent* event) override {
      auto* label = qobject_cast<QLabel*>(object);
      if (event->type() == QEvent::Paint && label && label->text().toStdString() == text) {
        ++paints;
        painted = true;
      }
      return false;
    }
  };
  struct Case {
    const char* what;
    bool oncePainted;         // the other save commits once the wait is painted
    double leastWait;         // seconds this save waits at least before it is refused (a wait
                              // ended by the other commit is told by its paint instead)
    bool refusedAfterCommit;  // refused once the other save is committed, or while it holds
    int leastPaints;          // paints of the waiting text at least
    const char* why;          // the reason the box gives
  } cases[] = {{"committed while this one waits", true, 0.0, true, 1,
                "Другая рабочая станция изменила запись, пока сохранение ждало её: запись не "
                "сохранена поверх её изменений."},
               {"held longer than a save waits", false, 3.5, false, 3,
                "Запись удерживает другая рабочая станция: она не завершила её сохранение."}};
  for (const auto& c : cases) {
    // The window reads the record as it is now.
    window.ReloadRecordGrid();
    window.DBGrid->GoToRow(0);
    ChooseMenuItem(window, "NReadZap");
    QWidget* view = ViewerWindowShown();
    ASSERT_NE(view, nullptr);
    auto* note = view->findChild<QLineEdit*>("EditOperNote");
    auto* save = view->findChild<QToolButton*>("TBtnSave");
    ASSERT_TRUE(note && save);
    Other o;
    WaitingPaints watch(waiting, o.painted);
    for (QLabel* label : window.statusBar()->findChildren<QLabel*>())
      label->installEventFilter(&watch);
    std::thread other = otherSave(c.oncePainted, o);
    const auto begun =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(formstest::kExpectMs);
    while (!o.holding && std::chrono::steady_clock::now() < begun)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!o.holding) {
      o.release = true;
      other.join();
      FAIL() << "the other workstation's save did not begin within a minute";
    }
    note->setText(QString::fromUtf8(c.what));
    ASSERT_TRUE(save->isVisible()) << c.what;
    std::string box;
    formstest::AnswerViewerBox(box, true, QMessageBox::No);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(save, Qt::LeftButton);
    const double waited = clock.elapsed() / 1000.0;
    const bool otherCommitting = o.committing;
    o.release = true;
    other.join();
    EXPECT_GE(waited, c.leastWait) << c.what;
    EXPECT_GE(watch.paints, c.leastPaints) << c.what << ": the wait was not told, or not painted";
    EXPECT_NE(window.StatusText(0).toStdString(), waiting) << c.what;
    EXPECT_EQ(otherCommitting, c.refusedAfterCommit) << c.what;
    window.ReloadRecordGrid();
    // A record changed since the window read it is not written over, and saving again
    // cannot change that: the box says what happened alone.
    if (c.refusedAfterCommit)
      EXPECT_EQ(box, c.why + kReadAgain);
    else
      EXPECT_EQ(box.rfind("Примечание не сохранено. Сохраните его ещё раз.", 0), 0u) << box;
    EXPECT_NE(box.find(c.why), std::string::npos) << box;
    EXPECT_TRUE(save->isVisible()) << c.what;
    EXPECT_EQ(note->text().toStdString(), c.what);
    EXPECT_EQ(Column(window, "OPERNOTE"), "ws2") << c.what;

    // Saved again: the other workstation's change is committed by now, since the window
    // read the record, and is not written over either.
    std::string again;
    formstest::AnswerViewerBox(again, true, QMessageBox::No);
    QTest::mouseClick(save, Qt::LeftButton);
    formstest::WaitFor([&] { return !again.empty(); }, formstest::kExpectMs);
    EXPECT_EQ(again, records::RecordChangedSinceReadText() + kReadAgain) << c.what;
    window.ReloadRecordGrid();
    EXPECT_EQ(Column(window, "OPERNOTE"), "ws2") << c.what;
    view->close();
    QCoreApplication::processEvents();

    // The record read anew, with the other workstation's note: the note is stored.
    window.DBGrid->GoToRow(0);
    ChooseMenuItem(window, "NReadZap");
    view = ViewerWindowShown();
    ASSERT_NE(view, nullptr);
    note = view->findChild<QLineEdit*>("EditOperNote");
    save = view->findChild<QToolButton*>("TBtnSave");
    ASSERT_TRUE(note && save);
    note->setText(QString::fromUtf8(c.what));
    std::string none;
    formstest::AnswerViewerBox(none, false);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_FALSE(save->isVisible()) << c.what;
    formstest::WaitFor([&] { return !none.empty(); }, 1200);
    EXPECT_EQ(none, "") << c.what;
    EXPECT_EQ(Column(window, "OPERNOTE"), c.what);
    view->close();
    QCoreApplication::processEvents();
  }
}

// Every save of the viewer window on a record another workstation holds (its save of the
// record not committed) waits the few seconds a save waits, then the window's box says, in
// the dictionary's words, that another workstation holds the record, and nothing of the
// save is written: the read-only view's note and the editable view's save of the record
// under its number alike. The Save button and what was typed stay.
TEST_F(RecordViewerServer, EverySaveOnARecordAnotherWorkstationHoldsIsToldAndWritesNothing) {
  TFormMain& window = *main->window;
  const std::string location = server.Location("Ruvelo.gdb");
  auto stored = [&] {
    records::DatabaseConnection db;
    std::string error;
    EXPECT_TRUE(db.Open(location, server.User(), server.Password(), &error)) << error;
    QSqlQuery q(db.Db());
    std::string row = "none";
    if (q.exec("SELECT OPERNOTE, DATA, EDIT FROM REPORT_NR58") && q.next())
      row = q.value(0).toString().toStdString() + "|" +
            q.value(1).toByteArray().toHex().toStdString() + "|" +
            q.value(2).toByteArray().toHex().toStdString();
    return row;
  };
  const std::string before = stored();
  StoppedWorkstation other(server, "UPDATE REPORT_NR58 SET NAMEOPERA = NAMEOPERA");
  std::string why;
  ASSERT_TRUE(other.Holding(why)) << why;
  const std::string held =
      "Запись удерживает другая рабочая станция: она не завершила её сохранение.";
  struct Case {
    const char* what;
    int view;           // the view of the window: 0 read-only, 1 editable
    const char* field;  // what the operator types into
    const char* notSaved;
    bool asked;  // the main window asks whether the stored record is replaced
  } cases[] = {
      {"the read-only view's note", 0, "EditOperNote",
       "Примечание не сохранено. Сохраните его ещё раз.", false},
      {"the editable view's save under its number", 1, "lepLastName",
       "Изменения записи не сохранены. Сохраните их ещё раз.", true},
  };
  ChooseMenuItem(window, "NReadZap");
  QWidget* view = ViewerWindowShown();
  ASSERT_NE(view, nullptr);
  for (const Case& c : cases) {
    if (c.view == 1) view = SwitchTo(view, 1);
    ASSERT_NE(view, nullptr) << c.what;
    auto* field = view->findChild<QLineEdit*>(c.field);
    auto* save = view->findChild<QToolButton*>("TBtnSave");
    ASSERT_TRUE(field && save) << c.what;
    field->setText("Сидоров");
    std::string box;
    formstest::AnswerViewerBox(box);
    if (c.asked)
      formstest::WhenOpen(*window.FormMessage, [&] {
        QTest::mouseClick(window.FormMessage->findChild<QPushButton*>("ButtonYes"), Qt::LeftButton);
      }, "the question whether the stored record is replaced");
    QTest::mouseClick(save, Qt::LeftButton);
    formstest::WaitFor([&] { return !box.empty(); });
    EXPECT_TRUE(other.StillHolding()) << c.what << ": the save waited for the hold to end";
    EXPECT_EQ(box, std::string(c.notSaved) + "\n\n" + held) << c.what;
    EXPECT_TRUE(save->isVisible()) << c.what;
    EXPECT_EQ(field->text().toStdString(), "Сидоров") << c.what;
    EXPECT_EQ(window.StatusText(0).toStdString().find("Произошел сбой"), std::string::npos)
        << c.what << ": " << window.StatusText(0).toStdString();
  }
  other.Release();
  EXPECT_EQ(stored(), before) << "a save wrote while another workstation held the record";
  view->close();
  QCoreApplication::processEvents();
}

namespace {
// The viewer window's saves reach only the record it read. Each case opens the window on
// the grid's record, then the changer (another workstation, or on the embedded database the
// program's own connection, as its delete and import would) changes that record and commits,
// deletes it, or deletes it and stores another under its number; the window's save of the
// note, and the editable view's save under the number, then write nothing and say why, in
// the dictionary's words, without asking whether to replace a record.
void ViewerWritesReachOnlyTheRecordRead(TFormMain& window, records::DatabaseConnection& changer) {
  // The record as the window reads it, kept to store it again as a record of its own.
  QSqlRecord kept;
  {
    QSqlQuery q(changer.Db());
    ASSERT_TRUE(q.exec("SELECT * FROM REPORT_NR58") && q.next());
    kept = q.record();
  }
  auto exec = [&](const std::string& sql, const std::vector<QVariant>& values = {}) {
    QSqlQuery q(changer.Db());
    ASSERT_TRUE(q.prepare(QString::fromStdString(sql))) << q.lastError().text().toStdString();
    for (const QVariant& v : values) q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << sql << ": " << q.lastError().text().toStdString();
  };
  // A record of its own under number 1 (its instrument record number `record`).
  auto storeAnew = [&](int record, const char* note) {
    exec("DELETE FROM REPORT_NR58");
    std::string columns, marks;
    std::vector<QVariant> values;
    for (int i = 0; i < kept.count(); ++i) {
      const QString name = kept.fieldName(i).toUpper();
      columns += (i ? ", " : "") + name.toStdString();
      marks += i ? ", ?" : "?";
      values.push_back(name == "RECORD" ? QVariant(record)
                       : name == "OPERNOTE" ? QVariant(QString::fromUtf8(note))
                                            : kept.value(i));
    }
    exec("INSERT INTO REPORT_NR58 (" + columns + ") VALUES (" + marks + ")", values);
  };
  auto row = [&] {
    QSqlQuery q(changer.Db());
    if (!q.exec("SELECT RECORD, OPERNOTE, EDIT FROM REPORT_NR58") || !q.next()) return std::string("none");
    return q.value(0).toString().toStdString() + "|" + q.value(1).toString().toStdString() + "|" +
           q.value(2).toByteArray().toHex().toStdString();
  };
  const struct {
    const char* what;
    std::vector<std::string> statements;
    std::string told;
  } sinces[] = {
      {"its number taken by another record",
       {"DELETE FROM REPORT_NR58", "<another>"}, records::RecordNumberReusedText()},
      {"changed since", {"UPDATE REPORT_NR58 SET OPERNOTE = 'ws2'"},
       records::RecordChangedSinceReadText() + kReadAgain},
      {"deleted since", {"DELETE FROM REPORT_NR58"}, "Записи больше нет в базе данных: её удалили."},
  };
  const struct {
    const char* what;
    int view;
    const char* field;
  } saves[] = {{"the note", 0, "EditOperNote"}, {"the save under its number", 1, "lepLastName"}};
  int record = 5000;
  for (const auto& since : sinces) {
    for (const auto& save : saves) {
      SCOPED_TRACE(std::string(save.what) + ", the record " + since.what);
      storeAnew(++record, "seen");
      window.ReloadRecordGrid();
      window.DBGrid->GoToRow(0);
      ChooseMenuItem(window, "NReadZap");
      QWidget* view = ViewerWindowShown();
      ASSERT_NE(view, nullptr);
      if (save.view == 1) view = SwitchTo(view, 1);
      ASSERT_NE(view, nullptr);
      auto* field = view->findChild<QLineEdit*>(save.field);
      auto* button = view->findChild<QToolButton*>("TBtnSave");
      ASSERT_TRUE(field && button);
      for (const std::string& statement : since.statements)
        if (statement == "<another>")
          storeAnew(9999, "other");
        else
          exec(statement);
      const std::string before = row();
      field->setText("Сидоров");
      std::string box;
      formstest::AnswerViewerBox(box, true, QMessageBox::No);
      QTest::mouseClick(button, Qt::LeftButton);
      formstest::WaitFor([&] { return !box.empty(); });
      EXPECT_EQ(box, since.told);
      EXPECT_EQ(row(), before) << "written over";
      EXPECT_FALSE(window.FormMessage->isVisible()) << "asked whether to replace a record";
      view->close();
      QCoreApplication::processEvents();
    }
  }
}
}  // namespace

TEST_F(RecordViewerOneRecord, TheWindowsSavesReachOnlyTheRecordItRead) {
  ViewerWritesReachOnlyTheRecordRead(*main->window, main->window->Database().Connection());
}

TEST_F(RecordViewerServer, TheWindowsSavesReachOnlyTheRecordItRead) {
  records::DatabaseConnection other;
  ASSERT_NO_FATAL_FAILURE(OpenOther(other));
  ViewerWritesReachOnlyTheRecordRead(*main->window, other);
}

// A note saved in the viewer reads the grid again and leaves it on the record the operator
// stands on: a record another workstation stored meanwhile under a higher number is shown,
// and the grid stays on the record saved; with another row clicked since, on that row.
TEST_F(RecordViewerServer, ANoteSavedLeavesTheGridOnItsCurrentRecord) {
  TFormMain& window = *main->window;
  RecordModel* model = window.DBGrid->Model();
  const qint64 saved = model->NumberAt(0);
  records::DatabaseConnection other;
  ASSERT_NO_FATAL_FAILURE(OpenOther(other));
  {
    QSqlQuery q(other.Db());
    q.prepare("INSERT INTO REPORT_NR58 (NUMBER) VALUES (?)");
    q.addBindValue(saved + 100);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  formstest::ChooseMenuItem(window, "NReadZap");
  QWidget* view = ViewerWindowShown();
  ASSERT_NE(view, nullptr);
  auto* note = view->findChild<QLineEdit*>("EditOperNote");
  auto* save = view->findChild<QToolButton*>("TBtnSave");
  ASSERT_TRUE(note && save);
  note->setText("Трещина у шва");
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(formstest::WaitFor([&] { return model->rowCount() == 2; }))
      << "the grid was not read again";
  EXPECT_EQ(model->NumberAt(window.DBGrid->CurrentRow()), saved);

  // The other record's row clicked, then the note of the record in the viewer saved again.
  formstest::ClickRecord(window, saved + 100, Qt::NoModifier);
  ASSERT_EQ(model->NumberAt(window.DBGrid->CurrentRow()), saved + 100);
  note->setText("Скол кромки");
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(formstest::WaitFor([&] {
    const int row = model->FindNumber(saved);
    return row >= 0 &&
           model->index(row, model->ColumnOf("OPERNOTE")).data().toString().trimmed() ==
               "Скол кромки";
  })) << "the grid was not read again";
  EXPECT_EQ(model->NumberAt(window.DBGrid->CurrentRow()), saved + 100);
  view->close();
  QCoreApplication::processEvents();
}

namespace {
// The record's row as the changer reads it: its note column and an entry of its EDIT.
std::string StoredNote(records::DatabaseConnection& changer) {
  QSqlQuery q(changer.Db());
  if (!q.exec("SELECT OPERNOTE FROM REPORT_NR58") || !q.next()) return "<none>";
  return q.value(0).toString().trimmed().toStdString();
}
std::string StoredEdit(records::DatabaseConnection& changer, const std::string& name) {
  QSqlQuery q(changer.Db());
  if (!q.exec("SELECT EDIT FROM REPORT_NR58") || !q.next()) return "<none>";
  return ValueOf(q.value(0).toByteArray(), name);
}

// A save of the viewer window refused because the record changed after the window read it
// (on the embedded database by the program's own connection, as its import would replace
// the record; on a server by another workstation) says so, and its box offers to read the
// record again into the same window: answered yes, that window shows the record as it is
// now with what the operator typed, and saving again stores it on that record. The note of
// the read-only view and a field of the editable view alike.
void ReadAgainStoresWhatWasTyped(TFormMain& window, records::DatabaseConnection& changer) {
  const struct {
    const char* what;
    int view;
    const char* field;
    const char* typed;
  } cases[] = {{"the note", 0, "EditOperNote", "Трещина у шва"},
               {"the save under its number", 1, "lepLastName", "Сидоров"}};
  int changes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window.ReloadRecordGrid();
    window.DBGrid->GoToRow(0);
    ChooseMenuItem(window, "NReadZap");
    QWidget* view = ViewerWindowShown();
    ASSERT_NE(view, nullptr);
    if (c.view == 1) view = SwitchTo(view, 1);
    ASSERT_NE(view, nullptr);
    auto* field = view->findChild<QLineEdit*>(c.field);
    ASSERT_NE(field, nullptr);
    field->setText(QString::fromUtf8(c.typed));

    // The record changes after the window read it: another comment in its edited copy.
    const std::string comment = "Мост " + std::to_string(++changes);
    ParameterQueue edit;
    edit.emplace_back("pComment", "", "", comment);
    {
      QSqlQuery q(changer.Db());
      ASSERT_TRUE(q.prepare("UPDATE REPORT_NR58 SET EDIT = ?"));
      q.addBindValue(QByteArray::fromStdString(WriteParameterList(edit)));
      ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    const std::string noteBefore = StoredNote(changer);

    std::string box;
    formstest::AnswerViewerBox(box, true, QMessageBox::Yes);
    QTest::mouseClick(view->findChild<QToolButton*>("TBtnSave"), Qt::LeftButton);
    formstest::WaitFor([&] { return !box.empty(); });
    EXPECT_EQ(box, records::RecordChangedSinceReadText() + kReadAgain);
    EXPECT_EQ(StoredNote(changer), noteBefore) << "written over";
    EXPECT_EQ(StoredEdit(changer, "pComment"), comment) << "written over";

    // The same window, no second one, shows the record as it is now with what was typed.
    QCoreApplication::processEvents();
    ASSERT_EQ(ViewerWindowsShown(), 1);
    view = ViewerWindowShown();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->findChild<QComboBox*>("CBoxFormViews")->currentIndex(), c.view);
    field = view->findChild<QLineEdit*>(c.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text().toStdString(), c.typed);
    if (c.view == 1) {
      auto* commentField = view->findChild<QPlainTextEdit*>("pComment");
      ASSERT_NE(commentField, nullptr);
      EXPECT_EQ(commentField->toPlainText().toStdString(), comment);
    }
    auto* save = view->findChild<QToolButton*>("TBtnSave");
    ASSERT_TRUE(save->isVisible());

    // Saved again: stored on the record as it is now, without a box.
    std::string none;
    formstest::AnswerViewerBox(none, false);
    if (c.view == 1)
      formstest::WhenOpen(*window.FormMessage, [&] {
        QTest::mouseClick(window.FormMessage->findChild<QPushButton*>("ButtonYes"), Qt::LeftButton);
      }, "the question whether the stored record is replaced");
    QTest::mouseClick(save, Qt::LeftButton);
    formstest::WaitFor([&] { return !none.empty(); }, 1200);
    EXPECT_EQ(none, "");
    if (c.view == 0) {
      EXPECT_FALSE(save->isVisible());
      EXPECT_EQ(StoredNote(changer), c.typed);
      EXPECT_EQ(StoredEdit(changer, "OPERNOTE"), c.typed);
    } else {
      EXPECT_EQ(StoredEdit(changer, "pLastName"), c.typed);
    }
    EXPECT_EQ(StoredEdit(changer, "pComment"), comment);
    view->close();
    QCoreApplication::processEvents();
  }
}

// Two viewer windows of one record: each one's save is checked against its own read. A
// save of the older window after the newer one saved, of the newer one after the older
// one saved, and of the older one after the newer one read another change of the record,
// is refused as a change since its read and writes nothing; the other window's save is
// stored.
void TwoWindowsOfOneRecordKeepTheirOwnReads(TFormMain& window,
                                            records::DatabaseConnection& changer) {
  auto open = [&]() -> QWidget* {
    std::vector<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "FormView" && w->isVisible()) before.push_back(w);
    window.DBGrid->GoToRow(0);
    ChooseMenuItem(window, "NReadZap");
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "FormView" && w->isVisible() &&
          std::find(before.begin(), before.end(), w) == before.end())
        return w;
    return nullptr;
  };
  // The note typed and saved in the window: stored without a box, or refused, the box's
  // offer declined.
  auto saveNote = [&](QWidget* view, const char* note, bool refusal) {
    view->findChild<QLineEdit*>("EditOperNote")->setText(QString::fromUtf8(note));
    std::string box;
    formstest::AnswerViewerBox(box, refusal, QMessageBox::No);
    QTest::mouseClick(view->findChild<QToolButton*>("TBtnSave"), Qt::LeftButton);
    formstest::WaitFor([&] { return !box.empty(); }, refusal ? formstest::kExpectMs : 1200);
    return box;
  };
  const std::string refused = records::RecordChangedSinceReadText() + kReadAgain;
  const struct {
    const char* what;
    bool otherChangeBetween;  // another change of the record between the two reads
    bool olderFirst;          // the older window saves first
  } cases[] = {{"the newer window saved first", false, false},
               {"the older window saved first", false, true},
               {"the newer window read another change", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window.ReloadRecordGrid();
    QWidget* older = open();
    ASSERT_NE(older, nullptr);
    if (c.otherChangeBetween) {
      QSqlQuery q(changer.Db());
      ASSERT_TRUE(q.exec("UPDATE REPORT_NR58 SET OPERNOTE = 'ws2'"))
          << q.lastError().text().toStdString();
      window.ReloadRecordGrid();
    }
    QWidget* newer = open();
    ASSERT_NE(newer, nullptr);
    ASSERT_EQ(ViewerWindowsShown(), 2);
    QWidget* first = c.olderFirst ? older : newer;
    QWidget* second = c.olderFirst ? newer : older;
    const std::string firstNote = std::string(c.what) + " 1";
    if (!c.otherChangeBetween) {
      EXPECT_EQ(saveNote(first, firstNote.c_str(), false), "");
      EXPECT_EQ(StoredNote(changer), firstNote);
    }
    const std::string kept = StoredNote(changer);
    EXPECT_EQ(saveNote(second, "второе окно", true), refused);
    EXPECT_EQ(StoredNote(changer), kept) << "written over";
    if (c.otherChangeBetween) {
      // The newer window read the record as it is: its save is stored.
      EXPECT_EQ(saveNote(first, firstNote.c_str(), false), "");
      EXPECT_EQ(StoredNote(changer), firstNote);
    }
    for (QWidget* w : {older, newer}) w->close();
    QCoreApplication::processEvents();
  }
}
}  // namespace

TEST_F(RecordViewerOneRecord, AWindowReadAgainStoresWhatWasTypedOnTheRecordAsItIsNow) {
  ReadAgainStoresWhatWasTyped(*main->window, main->window->Database().Connection());
}

TEST_F(RecordViewerServer, AWindowReadAgainStoresWhatWasTypedOnTheRecordAsItIsNow) {
  records::DatabaseConnection other;
  ASSERT_NO_FATAL_FAILURE(OpenOther(other));
  ReadAgainStoresWhatWasTyped(*main->window, other);
}

TEST_F(RecordViewerOneRecord, TwoWindowsOfOneRecordSaveEachOnItsOwnRead) {
  TwoWindowsOfOneRecordKeepTheirOwnReads(*main->window, main->window->Database().Connection());
}

TEST_F(RecordViewerServer, TwoWindowsOfOneRecordSaveEachOnItsOwnRead) {
  records::DatabaseConnection other;
  ASSERT_NO_FATAL_FAILURE(OpenOther(other));
  TwoWindowsOfOneRecordKeepTheirOwnReads(*main->window, other);
}

// Saves of a stored record while the server is away are not stored: the viewer window's box
// names the lost server, the note or the changed field and the Save button stay, and saved
// again once the server is back, they are stored.
TEST_F(RecordViewerServer, SavesWhileTheServerIsAwayNameTheServerAndSucceedAfterIt) {
  TFormMain& window = *main->window;
  const std::string lost = "\n\nНет связи с сервером базы данных 127.0.0.1";
  ChooseMenuItem(window, "NReadZap");
  QWidget* view = ViewerWindowShown();
  ASSERT_NE(view, nullptr);

  // The read-only view's note.
  auto* note = view->findChild<QLineEdit*>("EditOperNote");
  auto* save = view->findChild<QToolButton*>("TBtnSave");
  ASSERT_TRUE(note && save);
  server.Stop();
  note->setText("Трещина у шва");
  std::string box;
  formstest::AnswerViewerBox(box);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(box, "Примечание не сохранено. Сохраните его ещё раз." + lost);
  EXPECT_TRUE(save->isVisible());
  EXPECT_EQ(note->text().toStdString(), "Трещина у шва");
  ASSERT_TRUE(server.Start()) << server.Error();
  std::string none;
  formstest::AnswerViewerBox(none, false);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_FALSE(save->isVisible());
  formstest::WaitFor([&] { return !none.empty(); }, 1200);
  EXPECT_EQ(none, "");
  EXPECT_EQ(Column(window, "OPERNOTE"), "Трещина у шва");

  // The editable view's field.
  view = SwitchTo(view, 1);
  ASSERT_NE(view, nullptr);
  auto* name = view->findChild<QLineEdit*>("lepLastName");
  save = view->findChild<QToolButton*>("TBtnSave");
  ASSERT_TRUE(name && save);
  server.Stop();
  name->setText("Сидоров");
  box.clear();
  formstest::AnswerViewerBox(box);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(box, "Изменения записи не сохранены. Сохраните их ещё раз." + lost);
  EXPECT_TRUE(save->isVisible());
  EXPECT_EQ(name->text().toStdString(), "Сидоров");
  ASSERT_TRUE(server.Start()) << server.Error();
  none.clear();
  formstest::AnswerViewerBox(none, false);
  // The main window asks whether the stored record is replaced: yes.
  formstest::WhenOpen(*window.FormMessage, [&] {
    QTest::mouseClick(window.FormMessage->findChild<QPushButton*>("ButtonYes"), Qt::LeftButton);
  }, "the question whether the stored record is replaced");
  QTest::mouseClick(save, Qt::LeftButton);
  formstest::WaitFor([&] { return !none.empty(); }, 1200);
  EXPECT_EQ(none, "");
  view->close();
  QCoreApplication::processEvents();
  ChooseMenuItem(window, "NReadZap");
  ASSERT_FALSE(sentEdits.empty());
  EXPECT_EQ(ValueOf(sentEdits.back(), "pLastName"), "Сидоров");
  if (QWidget* shown = ViewerWindowShown()) shown->close();
  QCoreApplication::processEvents();
}

// The PDF of a record opened from the main window, written through the built Quenvo.so,
// Morvask.so and Pagrix.so in the program folder with the shipped language texts.
TEST(RecordViewerMain, ShownRecordSavedAsPdf) {
  namespace fs = std::filesystem;
  // The shipped device-kind name of the NR58 in each language, as the main program's
  // dictionary must name it to send the stored record back.
  const struct {
    const char* language;
    const char* kindName;
    std::vector<std::string> texts;
  } cases[] = {
      {"1", "Корван НР58", {"ООО Контроль", "Скорость звука", "Иванов", "5,00", "4,00", "Отчёт"}},
      {"2", "Korvan NR58", {"Report", "5,00", "4,00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    formstest::UseDictionary({{"TYPEDEVICE_Enum6", c.kindName}}, std::stoi(c.language));
    formstest::ScopedPrompts prompts;
    gui::RouteMessagesToPrompts();
    formstest::MainWithViewer main;
    const link_test::TrelvoFolder& folder = main.folder;
    const std::string dist = KL_TEST_DIST_DIR "/";
    const auto overwrite = fs::copy_options::overwrite_existing | fs::copy_options::recursive;
    for (const char* file : {"xml", "RESOURCE", "Quenvo.so", "Pagrix.so", "Anonymous_Pro.ttf"})
      fs::copy(dist + file, folder.File(file), overwrite);
    ASSERT_TRUE(platform::WriteFileAtomic(
        folder.File("Languages.cfg"),
        std::string("[Languages]\r\n\"Count\"=\"3\"\r\n\"Number\"=\"") + c.language + "\"\r\n"));
    ASSERT_TRUE(platform::WriteFileAtomic(folder.File("Interface.cfg"),
                                          "[Interface]\r\n\"Firma\"=\"ООО Контроль\"\r\n"));
    ASSERT_TRUE(platform::WriteFileAtomic(folder.File("100005"), NR58Record()));
    ASSERT_TRUE(
        platform::WriteFileAtomic(folder.File("SaveList.lst"), folder.File("100005") + "\r\n"));
    ASSERT_TRUE(main.Start(1));
    main.window->DBGrid->GoToRow(0);
    main.window->Item("NReadZap")->trigger();
    QWidget* view = ViewerWindowShown();
    std::string shown;
    for (const auto& box : prompts->boxes) shown += box.text + "\n";
    ASSERT_NE(view, nullptr) << shown;
    // The viewer library shows the desktop's own file dialog: the name is typed into it.
    AnswerFileDialog(folder.File("report"));
    view->findChild<QToolButton*>("TBtnSaveAsPDF")->click();
    for (const auto& box : prompts->boxes) shown += box.text + "\n";
    ASSERT_TRUE(fs::exists(folder.File("report.pdf"))) << shown;
    std::string text;
    if (FILE* pipe = popen(("pdftotext -layout '" + folder.File("report.pdf") + "' -").c_str(), "r")) {
      char chunk[4096];
      for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
      pclose(pipe);
    }
    for (const std::string& expected : c.texts)
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    view->close();
    QCoreApplication::processEvents();
    formstest::ClearDictionary();
  }
}
