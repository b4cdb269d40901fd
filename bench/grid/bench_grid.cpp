// The record grid at the scale of a site. For each size of the kind shown (0, 2,000, 10,000,
// 100,000 and 1,000,000 rows by default) a fresh process starts the main window on a database
// of its own and takes the operator's steps one after another: the start (with the backup due
// in a process of its own), F5, the delete of the current row and of 1,000 marked rows, a
// record stored and the reload that shows it, a locate of a row near the end, Ctrl+End and
// marking every row (each right after a reload, which leaves the grid's length unknown), the
// table export, the print preview's first page, a sort by an indexed column and by one
// without an index, F5 in that order, the export of every row marked in it, a search, the
// global search window over the same rows, opened twice, the export of 1,000 rows marked
// apart in the kind's own order, the delete of every row, and once the rows are stored
// again the delete of every row marked in the order without an index, and once more in the
// order the program ships (the number descending). Beside
// the steps it measures the engine's own work on the same rows: its count of the kind, its
// sort of the keys by the column without an index (SELECT NUMBER ... ORDER BY it, NUMBER,
// fetched to the end), its read of every row (in the kind's own order and in that one), its
// copy of the kind into the union table, its delete of every row one number at a time in one
// transaction (a block it runs on its own, as its own tool runs a script of those deletes),
// and a copy of the database file. Each step's time and the program's peak memory during it
// are printed against the goal (each figure the median of three samples, each from the
// program folder as made): within 100 MB of the same step on the empty kind, and in time,
// where "the empty kind" is the step's time on the empty kind, or 15 ms where that is less
// (a floor for the noise of a short step, no more):
//  - 1.5 times the empty kind;
//  - a step the engine must read every row for: 1.5 times the sum of the empty kind and that
//    work of the engine. The count of the kind for a step that needs the place of a row far
//    down the kind (the current row in its middle, the newest record at its end, a row near
//    its end) and for Ctrl+End and marking every row; the copy of the kind for the global
//    search window's first opening; the copy of the database file beside the start for the
//    start with the backup due. Besides the engine's count, such a step pays the view's own
//    work for every row it comes to know (the rows' header grows by each of them);
//  - a sort, F5 or a search in an order without an index: 1.5 times the empty kind plus the
//    engine's sort of the keys;
//  - the delete of 1,000 marked rows, the same work at every size: 1.5 times the same step
//    at 10,000 rows;
//  - the export of 1,000 rows marked apart: 2 s, in time and processor time, at every size;
//  - a step whose work is the page of rows it paints (the print preview's first page, the
//    global search window's second opening), the same at every size whose rows fill the
//    page: 1.5 times the same step at 2,000 rows, a kind that still fills every page shown
//    when the steps before have deleted 1,001 of its rows. The empty kind paints no text
//    and is no measure of it;
//  - the table export: 1.5 times the processor time of the empty kind's export plus the
//    engine's read of every row; of every row marked in an order without an index: the
//    same, with the engine's read of every row in that order, and in memory also what that
//    read of the engine holds above its read on the empty kind (its sort);
//  - the delete of every row marked (F8 after Ctrl+A in the kind's own order, the reload
//    after it included): 4 times the processor time of the engine's delete of the same
//    records, one number at a time in one transaction, plus 1.5 times the empty kind's F8;
//  - the delete of every row marked in the order without an index: 1.5 times the delete of
//    every row in the kind's own order, in time and processor time, and in memory within
//    100 MB of it;
//  - the delete of every row marked in the shipped order: the same rows the same way as in
//    the kind's own order, turned round: in processor time 1.1 times the delete of every row
//    in the kind's own order (its time 1.5 times), and in memory within 100 MB of it; on
//    kinds larger than 10,000 rows, where the delete's work for each row outweighs the
//    step's fixed costs (at 10,000 rows it costs 40 to 80 ms more than in the kind's own
//    order, as the delete by OBJECT does: both run on a table deleted and stored again).
// The empty kind and the kind of 2,000 rows are printed as what the goals compare with, with
// no goal of their own.
// The processor time is the process's, the embedded engine's threads included, beside the
// time of the clock: on a shared machine the clock tells the load more than the step.
// A failing line names its step.
//   bench_grid [rows ...]
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/CfgFile.h"
#include "config/FormsConfig.h"
#include "forms/FormMain.h"
#include "forms/FormPrint.h"
#include "forms/FormViborGlobal.h"
#include "forms/GridModel.h"
#include "forms/MainDatabase.h"
#include "forms/RecordGrid.h"
#include "bench/PrintPrompts.h"
#include "gui/Prompts.h"
#include "platform/ProgramFolder.h"
#include "records/Backup.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"

namespace {

const char* kUser = "SYSDBA";
const char* kPassword = "tulipgate";

// Every question is answered yes, a save goes to the folder's "export.txt", a box is printed.
class BenchPrompts : public PrintPrompts {
 public:
  std::string exportPath;
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  gui::Answer AskYesNoCancel(const std::string&, const std::string&) override {
    return gui::Answer::Yes;
  }
  std::optional<gui::FileChoice> SaveFile(const gui::FileDialogRequest&) override {
    gui::FileChoice choice;
    choice.path = exportPath;
    choice.filterIndex = 1;
    return choice;
  }
};

long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

// The processor time of the process, every thread of it (the engine's too), in ms.
double CpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The peak of the resident memory starts again from what is resident now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::vector<std::string> Field(int n, const char* name, int type, int index) {
  return {"[Tables\\Table1\\Field" + std::to_string(n) + "]",
          std::string("\"FieldName\"=\"") + name + "\"", std::string("\"Title\"=\"") + name + "\"",
          "\"TypeField\"=\"" + std::to_string(type) + "\"", "\"Visible\"=\"1\"",
          "\"Width\"=\"80\"", "\"ViborType\"=\"0\"", "\"Checked\"=\"1\"",
          "\"Index\"=\"" + std::to_string(index) + "\"", ""};
}

bool StoreRows(const std::string& folder, int rows);

// A program folder with one kind (its rows as the site's: number, record, date, operator,
// object) and its database holding rows of it.
bool MakeFolder(const std::string& folder, int rows) {
  std::vector<std::string> tables = {"[Tables]",
                                     "\"TablesCount\"=\"1\"",
                                     "\"LanguageNumber\"=\"1\"",
                                     "",
                                     "[Tables\\Table1]",
                                     "\"TableName\"=\"REPORT_NR58\"",
                                     "\"TableTitle\"=\"NR58\"",
                                     "\"KodType\"=\"259\"",
                                     "\"TypeVisible\"=\"1\"",
                                     "\"FieldsCount\"=\"6\"",
                                     ""};
  int n = 0;
  for (auto [name, type] : {std::pair{"NUMBER", 1}, {"RECORD", 1}, {"DATEFORM", 3},
                            {"NAMEOPERA", 2 | (40 << 4)}, {"OBJECT", 2 | (40 << 4)},
                            {"DATA", 11}}) {
    const auto part = Field(n + 1, name, type, n);
    tables.insert(tables.end(), part.begin(), part.end());
    ++n;
  }
  for (const char* line : {"[Tables\\Table1\\Sortir]", "\"Count\"=\"0\"", ""})
    tables.push_back(line);
  const std::string tablesFile = folder + "Tables.cfg";
  if (!CfgWriteLines(tablesFile, tables) || !WriteFormsConfig(folder + "Forms.cfg", tablesFile))
    return false;
  const std::string db = folder + "Ruvelo.gdb";
  std::string error;
  if (!records::CreateDatabaseFile(db, kUser, kPassword, &error) ||
      !records::UpgradeDatabaseSchema(tablesFile, db, kUser, kPassword)) {
    std::fprintf(stderr, "cannot create the database: %s\n", error.c_str());
    return false;
  }
  return StoreRows(folder, rows);
}

// The kind's rows 1..rows stored in the folder's database.
bool StoreRows(const std::string& folder, int rows) {
  records::DatabaseConnection connection;
  std::string error;
  if (!connection.Open(folder + "Ruvelo.gdb", kUser, kPassword, &error)) return false;
  connection.Begin();
  QSqlQuery q(connection.Db());
  q.prepare(
      "EXECUTE BLOCK (LAST INTEGER = ?) AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= LAST) DO "
      "BEGIN INSERT INTO REPORT_NR58 (NUMBER, RECORD, DATEFORM, NAMEOPERA, OBJECT, DATA) "
      "VALUES (:I, MOD(:I, 1000), DATEADD(MOD(:I, 1500) DAY TO DATE '2020-01-01'), "
      "'Operator ' || MOD(:I, 17), 'Object ' || MOD(:I, 331), 'r'); I = I + 1; END END");
  q.addBindValue(rows);
  if (!q.exec()) {
    std::fprintf(stderr, "%s\n", q.lastError().text().toUtf8().constData());
    return false;
  }
  q.finish();
  if (!connection.Commit()) return false;
  connection.Close();
  return true;
}

void WriteInterface(const std::string& folder, bool backupDue) {
  CfgWriteLines(folder + "Interface.cfg",
                {"[Interface]", "\"Width\"=\"1000\"", "\"Height\"=\"640\"", "\"Left\"=\"0\"",
                 "\"Top\"=\"0\"",
                 std::string("\"PeriodBackUp\"=\"") + (backupDue ? "1" : "0") + "\"",
                 "\"PeriodBackUpBegin\"=\"-1\"", "\"Current\"=\"0\"", "\"CheckOpera\"=\"0\"", ""});
}

// Waits, handling events, until done or a minute has gone.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 60000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Calls done at the next turn of the event loop after the first paint of a widget that
// `painted` names: a window's page drawn once, as the operator first sees it.
class AfterFirstPaint : public QObject {
 public:
  AfterFirstPaint(std::function<bool(QObject*)> painted, std::function<void()> done)
      : painted_(std::move(painted)), done_(std::move(done)) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Paint && painted_(object)) {
      seen_ = true;
      QTimer::singleShot(0, this, done_);
    }
    return false;
  }

 private:
  std::function<bool(QObject*)> painted_;
  std::function<void()> done_;
  bool seen_ = false;
};

// The steps in one process; each figure goes to the file results as "step ms peakMb".
int Measure(const std::string& folder, bool backupDue, const std::string& results) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "KorvanLodex";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  platform::SetProgramFolderOverride(folder);
  auto prompts = std::make_unique<BenchPrompts>();
  prompts->exportPath = folder + "export.txt";
  gui::SetPrompts(std::move(prompts));
  WriteInterface(folder, backupDue);
  std::ofstream out(results);
  // The program's own memory before a step: what the step's peak is measured from.
  auto step = [&](const char* what, const std::function<void()>& run) {
    QApplication::processEvents();
    ResetPeak();
    QElapsedTimer timer;
    const double cpu = CpuMs();
    timer.start();
    run();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    out << what << '\t' << ms << '\t' << StatusKb("VmHWM:") / 1024.0 << '\t' << CpuMs() - cpu
        << '\n';
    out.flush();
  };
  if (backupDue)
    step("a copy of the database file", [&] {
      std::string error;
      if (!records::CopyDatabaseFile(folder + "copy.gdb", folder + "Ruvelo.gdb", &error))
        std::fprintf(stderr, "%s\n", error.c_str());
      std::remove((folder + "copy.gdb").c_str());
    });
  std::unique_ptr<forms::TFormMain> window;
  step(backupDue ? "start, the backup due" : "start", [&] {
    window = std::make_unique<forms::TFormMain>(
        std::make_unique<forms::MainDatabase>(folder + "Ruvelo.gdb"));
    window->FormCreate();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) std::fprintf(stderr, "no window shown\n");
    window->DBGrid->viewport()->grab();
  });
  if (backupDue) return 0;
  forms::TFormMain& w = *window;
  forms::RecordGridView* grid = w.DBGrid;
  forms::RecordModel* model = grid->Model();
  // The kind's rows, numbered 1..rows; the grid need not know them all.
  int rows = 0;
  {
    QSqlQuery q(w.Database().Connection().Db());
    if (q.exec("SELECT COUNT(*) FROM REPORT_NR58") && q.next()) rows = q.value(0).toInt();
  }
  step("the engine's count of the kind", [&] {
    QSqlQuery q(w.Database().Connection().Db());
    q.setForwardOnly(true);
    if (q.exec("SELECT COUNT(*) FROM REPORT_NR58")) q.next();
  });
  // The engine reads a query's rows to the end, each value taken as the program takes it.
  auto readAll = [&](const char* sql) {
    QSqlQuery q(w.Database().Connection().Db());
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
      std::fprintf(stderr, "%s\n", q.lastError().text().toUtf8().constData());
      return;
    }
    const int columns = q.record().count();
    while (q.next())
      for (int c = 0; c < columns; ++c) q.value(c);
  };
  step("the engine's sort of the keys by OBJECT",
       [&] { readAll("SELECT NUMBER FROM REPORT_NR58 ORDER BY OBJECT, NUMBER"); });
  step("the engine's read of every row", [&] {
    readAll("SELECT NUMBER, RECORD, DATEFORM, NAMEOPERA, OBJECT FROM REPORT_NR58");
  });
  {
    // On a connection of its own, whose union rows go with it.
    records::DatabaseConnection copying;
    std::string error;
    if (!copying.Open(folder + "Ruvelo.gdb", kUser, kPassword, &error))
      std::fprintf(stderr, "%s\n", error.c_str());
    step("the engine's copy of the kind into the union table", [&] {
      QSqlQuery q(copying.Db());
      if (!q.exec("INSERT INTO GLOBAL_TABLE (NUMBER, RECORD, DATEFORM, NAMEOPERA, OBJECT, "
                  "RECORD_TYPE) SELECT NUMBER, RECORD, DATEFORM, NAMEOPERA, OBJECT, 'NR58' "
                  "FROM REPORT_NR58"))
        std::fprintf(stderr, "%s\n", q.lastError().text().toUtf8().constData());
    });
  }
  step("F5", [&] { QTest::keyClick(&w, Qt::Key_F5); });
  // The operator stands on a row in the middle of the kind.
  w.LocateRecordNumber(rows / 2);
  step("delete of the current row", [&] { QTest::keyClick(&w, Qt::Key_F8); });
  // The operator has scrolled over the rows marked.
  while (model->rowCount() < 1010 && model->canFetchMore({})) model->fetchMore({});
  step("delete of 1,000 marked rows", [&] {
    if (model->rowCount() == 0) return;
    const int last = std::min(model->rowCount(), 1010) - 1;
    grid->selectionModel()->select(
        QItemSelection(model->index(std::min(10, last), 0), model->index(last, 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(&w, Qt::Key_F8);
  });
  step("a record stored and the reload that shows it", [&] {
    QSqlQuery q(w.Database().Connection().Db());
    q.prepare("INSERT INTO REPORT_NR58 (NUMBER, RECORD, NAMEOPERA, OBJECT) VALUES (?, 1, ?, ?)");
    q.addBindValue(rows + 10);
    q.addBindValue(QString("Operator new"));
    q.addBindValue(QString("Object new"));
    if (!q.exec()) std::fprintf(stderr, "%s\n", q.lastError().text().toUtf8().constData());
    w.ReloadRecordGrid();
  });
  // The row versions the deletes above left are collected before the locate, whose goal is
  // the engine's count of a kind without them.
  readAll("SELECT COUNT(*) FROM REPORT_NR58");
  step("locate of a row near the end", [&] { w.LocateRecordNumber(std::max(1, rows - 3000)); });
  // The keys reach the main window once it is the active one again (a modal window closed
  // before may have left another active).
  auto activate = [&] {
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w)) std::fprintf(stderr, "the main window is not active\n");
  };
  // A reload standing on the first row, as after a start: the grid does not know its length.
  auto reload = [&](const char* before) {
    activate();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_F5);
    if (model->Counted() && model->rowCount() > forms::RecordModel::kPageRows)
      std::fprintf(stderr, "the grid knew its length before %s\n", before);
  };
  reload("Ctrl+End");
  step("Ctrl+End after a reload", [&] {
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    grid->viewport()->grab();
  });
  reload("marking every row");
  step("marking every row after a reload",
       [&] { QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier); });
  step("table export", [&] { w.NSaveExcelClick(); });
  // The preview closed once its copy of the table has drawn its rows.
  step("print preview's first page", [&] {
    bool shown = false;
    AfterFirstPaint page(
        [&](QObject* painted) {
          return w.FormPrint->Table() && painted == w.FormPrint->Table()->viewport();
        },
        [&] {
          shown = true;
          w.FormPrint->NExitClick();
        });
    QTimer::singleShot(60000, &page, [&] { w.FormPrint->NExitClick(); });
    w.NPreViewClick();
    if (!shown) std::fprintf(stderr, "the print preview was not shown\n");
  });
  step("sort by an indexed column", [&] {
    w.DBGridTitleClick(model->ColumnOf("NUMBER"));
    grid->viewport()->grab();
  });
  step("sort by a column without an index", [&] {
    w.DBGridTitleClick(model->ColumnOf("OBJECT"));
    grid->viewport()->grab();
  });
  activate();
  step("F5 in an order without an index", [&] {
    QTest::keyClick(&w, Qt::Key_F5);
    grid->viewport()->grab();
  });
  // Every row marked in that order and exported, against the engine's read of the same rows
  // in the same order.
  step("the engine's read of every row by OBJECT", [&] {
    readAll("SELECT NUMBER, RECORD, DATEFORM, NAMEOPERA, OBJECT FROM REPORT_NR58 "
            "ORDER BY OBJECT, NUMBER");
  });
  activate();
  QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
  step("table export of every row marked, by OBJECT", [&] { w.NSaveExcelClick(); });
  step("search", [&] {
    auto& search = w.Grid().State.SearchParams;
    search.Value = "Object 7*";
    const auto& fields = w.Grid().State.FieldList;
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].FieldName == "OBJECT") search.FieldIndex = int(i);
    w.ReloadRecordGrid();
    grid->viewport()->grab();
  });
  // The window opened from the menu and closed once it has drawn its rows.
  auto globalSearch = [&] {
    forms::TFormViborGlobal& global = *w.FormViborGlobal;
    bool closed = false;
    AfterFirstPaint page(
        [&](QObject* painted) {
          return global.isVisible() && painted == global.DBGrid_ViborGlobal->viewport();
        },
        [&] {
          global.NCloseClick();
          closed = true;
        });
    if (QAction* item = w.Item("NGlobalSearch")) item->trigger();
    if (!WaitFor([&] { return closed; })) std::fprintf(stderr, "no global search window\n");
  };
  step("global search window, first opening", globalSearch);
  step("global search window, second opening", globalSearch);
  out << "held rows\t" << model->HeldRows() << "\t0\t0\n";
  activate();
  w.DBGridTitleClick(model->ColumnOf("NUMBER"));
  if (model->KeysSorted()) std::fprintf(stderr, "the kind's own order is sorted\n");
  // The operator has scrolled over the kind in its own order and marked 1,000 rows apart
  // (the pages the view read for them long gone), then exports them.
  while (model->canFetchMore({})) model->fetchMore({});
  {
    QItemSelection islands;
    const int count = model->rowCount();
    for (int i = 0; i < 1000 && count > 0; ++i) {
      const int row = int(qint64(count - 1) * (2 * i + 1) / 2000);
      islands.select(model->index(row, 0), model->index(row, 0));
    }
    grid->selectionModel()->select(islands,
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  step("table export of 1,000 marks apart", [&] { w.NSaveExcelClick(); });
  grid->clearSelection();
  // Every row of the kind in its own order marked and deleted with F8 (the question answered
  // yes), against the engine's delete of the same records, one number at a time in one
  // transaction, on a copy of the database as it is then.
  activate();
  w.NSelectAllClick();
  {
    const std::string copy = folder + "engine.gdb";
    std::string error;
    records::DatabaseConnection engine;
    if (!records::CopyDatabaseFile(copy, folder + "Ruvelo.gdb", &error) ||
        !engine.Open(copy, kUser, kPassword, &error))
      std::fprintf(stderr, "%s\n", error.c_str());
    std::vector<qint64> numbers;
    {
      QSqlQuery q(engine.Db());
      q.setForwardOnly(true);
      if (q.exec("SELECT NUMBER FROM REPORT_NR58 ORDER BY NUMBER"))
        while (q.next()) numbers.push_back(q.value(0).toLongLong());
    }
    if (int(numbers.size()) != grid->MarkedCount())
      std::fprintf(stderr, "%d rows marked of %zu\n", grid->MarkedCount(), numbers.size());
    // A block the engine runs on its own, as a script of the same deletes in one
    // transaction runs in the engine's own tool: no statement crosses its interface.
    step("the engine's delete of every row, one number at a time", [&] {
      engine.Begin();
      QSqlQuery q(engine.Db());
      if (!q.exec("EXECUTE BLOCK AS DECLARE N INTEGER; BEGIN FOR SELECT NUMBER FROM "
                  "REPORT_NR58 ORDER BY NUMBER INTO :N DO DELETE FROM REPORT_NR58 WHERE "
                  "NUMBER = :N; END"))
        std::fprintf(stderr, "%s\n", q.lastError().text().toUtf8().constData());
      q.finish();
      if (!engine.Commit()) std::fprintf(stderr, "%s\n", engine.CommitError().c_str());
    });
    engine.Close();
    std::remove(copy.c_str());
  }
  step("delete of every marked row", [&] { QTest::keyClick(&w, Qt::Key_F8); });
  auto left = [&](const char* after) {
    QSqlQuery q(w.Database().Connection().Db());
    if (q.exec("SELECT COUNT(*) FROM REPORT_NR58") && q.next() && q.value(0).toInt() != 0)
      std::fprintf(stderr, "%d rows left after %s\n", q.value(0).toInt(), after);
  };
  left("the delete of every row");
  // The kind's rows stored again, and every row marked in the order without an index and
  // deleted with F8, against the same delete in the kind's own order.
  if (!StoreRows(folder, rows)) std::fprintf(stderr, "the rows were not stored again\n");
  readAll("SELECT COUNT(*) FROM REPORT_NR58");
  activate();
  w.DBGridTitleClick(model->ColumnOf("OBJECT"));
  if (rows > 0 && !model->KeysSorted()) std::fprintf(stderr, "the order by OBJECT is not sorted\n");
  w.NSelectAllClick();
  step("delete of every marked row, by OBJECT", [&] { QTest::keyClick(&w, Qt::Key_F8); });
  left("the delete of every row by OBJECT");
  // Stored once more, and every row marked in the order the program ships (the number
  // descending: its title clicked twice) and deleted with F8.
  if (!StoreRows(folder, rows)) std::fprintf(stderr, "the rows were not stored again\n");
  readAll("SELECT COUNT(*) FROM REPORT_NR58");
  activate();
  w.DBGridTitleClick(model->ColumnOf("NUMBER"));
  w.DBGridTitleClick(model->ColumnOf("NUMBER"));
  if (rows > 0 && model->NumberAt(0) != rows)
    std::fprintf(stderr, "the order is not the number descending\n");
  w.NSelectAllClick();
  step("delete of every marked row, in the shipped order",
       [&] { QTest::keyClick(&w, Qt::Key_F8); });
  left("the delete of every row in the shipped order");
  window->close();
  window.reset();
  return 0;
}

struct Figure {
  double ms = -1, peakMb = -1, cpuMs = -1;
};
using Figures = std::vector<std::pair<std::string, Figure>>;

bool RunChild(const char* self, const std::string& folder, bool backupDue, Figures& figures) {
  const std::string results = folder + (backupDue ? "results-backup" : "results");
  std::remove(results.c_str());
  const pid_t child = fork();
  if (child == 0) {
    execl("/proc/self/exe", self, "--measure", folder.c_str(), backupDue ? "1" : "0",
          results.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream in(results);
  std::string line;
  while (std::getline(in, line)) {
    // "step ms peakMb cpuMs"
    const auto a = line.find('\t');
    const auto b = a == std::string::npos ? a : line.find('\t', a + 1);
    const auto c = b == std::string::npos ? b : line.find('\t', b + 1);
    if (c == std::string::npos) continue;
    figures.emplace_back(line.substr(0, a),
                         Figure{std::atof(line.c_str() + a + 1), std::atof(line.c_str() + b + 1),
                                std::atof(line.c_str() + c + 1)});
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the measuring process failed (%d)\n", status);
    return false;
  }
  return true;
}

constexpr int kSamples = 3;

enum class Goal {
  Empty,
  EngineSort,
  EveryRow,
  SameWork,
  FullPage,
  EngineDelete,
  OwnOrderDelete,
  ShippedOrderDelete,
  MarksApart,
  None
};

// The export of 1,000 rows marked apart reads each where it lies, whatever the size of the
// kind: this much time and processor time for the 1,000 (a read of the kind from its first
// row to each mark takes minutes).
constexpr double kMarksApartMs = 2000;

// A short step's time on the empty kind counts as this much: the noise of the machine.
constexpr double kNoiseMs = 15;
// The kind whose rows fill every page a window shows, 1,001 of them deleted by the steps
// before: the steps that paint a page are measured against it.
constexpr int kFullPageRows = 2000;
// The kind the delete of 1,000 marked rows is measured against: the step marks 1,000 of
// its rows, as on every larger kind.
constexpr int kSameWorkRows = 10000;

Goal GoalOf(const std::string& step) {
  if (step.rfind("the engine's ", 0) == 0 || step == "a copy of the database file")
    return Goal::None;
  if (step.find("without an index") != std::string::npos || step == "search")
    return Goal::EngineSort;
  for (const char* every : {"delete of the current row",
                            "a record stored and the reload that shows it",
                            "locate of a row near the end", "Ctrl+End after a reload",
                            "marking every row after a reload",
                            "table export", "table export of every row marked, by OBJECT",
                            "global search window, first opening",
                            "start, the backup due"})
    if (step == every) return Goal::EveryRow;
  if (step == "delete of 1,000 marked rows") return Goal::SameWork;
  if (step == "table export of 1,000 marks apart") return Goal::MarksApart;
  if (step == "delete of every marked row, by OBJECT") return Goal::OwnOrderDelete;
  if (step == "delete of every marked row, in the shipped order") return Goal::ShippedOrderDelete;
  if (step == "print preview's first page" || step == "global search window, second opening")
    return Goal::FullPage;
  if (step == "delete of every marked row") return Goal::EngineDelete;
  return Goal::Empty;
}

// The engine's own work on the rows a step acts on, of the figures of the same size.
double EngineWork(const std::string& step, const std::map<std::string, Figure>& now) {
  auto ms = [&](const char* name) {
    const auto found = now.find(name);
    return found == now.end() ? 0.0 : found->second.ms;
  };
  if (step == "table export") return ms("the engine's read of every row");
  if (step == "table export of every row marked, by OBJECT")
    return ms("the engine's read of every row by OBJECT");
  if (step == "global search window, first opening")
    return ms("the engine's copy of the kind into the union table");
  if (step == "start, the backup due") return ms("start") + ms("a copy of the database file");
  if (GoalOf(step) == Goal::EngineSort) return ms("the engine's sort of the keys by OBJECT");
  return ms("the engine's count of the kind");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--measure")
    return Measure(argv[2], std::string(argv[3]) == "1", argv[4]);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {100000, 1000000};
  // The empty kind, and the kinds the steps that do the same work at every size compare
  // with.
  for (int reference : {0, kFullPageRows, kSameWorkRows})
    if (std::find(sizes.begin(), sizes.end(), reference) == sizes.end())
      sizes.push_back(reference);
  std::sort(sizes.begin(), sizes.end());
  int argcApp = 1;
  char name[] = "bench_grid";
  char* argvApp[] = {name, nullptr};
  QCoreApplication app(argcApp, argvApp);
  std::map<std::string, Figure> empty;
  std::map<std::string, Figure> fullPage;  // the steps at kFullPageRows
  std::map<std::string, Figure> sameWork;  // the steps at kSameWorkRows
  bool allMet = true;
  for (int rows : sizes) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    QElapsedTimer filling;
    filling.start();
    if (!MakeFolder(folder, rows)) return 1;
    std::printf("== %d rows (made in %.1f s; the median of %d samples)\n", rows,
                double(filling.elapsed()) / 1000, kSamples);
    // Each sample starts from the program folder as made: its database, its settings (a
    // sample leaves its sort order and current row behind), no backup of the day yet.
    QDir made(dir.filePath("made"));
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    if (!made.mkpath(".")) return 1;
    for (const QString& file : files)
      if (!QFile::copy(dir.filePath(file), made.filePath(file))) return 1;
    std::vector<Figures> samples(kSamples);
    for (Figures& sample : samples) {
      for (const QString& file : QDir(dir.path()).entryList(QDir::Files))
        QFile::remove(dir.filePath(file));
      for (const QString& file : files)
        if (!QFile::copy(made.filePath(file), dir.filePath(file))) return 1;
      if (!RunChild(argv[0], folder, true, sample) || !RunChild(argv[0], folder, false, sample))
        return 1;
    }
    Figures figures = samples.front();
    for (std::size_t i = 0; i < figures.size(); ++i) {
      std::vector<double> ms, mb, cpu;
      for (const Figures& sample : samples)
        if (i < sample.size() && sample[i].first == figures[i].first) {
          ms.push_back(sample[i].second.ms);
          mb.push_back(sample[i].second.peakMb);
          cpu.push_back(sample[i].second.cpuMs);
        }
      std::sort(ms.begin(), ms.end());
      std::sort(mb.begin(), mb.end());
      std::sort(cpu.begin(), cpu.end());
      figures[i].second = Figure{ms[ms.size() / 2], mb[mb.size() / 2], cpu[cpu.size() / 2]};
    }
    std::map<std::string, Figure> now(figures.begin(), figures.end());
    if (rows == kFullPageRows) fullPage = now;
    if (rows == kSameWorkRows) sameWork = now;
    for (const auto& [step, figure] : figures) {
      if (step == "held rows") {
        std::printf("  the model holds %.0f rows at the end\n", figure.ms);
        continue;
      }
      const Goal goal = GoalOf(step);
      // The empty kind and the kind that fills every page are what the steps are measured
      // against. The same work at every size is measured against its kind; on smaller kinds
      // it is no such work and has no goal.
      if (rows == 0 || rows == kFullPageRows || goal == Goal::None ||
          ((goal == Goal::SameWork || goal == Goal::ShippedOrderDelete) &&
           rows <= kSameWorkRows) ||
          (goal == Goal::FullPage && rows < kFullPageRows)) {
        if (rows == 0) empty[step] = figure;
        std::printf("  %-52s %9.1f ms %8.1f MB %9.1f ms CPU\n", step.c_str(), figure.ms,
                    figure.peakMb, figure.cpuMs);
        continue;
      }
      const Figure base = empty[step];
      const double emptyMs = std::max(base.ms, kNoiseMs);
      double goalMs = 1.5 * emptyMs;
      if (goal == Goal::EveryRow || goal == Goal::EngineSort)
        goalMs = 1.5 * (emptyMs + EngineWork(step, now));
      if (goal == Goal::SameWork) goalMs = 1.5 * std::max(sameWork[step].ms, kNoiseMs);
      if (goal == Goal::FullPage) goalMs = 1.5 * std::max(fullPage[step].ms, kNoiseMs);
      // The steps whose goal is the processor time of the engine's own work: on a shared
      // machine the time of the clock tells the load more than the step.
      double goalCpuMs = -1;
      if (goal == Goal::EngineDelete) {
        goalCpuMs = 4 * now["the engine's delete of every row, one number at a time"].cpuMs +
                    1.5 * std::max(base.cpuMs, kNoiseMs);
        goalMs = -1;
      }
      if (goal == Goal::MarksApart) goalMs = goalCpuMs = kMarksApartMs;
      // The delete of every row marked in an order without an index goes through the table
      // in its own order: as the delete in that order does.
      const Figure ownOrder = now["delete of every marked row"];
      if (goal == Goal::OwnOrderDelete) {
        goalMs = 1.5 * std::max(ownOrder.ms, kNoiseMs);
        goalCpuMs = 1.5 * std::max(ownOrder.cpuMs, kNoiseMs);
      }
      // In the shipped order the same work as in the kind's own order, turned round.
      if (goal == Goal::ShippedOrderDelete) {
        goalMs = 1.5 * std::max(ownOrder.ms, kNoiseMs);
        goalCpuMs = 1.1 * std::max(ownOrder.cpuMs, kNoiseMs);
      }
      if (goal == Goal::EveryRow && step.rfind("table export", 0) == 0) {
        const char* read = step == "table export" ? "the engine's read of every row"
                                                  : "the engine's read of every row by OBJECT";
        goalCpuMs = 1.5 * (std::max(base.cpuMs, kNoiseMs) + now[read].cpuMs);
        goalMs = -1;
      }
      // The export in an order without an index holds the engine's sort of the rows besides:
      // as much as the engine's own read of them in that order holds above its read on the
      // empty kind.
      const char* sortedRead = "the engine's read of every row by OBJECT";
      const double goalMb =
          (goal == Goal::OwnOrderDelete || goal == Goal::ShippedOrderDelete
               ? std::max(base.peakMb, ownOrder.peakMb)
               : base.peakMb) +
          100 +
          (step == "table export of every row marked, by OBJECT"
               ? std::max(0.0, now[sortedRead].peakMb - empty[sortedRead].peakMb)
               : 0.0);
      const bool met = (goalMs < 0 || figure.ms <= goalMs) &&
                       (goalCpuMs < 0 || figure.cpuMs <= goalCpuMs) && figure.peakMb <= goalMb;
      allMet = allMet && met;
      const std::string goalOfTime =
          goalMs < 0 ? std::string("(no goal)") : "(goal " + std::to_string(int(goalMs)) + ")";
      const std::string goalOfCpu = goalCpuMs < 0 ? std::string()
                                                  : " (goal " + std::to_string(int(goalCpuMs)) + ")";
      std::printf("  %-52s %9.1f ms %-13s %8.1f MB (goal %.0f) %9.1f ms CPU%s %s\n", step.c_str(),
                  figure.ms, goalOfTime.c_str(), figure.peakMb, goalMb, figure.cpuMs,
                  goalOfCpu.c_str(), met ? "OK" : ("FAILS: " + step).c_str());
    }
  }
  return allMet ? 0 : 2;
}
