#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QTest>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QSqlError>
#include <QScrollBar>
#include <QSqlQuery>

#include "testsupport/FileSizeLimit.h"
#include "testsupport/TempDir.h"
#include "testsupport/QtApp.h"
#include "testsupport/TestUtil.h"
#include "config/CfgFile.h"
#include "config/FormsConfig.h"
#include "config/Language.h"
#include "config/TablesConfig.h"
#include "gui/AppExceptions.h"
#include "gui/Application.h"
#include "gui/QtTranslations.h"
#include "forms/FormMain.h"
#include "forms/FormMessage.h"
#include "forms/FormOtchet.h"
#include "forms/FormPassWord.h"
#include "forms/FormNastr.h"
#include "forms/FormPrint.h"
#include "forms/FormViborGlobal.h"
#include "gui/Widgets.h"
#include "forms/GridModel.h"
#include "forms/RecordGrid.h"
#include "forms/tests/GridGestures.h"
#include "forms/tests/MenuChoice.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "records/Database.h"
#include "records/LockWait.h"
#include "records/SchemaUpgrade.h"

using namespace forms;

namespace {

const char* kUser = "SYSDBA";
const char* kPassword = "tulipgate";

std::vector<std::string> Field(int n, const char* name, const char* title, int type, int index,
                               int width = 80) {
  return {"[Tables\\Table1\\Field" + std::to_string(n) + "]",
          std::string("\"FieldName\"=\"") + name + "\"",
          std::string("\"Title\"=\"") + title + "\"",
          "\"TypeField\"=\"" + std::to_string(type) + "\"",
          "\"Visible\"=\"1\"",
          "\"Width\"=\"" + std::to_string(width) + "\"",
          "\"ViborType\"=\"0\"",
          "\"Checked\"=\"1\"",
          "\"Index\"=\"" + std::to_string(index) + "\"",
          ""};
}

// A program folder with "Tables.cfg" (two record kinds), "Forms.cfg", the languages of
// a two-language dictionary, and a database made from "Tables.cfg" holding five records.
class MainWindowTest : public ::testing::Test {
 protected:
  TempDir dir;
  formstest::ScopedPrompts prompts;
  std::string dbPath;
  std::unique_ptr<TFormMain> window;

  void SetUp() override {
    formstest::ClearDictionary();
    platform::SetProgramFolderOverride(dir.Path());
    std::vector<std::string> tables = {
        "[Tables]", "\"TablesCount\"=\"2\"", "\"LanguageNumber\"=\"1\"", "",
        "[Tables\\Table1]", "\"TableName\"=\"PROTOCOL_A\"", "\"TableTitle\"=\"Протоколы А\"",
        "\"KodType\"=\"259\"", "\"TypeVisible\"=\"1\"", "\"FieldsCount\"=\"4\"", ""};
    for (auto& part : {Field(1, "NUMBER", "Номер", 1, 0), Field(2, "RECORD", "Запись", 1, 1),
                       Field(3, "OBJECT", "Объект", 2 | (40 << 4), 2),
                       Field(4, "DATA", "Данные", 11, 3)})
      tables.insert(tables.end(), part.begin(), part.end());
    for (const char* line :
         {"[Tables\\Table1\\Sortir]", "\"Count\"=\"0\"", "", "[Tables\\Table2]",
          "\"TableName\"=\"REPORT_X\"", "\"TableTitle\"=\"Отчеты\"", "\"KodType\"=\"20997\"",
          "\"TypeVisible\"=\"1\"", "\"FieldsCount\"=\"2\"", "", "[Tables\\Table2\\Field1]",
          "\"FieldName\"=\"NUMBER\"", "\"Title\"=\"Номер\"", "\"TypeField\"=\"1\"",
          "\"Visible\"=\"1\"", "\"Width\"=\"60\"", "\"Checked\"=\"1\"", "\"Index\"=\"0\"", "",
          "[Tables\\Table2\\Field2]", "\"FieldName\"=\"DATA\"", "\"Title\"=\"Данные\"",
          "\"TypeField\"=\"11\"", "\"Visible\"=\"1\"", "\"Width\"=\"60\"", "\"Checked\"=\"1\"",
          "\"Index\"=\"1\"", ""})
      tables.push_back(line);
    ASSERT_TRUE(CfgWriteLines(dir.File("Tables.cfg"), tables));
    ASSERT_TRUE(WriteFormsConfig(dir.File("Forms.cfg"), dir.File("Tables.cfg")));
    ASSERT_TRUE(CfgWriteLines(dir.File("Languages.cfg"),
                              {"[Languages]", "\"Count\"=\"2\"", "\"Number\"=\"1\"", "",
                               "[Languages\\Language1]", "\"ID\"=\"RUS\"", "\"Title\"=\"Russian\"",
                               "", "[Languages\\Language2]", "\"ID\"=\"GBR\"",
                               "\"Title\"=\"English\"", ""}));
    std::vector<std::string> dictionary;
    for (auto [key, rus, eng] : {std::tuple{"PROTOCOL_A", "Протоколы А", "Protocols A"},
                                 {"REPORT_X", "Отчеты", "Reports"},
                                 {"NUMBER", "Номер", "Number"},
                                 {"OBJECT", "Объект", "Object"},
                                 {"LabelType", "Вид записи", "Record kind"},
                                 {"NOperation", "&Данные", "&Data"},
                                 {"NDelZap", "&Удалить записи", "&Delete records"},
                                 {"ToolButtonDeleteZap", "Удалить записи", "Delete records"},
                                 {"TextStatusBar7", "Выделено", "Selected"}}) {
      dictionary.push_back(std::string("[") + key + "]");
      dictionary.push_back(std::string("\"1\"=\"") + rus + "\"");
      dictionary.push_back(std::string("\"2\"=\"") + eng + "\"");
      dictionary.push_back("");
    }
    ASSERT_TRUE(CfgWriteLines(dir.File("Languages.txt"), dictionary));

    dbPath = dir.File("Ruvelo.gdb");
    std::string error;
    ASSERT_TRUE(records::CreateDatabaseFile(dbPath, kUser, kPassword, &error)) << error;
    ASSERT_TRUE(records::UpgradeDatabaseSchema(dir.File("Tables.cfg"), dbPath, kUser, kPassword));
    records::DatabaseConnection db;
    ASSERT_TRUE(db.Open(dbPath, kUser, kPassword, &error)) << error;
    const std::pair<int, const char*> rows[] = {
        {1, "bridge"}, {2, "rail"}, {3, "pipe's end"}, {4, "rail"}, {5, "stairs"}};
    for (auto [number, object] : rows) {
      QSqlQuery q(db.Db());
      q.prepare("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT, DATA) VALUES (?, ?, ?, ?)");
      q.addBindValue(number);
      q.addBindValue(100 + number);
      q.addBindValue(QString::fromUtf8(object));
      q.addBindValue(QByteArray(number == 2 ? 0 : 10, char('a' + number)));
      ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    db.Close();
  }

  void TearDown() override {
    if (window) {
      window->close();
      window.reset();
    }
    platform::SetProgramFolderOverride("");
    formstest::ClearDictionary();
  }

  TFormMain& Start(const std::string& location = "", MainServices services = {}) {
    window = std::make_unique<TFormMain>(
        std::make_unique<MainDatabase>(location.empty() ? dbPath : location),
        std::move(services));
    gui::Guarded([&] { window->FormCreate(); });
    window->resize(900, 500);
    window->show();
    return *window;
  }

  std::vector<std::string> Column(const char* field) {
    RecordModel* model = window->DBGrid->Model();
    int column = model->ColumnOf(field);
    std::vector<std::string> values;
    for (int r = 0; r < model->rowCount(); ++r)
      values.push_back(model->index(r, column).data().toString().toStdString());
    return values;
  }

  static struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
  }

  // The first kind holds records 1 to `rows`: those of SetUp, then numbers 6 on.
  std::string FileText(const char* name) {
    std::string text;
    platform::ReadFileBytes(dir.File(name), text);
    return text;
  }

  // Records 6..last: RECORD the number, OBJECT "o" and the number modulo 7, NULL for every
  // eleventh.
  void AddRows(int last) {
    records::DatabaseConnection db;
    std::string error;
    ASSERT_TRUE(db.Open(dbPath, kUser, kPassword, &error)) << error;
    ASSERT_TRUE(db.Begin());
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.prepare("EXECUTE BLOCK (LAST INTEGER = ?) AS DECLARE N INTEGER = 6; BEGIN "
                          "WHILE (N <= LAST) DO BEGIN INSERT INTO PROTOCOL_A (NUMBER, RECORD, "
                          "OBJECT) VALUES (:N, :N, IIF(MOD(:N, 11) = 0, NULL, 'o' || MOD(:N, 7))); "
                          "N = N + 1; END END"))
        << q.lastError().text().toStdString();
    q.addBindValue(last);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    q.finish();
    ASSERT_TRUE(db.Commit());
    db.Close();
  }

  void Click(int row, Qt::KeyboardModifiers modifiers) {
    RecordGridView* grid = window->DBGrid;
    int column = grid->Model()->ColumnOf("OBJECT");
    QPoint p = grid->visualRect(grid->Model()->index(row, column)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, p, grid->viewport()->mapToGlobal(p), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        modifiers);
      QApplication::sendEvent(grid->viewport(), &event);
    }
  }
};

TEST_F(MainWindowTest, StartsOnTheCurrentKindWithTheProgramTitle) {
  TFormMain& w = Start();
  EXPECT_EQ(w.windowTitle().toStdString(), "KorvanLodex - Ver. 1.94");
  EXPECT_TRUE(w.Created());
  EXPECT_EQ(w.CBType->currentText().toStdString(), "Протоколы А");
  EXPECT_EQ(Column("NUMBER"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // The record bytes never enter the grid.
  EXPECT_EQ(Column("DATA")[0], "(BLOB)");
  EXPECT_NE(w.TraceText().find("FormShow End"), std::string::npos);
  EXPECT_EQ(w.StatusText(2).toStdString(), "Выборка: Все записи");
  // The commands of parts that are not there are disabled, not pretending.
  EXPECT_FALSE(w.Item("NReadFilesDevice")->isEnabled());
  EXPECT_FALSE(w.Item("NReadFile")->isEnabled());
  EXPECT_TRUE(w.Item("NDelZap")->isEnabled());
  // Every tool button shows a picture, never its text.
  for (QToolButton* b : w.findChildren<QToolButton*>(QRegularExpression("^ToolButton")))
    EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
  // The window message of another start shows its numbers.
  w.ShowReceivedMessage(5, -1);
  EXPECT_EQ(w.StatusText(0).toStdString(), "Получено: W - 5. L - -1. N - 0");
}

TEST_F(MainWindowTest, SavedListIsImportedOnceTheWindowIsOnTheScreen) {
  int imports = 0;
  bool shownThen = false;
  bool gridThen = false;
  MainServices services;
  services.ImportSaveList = [&] {
    ++imports;
    shownThen = window->isVisible() && window->windowHandle() &&
                window->windowHandle()->isExposed();
    gridThen = window->DBGrid->Model()->rowCount() == 5;
    // Two records stored, each told and followed by a refresh, as the import's link does.
    for (int number : {6, 7}) {
      QSqlQuery q(window->Database().Connection().Db());
      ASSERT_TRUE(q.exec(QString("INSERT INTO PROTOCOL_A (NUMBER, RECORD) VALUES (%1, 1)")
                             .arg(number)));
      window->NoteStoredRecord("PROTOCOL_A", number);
      window->RefreshRecordGrid();
    }
  };
  Start("", std::move(services));
  // show() comes back at once: the import waits for the event loop.
  EXPECT_EQ(imports, 0);
  ASSERT_TRUE(formstest::WaitFor([&] { return imports > 0; }));
  EXPECT_TRUE(shownThen);
  EXPECT_TRUE(gridThen);
  QCoreApplication::processEvents();
  EXPECT_EQ(imports, 1);
  // The grid shows the last record stored.
  EXPECT_EQ(window->DBGrid->Model()->NumberAt(window->DBGrid->CurrentRow()), 7);
}

TEST_F(MainWindowTest, PreviewLeavesTheWindowsWidgetsWhereTheyAre) {
  TFormMain& w = Start();
  QWidget* const widgets[] = {w.DBGrid, w.CBType, w.PanelTableType, w.ToolBarMain,
                              w.ToolBarDocum, w.CoolBarMain};
  std::vector<QWidget*> parents;
  for (QWidget* widget : widgets) parents.push_back(widget->parentWidget());
  bool gridStaysMeanwhile = false;
  int copiedRows = -1;
  formstest::WhenOpen(*w.FormPrint, [&] {
    gridStaysMeanwhile = w.DBGrid->isVisible() && w.DBGrid->parentWidget() == w.PanelMain;
    if (QTableView* copy = w.FormPrint->Table()) copiedRows = copy->model()->rowCount();
    w.FormPrint->NExitClick();
  }, "the print preview");
  w.NPreViewClick();
  EXPECT_TRUE(gridStaysMeanwhile);
  EXPECT_EQ(copiedRows, 5);
  for (std::size_t i = 0; i < parents.size(); ++i)
    EXPECT_EQ(widgets[i]->parentWidget(), parents[i]) << widgets[i]->objectName().toStdString();
  EXPECT_EQ(w.PanelMain->layout()->indexOf(w.DBGrid), 1);
  EXPECT_EQ(w.FormPrint->Table(), nullptr);
}

// The font of `view` set to shape the text, as Qt's default does.
QFont ShapingFont(const QWidget* view) {
  QFont font = view->font();
  font.setStyleStrategy(QFont::PreferDefault);
  return font;
}

// A cell of `view` as the view draws it, and as the same view draws it with ShapingFont.
std::pair<QImage, QImage> DrawnAndShaped(QTableView* view, const QModelIndex& index) {
  view->scrollTo(index);
  const QRect cell = view->visualRect(index);
  auto grab = [&] {
    return view->viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);
  };
  const QImage shown = grab();
  const QFont font = view->font();
  const bool own = view->testAttribute(Qt::WA_SetFont);
  view->setFont(ShapingFont(view));
  const QImage shaped = grab();
  view->setFont(own ? font : QFont());
  return {shown, shaped};
}

// The texts of the records 6 on, each in the OBJECT cell of its record: Arabic, whose letters
// join and whose lam and alef make one sign, and Latin, whose kerning decides whether it
// fits its column.
const char* const kShapedTexts[] = {"فحص الأنابيب", "Peña Ñúñez, Yáñez"};

// Every text of kShapedTexts drawn in its OBJECT cell of `view` exactly as Qt draws it shaped.
void ExpectCellsDrawnShaped(QTableView* view, const char* where) {
  auto* model = qobject_cast<RecordModel*>(view->model());
  ASSERT_NE(model, nullptr) << where;
  const int column = model->ColumnOf("OBJECT");
  ASSERT_GE(column, 0) << where;
  view->setColumnWidth(column, 220);
  for (const char* text : kShapedTexts) {
    const QString shown = QString::fromUtf8(text);
    SCOPED_TRACE(std::string(where) + ": " + text);
    // Shaped, the text is not as wide as its letters side by side: a font here has its
    // glyphs and the forms or kerning they take together.
    const QFontMetricsF metrics(ShapingFont(view));
    qreal letters = 0;
    for (QChar letter : shown) letters += metrics.horizontalAdvance(letter);
    ASSERT_NE(metrics.horizontalAdvance(shown), letters)
        << "no font here shapes this text: scripts/install-deps installs one with Arabic "
           "glyphs (fc-list :lang=ar)";
    int row = 0;
    while (row < model->rowCount() && model->index(row, column).data().toString() != shown)
      ++row;
    ASSERT_LT(row, model->rowCount());
    const auto [drawn, shaped] = DrawnAndShaped(view, model->index(row, column));
    EXPECT_TRUE(drawn == shaped);
  }
}

// A note in Arabic and a Latin name with kerning, each as the main grid, the print preview
// and the global search window draw it: as Qt shapes it.
TEST_F(MainWindowTest, CellTextsAreDrawnShapedInTheGridThePreviewAndTheGlobalSearch) {
  {
    records::DatabaseConnection db;
    std::string error;
    ASSERT_TRUE(db.Open(dbPath, kUser, kPassword, &error)) << error;
    int number = 6;
    for (const char* text : kShapedTexts) {
      QSqlQuery q(db.Db());
      q.prepare("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (?, 1, ?)");
      q.addBindValue(number++);
      q.addBindValue(QString::fromUtf8(text));
      ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
  }
  TFormMain& w = Start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, formstest::kExpectMs));
  ExpectCellsDrawnShaped(w.DBGrid, "the main grid");
  bool previewed = false;
  formstest::WhenOpen(*w.FormPrint, [&] {
    if (QTableView* copy = w.FormPrint->Table()) {
      ExpectCellsDrawnShaped(copy, "the print preview");
      previewed = true;
    }
    w.FormPrint->NExitClick();
  }, "the print preview");
  formstest::ChooseMenuItem(w, "NPreView");
  EXPECT_TRUE(previewed);
  bool searched = false;
  TFormViborGlobal& global = *w.FormViborGlobal;
  formstest::WhenOpen(global, [&] {
    ExpectCellsDrawnShaped(global.DBGrid_ViborGlobal, "the global search window");
    searched = true;
    global.NCloseClick();
  }, "the global search window");
  formstest::ChooseMenuItem(w, "NGlobalSearch");
  EXPECT_TRUE(searched);
}

// Which way the arrow drawn on a column title points: 1 up, -1 down, 0 none drawn. The
// title is drawn with its arrow and without it; the pixels that differ in the place the
// style gives the arrow are the arrow's, which points up where its rows widen downwards.
int DrawnArrow(QHeaderView* header, int section) {
  const QRect place(header->sectionViewportPosition(section), 0, header->sectionSize(section),
                    header->height());
  const auto draw = [&] {
    return header->viewport()->grab(place).toImage().convertToFormat(QImage::Format_RGB32);
  };
  QStyleOptionHeader option;
  option.initFrom(header);
  option.rect = QRect(QPoint(0, 0), place.size());
  option.orientation = Qt::Horizontal;
  option.state |= QStyle::State_Horizontal;
  const QRect arrow =
      header->style()->subElementRect(QStyle::SE_HeaderArrow, &option, header) & option.rect;
  const bool shown = header->isSortIndicatorShown();
  const QImage with = draw();
  header->setSortIndicatorShown(false);
  const QImage without = draw();
  header->setSortIndicatorShown(shown);
  std::vector<int> widths;  // of the arrow's rows, top down
  for (int y = arrow.top(); y <= arrow.bottom(); ++y) {
    int width = 0;
    for (int x = arrow.left(); x <= arrow.right(); ++x)
      width += with.pixel(x, y) != without.pixel(x, y);
    if (width > 0) widths.push_back(width);
  }
  if (widths.size() < 2) return 0;
  const int top = widths.front(), bottom = widths.back();
  return top < bottom ? 1 : top > bottom ? -1 : 0;
}

TEST_F(MainWindowTest, RowHeaderSortArrowAndTheRowOfANewRecord) {
  {
    // Three-digit row numbers.
    records::DatabaseConnection db;
    std::string error;
    ASSERT_TRUE(db.Open(dbPath, kUser, kPassword, &error)) << error;
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.prepare("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (?, ?, 'x')"));
    for (int number = 6; number <= 120; ++number) {
      q.addBindValue(number);
      q.addBindValue(100 + number);
      ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    q.finish();
    db.Close();
  }
  TFormMain& w = Start();
  w.DBGrid->GoToRow(119);
  QApplication::processEvents();
  QHeaderView* rows = w.DBGrid->verticalHeader();
  EXPECT_GE(rows->width(), rows->fontMetrics().horizontalAdvance("120"));
  EXPECT_GE(rows->width(), rows->sizeHint().width());

  QHeaderView* titles = w.DBGrid->horizontalHeader();
  EXPECT_FALSE(titles->isSortIndicatorShown());
  // A click on a title sorts by its column, a second one turns the order round; the arrow
  // drawn on the title points up for an ascending order and down for a descending one, as
  // the settings window's sort page shows them.
  const int record = w.DBGrid->Model()->ColumnOf("RECORD");
  std::set<bool> orders;
  for (int click = 0; click < 2; ++click) {
    SCOPED_TRACE(click);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(record) +
                                 titles->sectionSize(record) / 2,
                             titles->height() / 2));
    ASSERT_FALSE(w.Grid().State.SortList.empty());
    EXPECT_EQ(w.Grid().State.SortList.front().FieldName, "RECORD");
    EXPECT_TRUE(titles->isSortIndicatorShown());
    EXPECT_EQ(titles->sortIndicatorSection(), record);
    const bool ascending = w.Grid().State.SortList.front().Ascending;
    orders.insert(ascending);
    EXPECT_EQ(DrawnArrow(titles, record), ascending ? 1 : -1)
        << (ascending ? "ascending" : "descending");
  }
  EXPECT_EQ(orders.size(), 2u) << "a second click kept the order";

  // A record stored (as an import stores it, its link telling it and refreshing the grid)
  // becomes the current row of the refresh; a reload with nothing new keeps the current row.
  w.DBGrid->GoToRow(1);
  const qint64 kept = w.DBGrid->Model()->NumberAt(1);
  w.ReloadRecordGrid();
  EXPECT_EQ(w.DBGrid->Model()->NumberAt(w.DBGrid->CurrentRow()), kept);
  QSqlQuery q(w.Database().Connection().Db());
  ASSERT_TRUE(q.exec("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (121, 1, 'mast')"))
      << q.lastError().text().toStdString();
  w.NoteStoredRecord("PROTOCOL_A", 121);
  w.RefreshRecordGrid();
  EXPECT_EQ(w.DBGrid->Model()->NumberAt(w.DBGrid->CurrentRow()), 121);
}

TEST_F(MainWindowTest, ADatabaseThatCannotBeOpenedIsNamedWithDatabaseCfg) {
  const std::string missing = dir.File("missing.gdb");
  TFormMain& w = Start(missing);
  QApplication::processEvents();
  ASSERT_EQ(prompts->boxes.size(), 1u);
  const std::string& text = prompts->boxes[0].text;
  EXPECT_NE(text.find(missing), std::string::npos) << text;
  EXPECT_NE(text.find("Database.cfg"), std::string::npos) << text;
  EXPECT_NE(text.find("Не удалось открыть базу данных"), std::string::npos) << text;
  // No developer panel for the operator: neither the document pane nor its trace page.
  EXPECT_FALSE(w.PanelDocum->isVisible());
  EXPECT_FALSE(w.MemoTest->isVisible());
}

TEST_F(MainWindowTest, SelectionSearchUsedOnceAndSortAreBoundStatements) {
  TFormMain& w = Start();
  auto& fields = w.Grid().State.FieldList;
  ASSERT_EQ(fields.size(), 4u);
  fields[2].ViborType = 1;
  fields[2].ViborValue = "rail";
  w.ReloadRecordGrid();
  EXPECT_EQ(Column("NUMBER"), (std::vector<std::string>{"2", "4"}));
  EXPECT_EQ(w.Grid().Values(), (std::vector<std::string>{"rail"}));
  EXPECT_EQ(w.Grid().Sql().find("rail"), std::string::npos);
  EXPECT_EQ(w.StatusText(2).toStdString(), "Выборка: \"Объект\"=\"rail\"");

  // A quote in a value is only a value.
  fields[2].ViborType = 0;
  w.Grid().State.SearchParams.Value = "pipe's*";
  w.Grid().State.SearchParams.FieldIndex = 2;
  w.ReloadRecordGrid();
  EXPECT_EQ(Column("NUMBER"), (std::vector<std::string>{"3"}));
  EXPECT_EQ(w.Grid().Values(), (std::vector<std::string>{"pipe's%"}));
  w.NResetTableClick();  // the search applied to one reload
  EXPECT_EQ(Column("NUMBER").size(), 5u);

  // A title click sorts by the column, a second one turns it round.
  int object = w.DBGrid->Model()->ColumnOf("OBJECT");
  w.DBGridTitleClick(object);
  EXPECT_EQ(Column("OBJECT"),
            (std::vector<std::string>{"bridge", "pipe's end", "rail", "rail", "stairs"}));
  EXPECT_NE(w.Grid().Sql().find("ORDER BY \"OBJECT\""), std::string::npos);
  w.DBGridTitleClick(object);
  EXPECT_EQ(Column("OBJECT").front(), "stairs");
  EXPECT_NE(w.Grid().Sql().find("ORDER BY \"OBJECT\" DESC"), std::string::npos);
  QFont font = w.DBGrid->Model()->headerData(object, Qt::Horizontal, Qt::FontRole).value<QFont>();
  EXPECT_TRUE(font.bold());
}

TEST_F(MainWindowTest, PlainClickMarksNothingCtrlClickMarksAndDeleteRemovesTheMarked) {
  TFormMain& w = Start();
  Click(1, Qt::NoModifier);
  EXPECT_EQ(w.DBGrid->MarkedCount(), 0);
  EXPECT_EQ(w.DBGrid->CurrentRow(), 1);
  Click(1, Qt::ControlModifier);
  Click(3, Qt::ControlModifier);
  EXPECT_EQ(w.DBGrid->MarkedCount(), 2);
  EXPECT_EQ(w.StatusText(1).toStdString(), "Выделено: 2");
  Click(4, Qt::NoModifier);  // a plain click clears the marks
  EXPECT_EQ(w.DBGrid->MarkedCount(), 0);

  Click(1, Qt::ControlModifier);
  Click(3, Qt::ControlModifier);
  prompts->answerYes = false;
  w.NDelZapClick();
  EXPECT_EQ(prompts->questions.back(), "Вы действительно хотите удалить данные записи?");
  EXPECT_EQ(Column("NUMBER").size(), 5u);  // No deletes nothing

  prompts->answerYes = true;  // the marks are still there
  w.NDelZapClick();
  EXPECT_EQ(Column("NUMBER"), (std::vector<std::string>{"1", "3", "5"}));

  // Without marks the current row goes, and the grid stands on the row before it.
  Click(2, Qt::NoModifier);
  w.NDelZapClick();
  EXPECT_EQ(prompts->questions.back(), "Вы действительно хотите удалить данную запись?");
  EXPECT_EQ(Column("NUMBER"), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(w.DBGrid->Model()->NumberAt(w.DBGrid->CurrentRow()), 3);

  w.NSelectAllClick();
  EXPECT_EQ(w.DBGrid->MarkedCount(), 2);
}

// A kind many times larger than the grid's pages: a reload reads its first page and counts
// nothing, the scroll bar grows a page at a time as the view comes to its end, and a locate,
// the delete of the current row, Ctrl+End and the marking of every row hold no more than the
// model's pages, with the rows, order, current row and marks the grid always had.
TEST_F(MainWindowTest, ALargeKindIsShownAndWalkedAPageAtATime) {
  constexpr int kRows = 40000;
  // OBJECT of a record; "" stands for NULL.
  auto object = [](int number) {
    const char* fixture[] = {"bridge", "rail", "pipe's end", "rail", "stairs"};
    if (number <= 5) return std::string(fixture[number - 1]);
    return number % 11 == 0 ? std::string() : "o" + std::to_string(number % 7);
  };
  AddRows(kRows);
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  const int bound = RecordModel::kPageRows * RecordModel::kCachedPages;
  ASSERT_LT(bound * 8, kRows);
  auto shown = [&] { return model->NumberAt(grid->CurrentRow()); };
  // The first page, and a scroll bar that grows as the operator scrolls to its end.
  EXPECT_EQ(model->rowCount(), RecordModel::kPageRows);
  EXPECT_FALSE(model->Counted());
  grid->setFocus();
  for (int page = 1; page <= 3; ++page) {
    grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QTest::qWait(0);
    EXPECT_GE(model->rowCount(), (page + 1) * RecordModel::kPageRows) << page;
  }
  const int walked = model->rowCount();
  for (int row : {0, walked / 2, walked - 1}) EXPECT_EQ(model->NumberAt(row), row + 1) << row;
  EXPECT_LE(model->HeldRows(), bound);

  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(model->rowCount(), kRows);
  EXPECT_EQ(grid->CurrentRow(), kRows - 1);
  EXPECT_EQ(shown(), kRows);
  for (int row : {kRows - 1 - RecordModel::kPageRows, kRows / 3})
    EXPECT_EQ(model->NumberAt(row), row + 1) << row;
  EXPECT_LE(model->HeldRows(), bound);

  // F5 stands on the row the operator stood on, where it stood in view: at the end, near it,
  // in the middle, a few pages down, on the first page.
  for (int row : {kRows - 1, kRows - 300, kRows / 2, 2000, 3}) {
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    grid->GoToRow(row);
    const int top = grid->rowAt(0);
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_EQ(grid->CurrentRow(), row);
    EXPECT_EQ(grid->rowAt(0), top) << row;  // the rows stay where they stood in view
    EXPECT_EQ(shown(), row + 1);
    for (int near : {row - 1, row + 1}) {
      if (near >= 0 && near < kRows) {
        EXPECT_EQ(model->NumberAt(near), near + 1) << row;
      }
    }
    EXPECT_LE(model->HeldRows(), bound);
  }
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);

  // Sorted by a column of repeated values and NULLs, then turned round: rows equal in it keep
  // the order of their numbers, NULL comes first, then last, and each reload stands on the
  // row it stood on.
  std::vector<std::pair<std::string, int>> order;
  for (bool ascending : {true, false}) {
    w.DBGridTitleClick(model->ColumnOf("OBJECT"));
    order.clear();
    for (int number = 1; number <= kRows; ++number) order.emplace_back(object(number), number);
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
      if (a.first != b.first) return ascending ? a.first < b.first : a.first > b.first;
      return a.second < b.second;
    });
    auto placeOf = [&](int number) {
      return int(std::find(order.begin(), order.end(), std::pair{object(number), number}) -
                 order.begin());
    };
    const int place = placeOf(kRows);
    EXPECT_EQ(grid->CurrentRow(), place) << ascending;
    EXPECT_EQ(shown(), kRows) << ascending;
    EXPECT_EQ(model->CountAll(), kRows) << ascending;
    for (int row : {0, 4, 5, 6, kRows / 2, place - 1, place + 1, kRows - 1})
      EXPECT_EQ(model->NumberAt(row), order[std::size_t(row)].second) << ascending << " " << row;
    // The place of a record with NULL, of the first and of the last.
    for (int number : {kRows - 4, 11, 1, 7, order.back().second})
      EXPECT_EQ(model->FindNumber(number), placeOf(number)) << ascending << " " << number;
    EXPECT_LE(model->HeldRows(), bound);
  }

  // F8 and "Да" on the current row: the grid stands on the row before it.
  const int row = grid->CurrentRow();
  const qint64 before = model->NumberAt(row - 1);
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_FALSE(prompts->questions.empty());
  EXPECT_EQ(prompts->questions.back(), "Вы действительно хотите удалить данную запись?");
  EXPECT_EQ(grid->CurrentRow(), row - 1);
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(model->NumberAt(row), order[std::size_t(row) + 1].second);
  EXPECT_LE(model->HeldRows(), bound);

  // Every row marked, none read for it; the first row current.
  QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(model->rowCount(), kRows - 1);
  EXPECT_EQ(grid->MarkedCount(), kRows - 1);
  EXPECT_EQ(w.StatusText(1).toStdString(), "Выделено: " + std::to_string(kRows - 1));
  EXPECT_EQ(grid->CurrentRow(), 0);
  EXPECT_LE(model->HeldRows(), bound);

  // A reload that finds its row gone stands nowhere, as before.
  QSqlQuery q(w.Database().Connection().Db());
  ASSERT_TRUE(q.prepare("DELETE FROM PROTOCOL_A WHERE NUMBER=?"));
  q.addBindValue(model->NumberAt(0));
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  w.ReloadRecordGrid();
  EXPECT_EQ(model->CountAll(), kRows - 2);
  EXPECT_EQ(grid->MarkedCount(), 0);
  EXPECT_LE(model->HeldRows(), bound);

  // A search in the sorted kind stands on the row the operator stood on, among the rows it
  // selects, when the row is one of them.
  int number = kRows - 100;
  while (object(number) != "o3") --number;
  grid->GoToRow(model->FindNumber(number));
  ASSERT_EQ(shown(), number);
  w.Grid().State.SearchParams.Value = "o3";
  w.Grid().State.SearchParams.FieldIndex = 2;  // OBJECT
  QTest::keyClick(&w, Qt::Key_F5);
  ASSERT_TRUE(q.prepare("SELECT COUNT(*) FROM PROTOCOL_A WHERE OBJECT = 'o3' AND NUMBER < ?"));
  q.addBindValue(number);
  ASSERT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
  EXPECT_EQ(shown(), number);
  EXPECT_EQ(grid->CurrentRow(), q.value(0).toInt());
  EXPECT_LE(model->HeldRows(), bound);
}

// Another connection of the database, committing between the operator's steps.
class OtherConnection {
 public:
  explicit OtherConnection(const std::string& path) {
    std::string error;
    EXPECT_TRUE(db_.Open(path, kUser, kPassword, &error)) << error;
  }
  void Run(const std::string& sql) {
    QSqlQuery q(db_.Db());
    EXPECT_TRUE(q.exec(QString::fromStdString(sql)))
        << sql << ": " << q.lastError().text().toStdString();
  }
  // The numbers of the records in an order, of those the condition selects where given.
  std::vector<qint64> Numbers(const std::string& orderBy, const std::string& where = {}) {
    std::vector<qint64> numbers;
    QSqlQuery q(db_.Db());
    EXPECT_TRUE(q.exec(QString::fromStdString("SELECT NUMBER FROM PROTOCOL_A" +
                                              (where.empty() ? "" : " WHERE " + where) +
                                              " ORDER BY " + orderBy)));
    while (q.next()) numbers.push_back(q.value(0).toLongLong());
    return numbers;
  }

 private:
  records::DatabaseConnection db_;
};

// A click on a column's title, as the operator sorts by it.
void ClickTitle(RecordGridView* grid, const char* field) {
  QHeaderView* header = grid->horizontalHeader();
  const int column = grid->Model()->ColumnOf(field);
  const QPoint p(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                 header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, p);
}

// The numbers of the rows the grid shows, walked from its first row to its last as the view
// reads them.
std::vector<qint64> ShownNumbers(RecordModel* model) {
  std::vector<qint64> numbers;
  for (int row = 0; row < model->rowCount(); ++row) numbers.push_back(model->NumberAt(row));
  return numbers;
}

// What another connection commits between the operator's steps reaches neither the rows the
// grid shows nor the keys typed into it: a reload is one view of the kind, each of its rows
// once and none hidden, in the kind's own order and in an order the database sorts, which
// is sorted once for the reload.
TEST_F(MainWindowTest, AReloadIsOneViewWhateverAnotherConnectionCommits) {
  constexpr int kRows = 6000;  // more pages than the model holds
  AddRows(kRows);
  OtherConnection other(dbPath);
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  const int bound = RecordModel::kPageRows * RecordModel::kCachedPages;
  ASSERT_LT(bound, kRows);
  int stored = 10000;
  for (const std::string order : {"NUMBER", "OBJECT, NUMBER"}) {
    SCOPED_TRACE(order);
    const bool sorted = order != "NUMBER";
    if (sorted)
      ClickTitle(grid, "OBJECT");
    else
      QTest::keyClick(grid, Qt::Key_F5);
    ASSERT_EQ(model->KeysSorted(), sorted);
    const std::vector<qint64> view = other.Numbers(order);
    const int sorts = model->Sorts();
    // Records that sort first and last, one shown deleted, one shown moved in the order.
    for (int i = 0; i < 10; ++i, ++stored)
      other.Run("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (" +
                std::to_string(sorted ? stored : -stored) + ", " + std::to_string(stored) +
                ", 'a')");
    other.Run("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (" +
              std::to_string(stored++) + ", 1, 'z')");
    other.Run("DELETE FROM PROTOCOL_A WHERE NUMBER = " + std::to_string(view[700]));
    other.Run("UPDATE PROTOCOL_A SET OBJECT = 'zz' WHERE NUMBER = " + std::to_string(view[1500]));
    // The operator goes to the end and back, and reads the rows between.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(model->NumberAt(grid->CurrentRow()), view.back());
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    for (int page = 0; page < 3; ++page) QTest::keyClick(grid, Qt::Key_PageDown);
    EXPECT_EQ(ShownNumbers(model), view);
    EXPECT_LE(model->HeldRows(), bound);
    // Six keys typed into the grid read nothing and move nothing.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QApplication::processEvents();
    model->NumberAt(0);  // the first page, which the view shows
    const int reads = model->Reads();
    QTest::keyClicks(grid, "Note D");
    EXPECT_EQ(model->Reads(), reads);
    EXPECT_EQ(grid->CurrentRow(), 0);
    // The order the database sorts was sorted by the reload alone.
    EXPECT_EQ(model->Sorts(), sorts);
    // F5: the view of the kind as it is now.
    QTest::keyClick(grid, Qt::Key_F5);
    EXPECT_EQ(model->CountAll(), int(view.size()) + 10);
    EXPECT_EQ(ShownNumbers(model), other.Numbers(order));
  }
}

// The marks name the records the operator saw where they were marked: the export and F8 take
// exactly those, whatever another connection stored, deleted or changed since; a record
// changed since is deleted as it is, a record stored since (under a new number, 0 among them,
// or under the number of a marked record deleted since) stays, and a box names it in words
// of what happened.
TEST_F(MainWindowTest, TheMarksTakeTheRecordsTheOperatorSaw) {
  constexpr int kRows = 4000;
  AddRows(kRows);
  OtherConnection other(dbPath);
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  ClickTitle(grid, "OBJECT");
  const std::vector<qint64> view = other.Numbers("OBJECT, NUMBER");
  // Three rows marked with Ctrl and a click; one record stored elsewhere that sorts first
  // (no object, and a number below every other), before the rows marked: an export that
  // read the rows by their places would take the rows before the marked ones.
  for (int row : {2, 5, 9}) Click(row, Qt::ControlModifier);
  other.Run("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (-1, 9000, NULL)");
  ASSERT_EQ(other.Numbers("OBJECT, NUMBER").front(), -1);
  prompts->fileChoice = gui::FileChoice{dir.File("marked.txt"), 2};
  QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
  const std::string exported = FileText("marked.txt");
  std::vector<std::string> numbersExported;
  for (std::size_t at = exported.find("\r\n"); at + 2 < exported.size();) {
    const std::size_t end = exported.find("\r\n", at + 2);
    const std::string line = exported.substr(at + 2, end - at - 2);
    numbersExported.push_back(line.substr(0, line.find('\t')));
    at = end;
  }
  EXPECT_EQ(numbersExported,
            (std::vector<std::string>{std::to_string(view[2]), std::to_string(view[5]),
                                      std::to_string(view[9])}));

  // Every row marked; meanwhile another record is stored, the record that sorts first
  // deleted and another stored under its number, and a marked record changed.
  QTest::keyClick(grid, Qt::Key_F5);
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(grid->MarkedCount(), kRows + 1);
  other.Run("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (9001, 9001, 'a')");
  other.Run("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (0, 0, 'a')");
  other.Run("DELETE FROM PROTOCOL_A WHERE NUMBER = -1");
  other.Run("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (-1, 77777, 'other')");
  other.Run("UPDATE PROTOCOL_A SET OBJECT = 'changed' WHERE NUMBER = 100");
  prompts->boxes.clear();
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_FALSE(prompts->questions.empty());
  EXPECT_EQ(prompts->questions.back(), "Вы действительно хотите удалить данные записи?");
  EXPECT_EQ(other.Numbers("NUMBER"), (std::vector<qint64>{-1, 0, 9001}));
  ASSERT_EQ(prompts->boxes.size(), 1u);
  const std::string& box = prompts->boxes.back().text;
  EXPECT_EQ(box.rfind("Записи под этими номерами изменились после того, как таблица их "
                      "показала, и не удалены:\n-1\n\n",
                      0),
            0u)
      << box;
  EXPECT_NE(box.find("сохранённые после того, как строки были выделены, не удалены:\n0, 9001"),
            std::string::npos)
      << box;
  EXPECT_LE(model->HeldRows(), RecordModel::kPageRows * RecordModel::kCachedPages);
}

// F5 leaves the operator on the record they stood on, whatever another connection stored
// meanwhile: only a record the program stored itself moves the grid.
TEST_F(MainWindowTest, F5KeepsThePlaceWhateverAnotherConnectionStored) {
  OtherConnection other(dbPath);
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  Click(3, Qt::NoModifier);
  const qint64 current = model->NumberAt(3);
  const int rows = model->rowCount();
  other.Run("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (60, 60, 'x')");
  QTest::keyClick(grid, Qt::Key_F5);
  EXPECT_EQ(model->rowCount(), rows + 1);
  EXPECT_EQ(model->NumberAt(grid->CurrentRow()), current);
}

// A grid left alone, with no marks, reads itself again once it has stood idle, on the record
// it stands on: its view ends, and what another connection committed meanwhile shows.
TEST_F(MainWindowTest, AnIdleGridReadsItselfAgain) {
  OtherConnection other(dbPath);
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  w.GridIdleMs = 300;
  Click(2, Qt::NoModifier);
  QTest::keyClick(grid, Qt::Key_F5);
  const qint64 current = model->NumberAt(grid->CurrentRow());
  const int rows = model->rowCount();
  other.Run("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (70, 70, 'x')");
  EXPECT_TRUE(formstest::WaitFor([&] { return model->rowCount() == rows + 1; }))
      << "the idle grid kept its view";
  EXPECT_EQ(model->NumberAt(grid->CurrentRow()), current);
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
}

using formstest::ExportedNumbers;

// The grid found by a search and left idle reads itself again as it was: the rows of the
// search, with what another connection committed meanwhile, the current record on its line,
// the top row where the scroll bar left it (the current row out of view or in it), a
// column's dragged width. A drag of the scroll bar's thumb starts the idle time again.
// Ctrl+T then exports the rows found alone, and Ctrl+A, F8 and "Да" delete them alone;
// the box after a delete of every row found names no record the search left out.
TEST_F(MainWindowTest, AnIdleReReadKeepsTheSearchAndThePlace) {
  AddRows(150);
  OtherConnection other(dbPath);
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  // Every row of a search: the box after the delete names nothing.
  formstest::SearchBetween(w, "Запись", "6", "9");
  ASSERT_EQ(model->rowCount(), 4);
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  prompts->boxes.clear();
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(other.Numbers("NUMBER").size(), 150u - 4u);
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;

  formstest::SearchBetween(w, "Запись", "10", "120");
  const int rows = model->rowCount();
  ASSERT_EQ(rows, 116);  // 10 to 120, and 1 to 5 (RECORD 101 to 105)
  const QString selection = w.StatusText(2);
  QTimer* idle = formstest::IdleTimer(w);
  ASSERT_TRUE(idle && idle->isActive());
  ASSERT_EQ(idle->interval(), TFormMain::kGridIdleMs);
  w.GridIdleMs = 300;
  QScrollBar* bar = grid->verticalScrollBar();
  formstest::DragThumb(bar, bar->height() / 3);
  ASSERT_GT(bar->value(), 10);
  EXPECT_EQ(idle->interval(), 300) << "the drag left the idle time running";
  // The current row out of view: the view stays where the thumb left it.
  ASSERT_LT(grid->CurrentFromTop(), 0);
  const qint64 current = model->NumberAt(grid->CurrentRow());
  const qint64 top = model->NumberAt(grid->rowAt(0));
  other.Run("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (1000, 20, 'x')");
  ASSERT_TRUE(formstest::WaitFor([&] { return model->rowCount() != rows; }));
  EXPECT_EQ(model->rowCount(), rows + 1) << "the search went";
  EXPECT_EQ(w.StatusText(2), selection);
  EXPECT_EQ(model->NumberAt(grid->CurrentRow()), current);
  EXPECT_EQ(model->NumberAt(grid->rowAt(0)), top);

  // A row clicked in view and a column made wider.
  Click(grid->rowAt(0) + 4, Qt::NoModifier);
  QHeaderView* header = grid->horizontalHeader();
  const int column = model->ColumnOf("OBJECT");
  const int width = header->sectionSize(column);
  formstest::DragColumnBorder(header, column, 37);
  ASSERT_EQ(header->sectionSize(column), width + 37);
  // ... and taken by its title to the place of the record's number.
  const int place = header->visualIndex(model->ColumnOf("RECORD"));
  ASSERT_NE(header->visualIndex(column), place);
  formstest::DragColumnTitle(header, column, place);
  ASSERT_EQ(header->visualIndex(column), place);
  const qint64 clicked = model->NumberAt(grid->CurrentRow());
  const int line = grid->CurrentFromTop();
  const qint64 shownTop = model->NumberAt(grid->rowAt(0));
  ASSERT_EQ(line, 4);
  other.Run("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (1001, 30, 'x')");
  ASSERT_TRUE(formstest::WaitFor([&] { return model->rowCount() != rows + 1; }));
  EXPECT_EQ(model->rowCount(), rows + 2) << "the search went";
  EXPECT_EQ(model->NumberAt(grid->CurrentRow()), clicked);
  EXPECT_EQ(grid->CurrentFromTop(), line);
  EXPECT_EQ(model->NumberAt(grid->rowAt(0)), shownTop);
  EXPECT_EQ(header->sectionSize(column), width + 37);
  EXPECT_EQ(header->visualIndex(column), place) << "the column went back to its old place";
  w.GridIdleMs = TFormMain::kGridIdleMs;

  // The rows found, with the two committed meanwhile, and no other.
  std::vector<qint64> found, kept;
  for (qint64 n = 1; n <= 150; ++n)
    if (n < 6 || (n >= 10 && n <= 120))
      found.push_back(n);
    else if (n > 120)
      kept.push_back(n);
  found.push_back(1000);
  found.push_back(1001);
  prompts->fileChoice = gui::FileChoice{dir.File("found.txt"), 2};
  QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
  std::vector<qint64> exported = ExportedNumbers(FileText("found.txt"));
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(exported, found);
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(grid->MarkedCount(), rows + 2);
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(other.Numbers("NUMBER"), kept);
  EXPECT_TRUE(prompts->boxes.empty()) << prompts->boxes.front().text;
}

// A Shift range of marks begun in the middle of a page and ended over more pages than the
// grid holds, so that its first pages are no longer held: Ctrl+T exports every row of it and
// F8 + "Да" deletes every record of it, each once, in the kind's own order and in an order
// the database sorts.
TEST_F(MainWindowTest, AShiftRangeOverPagesNoLongerHeldIsTakenWhole) {
  constexpr int kRows = 9000;  // two ranges of 3,901 rows and more
  AddRows(kRows);
  OtherConnection other(dbPath);
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  QScrollBar* bar = grid->verticalScrollBar();
  constexpr int kFirst = 309;
  constexpr int kLast = kFirst + 3900;
  for (const std::string order : {"NUMBER", "OBJECT, NUMBER"}) {
    SCOPED_TRACE(order);
    const bool sorted = order != "NUMBER";
    if (sorted) {
      ClickTitle(grid, "OBJECT");
    } else {
      QTest::keyClick(grid, Qt::Key_F5);
      // The operator has been to the end: the scroll bar reaches every row.
      QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
      QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    }
    ASSERT_EQ(model->KeysSorted(), sorted);
    const std::vector<qint64> view = other.Numbers(order);
    ASSERT_GT(int(view.size()), kLast);
    // The row clicked, then the view scrolled down to the last row a page at a time, each
    // shown, and the last row Shift+clicked.
    bar->setValue(kFirst - 3);
    grid->viewport()->grab();
    Click(kFirst, Qt::NoModifier);
    for (int top = kFirst; top < kLast - 3; top += 200) {
      bar->setValue(top);
      grid->viewport()->grab();
    }
    bar->setValue(kLast - 3);
    grid->viewport()->grab();
    Click(kLast, Qt::ShiftModifier);
    // One run of marks from the row clicked, over more rows than the grid holds.
    const auto runs = grid->MarkedRuns();
    ASSERT_EQ(runs.size(), 1u);
    const auto [first, last] = runs.front();
    ASSERT_EQ(first, kFirst);
    ASSERT_GT(last - first, RecordModel::kPageRows * RecordModel::kCachedPages);
    const std::vector<qint64> marked(view.begin() + first, view.begin() + last + 1);
    const std::string file = sorted ? "sorted.txt" : "own.txt";
    prompts->fileChoice = gui::FileChoice{dir.File(file), 2};
    QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(ExportedNumbers(FileText(file.c_str())), marked);
    prompts->boxes.clear();
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_TRUE(prompts->boxes.empty());
    std::vector<qint64> kept(view.begin(), view.begin() + first);
    kept.insert(kept.end(), view.begin() + last + 1, view.end());
    EXPECT_EQ(other.Numbers(order), kept);
  }
}

// The lines of a table export after its title line, each cut after its first three values.
std::vector<std::string> ExportedLines(const std::string& exported) {
  std::vector<std::string> lines;
  for (std::size_t at = exported.find("\r\n");
       at != std::string::npos && at + 2 < exported.size();) {
    const std::size_t end = exported.find("\r\n", at + 2);
    std::string line = exported.substr(at + 2, end - at - 2);
    std::size_t cut = 0;
    for (int tab = 0; tab < 3 && cut != std::string::npos; ++tab) cut = line.find('\t', cut + 1);
    lines.push_back(line.substr(0, cut));
    at = end;
  }
  return lines;
}

// Ctrl+T over many marks in an order the database sorts writes exactly the rows marked, with
// their values, in one read of the selection in that order however many runs the marks make:
// runs that begin and end at the edges of the pages the grid reads, the pages clicked on held
// among them or the rows between two clicks never read, in either direction. F8 + "Да" then
// deletes those rows alone.
TEST_F(MainWindowTest, ASortedExportOfManyMarksIsOneReadOfExactlyTheRowsMarked) {
  constexpr int kRows = 6000;  // more pages than the model holds
  AddRows(kRows);
  OtherConnection other(dbPath);
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  QScrollBar* bar = grid->verticalScrollBar();
  const auto clickAt = [&](int row, Qt::KeyboardModifiers modifiers) {
    bar->setValue(row - 3);
    grid->viewport()->grab();
    Click(row, modifiers);
  };
  constexpr int P = RecordModel::kPageRows;
  struct Case {
    const char* order;
    // Every row marked but these (Ctrl+A, then a Ctrl+click on each), or where none: the rows
    // from the first to the second Shift+clicked, and the third Ctrl+clicked.
    std::vector<int> unmarked, clicked;
  };
  const Case cases[] = {
      {"OBJECT, NUMBER", {P - 1, P, 4 * P, 9 * P - 1, 9 * P}, {}},
      {"OBJECT, NUMBER", {}, {2 * P, 17 * P - 1, 20 * P}},
      {"OBJECT DESC, NUMBER", {0, 5 * P - 1, 5 * P, 5 * P + 1, kRows - 1}, {}},
      {"OBJECT DESC, NUMBER", {}, {P, 16 * P, 23 * P - 1}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    // The title clicked once for the order, twice to turn it round; F5 between two cases of
    // one order.
    if (i == 0 || i == 2)
      ClickTitle(grid, "OBJECT");
    else
      QTest::keyClick(grid, Qt::Key_F5);
    ASSERT_TRUE(model->KeysSorted());
    ASSERT_TRUE(formstest::Activate(w));
    std::vector<std::string> view;
    {
      records::DatabaseConnection db;
      std::string error;
      ASSERT_TRUE(db.Open(dbPath, kUser, kPassword, &error)) << error;
      QSqlQuery q(db.Db());
      ASSERT_TRUE(q.exec(QString("SELECT NUMBER, RECORD, OBJECT FROM PROTOCOL_A ORDER BY ") +
                         c.order));
      // The grid shows a text without its trailing blanks.
      while (q.next())
        view.push_back(q.value(0).toString().toStdString() + '\t' +
                       q.value(1).toString().toStdString() + '\t' +
                       q.value(2).toString().trimmed().toStdString());
    }
    ASSERT_EQ(model->rowCount(), int(view.size()));
    ASSERT_EQ(std::to_string(model->NumberAt(0)), view.front().substr(0, view.front().find('\t')));
    std::vector<bool> marked(view.size(), c.unmarked.size() > 0);
    if (!c.unmarked.empty()) {
      QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
      for (int row : c.unmarked) {
        clickAt(row, Qt::ControlModifier);
        marked[std::size_t(row)] = false;
      }
    } else {
      clickAt(c.clicked[0], Qt::NoModifier);
      clickAt(c.clicked[1], Qt::ShiftModifier);
      clickAt(c.clicked[2], Qt::ControlModifier);
      // The Shift+click may end its run a row before the row aimed at.
      const auto runs = grid->MarkedRuns();
      ASSERT_EQ(runs.size(), 2u);
      ASSERT_EQ(runs[0].first, c.clicked[0]);
      ASSERT_GE(runs[0].second, c.clicked[1] - 1);
      ASSERT_EQ(runs[1], std::make_pair(c.clicked[2], c.clicked[2]));
      for (const auto& [first, last] : runs)
        for (int row = first; row <= last; ++row) marked[std::size_t(row)] = true;
    }
    std::vector<std::string> expected;
    for (std::size_t row = 0; row < view.size(); ++row)
      if (marked[row]) expected.push_back(view[row]);
    ASSERT_EQ(grid->MarkedCount(), int(expected.size()));
    const std::string file = "sorted" + std::to_string(i) + ".txt";
    prompts->fileChoice = gui::FileChoice{dir.File(file), 2};
    const int reads = model->Reads();
    QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(ExportedLines(FileText(file.c_str())), expected);
    EXPECT_EQ(model->Reads() - reads, 1);
    if (i + 1 < std::size(cases)) continue;
    prompts->boxes.clear();
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_TRUE(prompts->boxes.empty());
    std::vector<qint64> kept;
    for (std::size_t row = 0; row < view.size(); ++row)
      if (!marked[row]) kept.push_back(std::stoll(view[row].substr(0, view[row].find('\t'))));
    EXPECT_EQ(other.Numbers(c.order), kept);
  }
}

// Reads pages of the grid far from one another, as a paint does for the rows it shows, once
// the event loop turns (a delete paints its count now and then): more pages than the model
// holds, so every page held before goes.
class FarPagesRead {
 public:
  explicit FarPagesRead(RecordGridView* grid) {
    QObject::connect(&timer_, &QTimer::timeout, [this, grid] {
      ++fired;
      QScrollBar* bar = grid->verticalScrollBar();
      const int rows = grid->Model()->rowCount();
      for (int page = 0; page <= RecordModel::kCachedPages && rows > 0; ++page) {
        bar->setValue(int(qint64(rows - 1) * page / RecordModel::kCachedPages));
        grid->viewport()->grab();
      }
    });
    timer_.setSingleShot(true);
    timer_.start(20);
  }
  int fired = 0;

 private:
  QTimer timer_;
};

// A log of the kind's deletes in their order, and a first delete of a command that lasts
// 0.4 s at least once armed (ArmPause; the clock read at each turn from a text: a literal's
// time is fixed once): the command paints its count after it, while records are still to be
// handed on.
void LogDeletes(OtherConnection& other) {
  other.Run("CREATE TABLE DELETED_LOG (SEQ INTEGER, N INTEGER)");
  other.Run("CREATE SEQUENCE DELETED_AT");
  other.Run("CREATE TRIGGER LOG_DELETE FOR PROTOCOL_A AFTER DELETE AS BEGIN "
            "INSERT INTO DELETED_LOG VALUES (NEXT VALUE FOR DELETED_AT, OLD.NUMBER); END");
  other.Run("CREATE TABLE PAUSE_ONCE (FLAG INTEGER)");
  other.Run("CREATE TRIGGER PAUSE_DELETE FOR PROTOCOL_A BEFORE DELETE AS "
            "DECLARE T TIMESTAMP; DECLARE CLOCK VARCHAR(3) = 'NOW'; BEGIN "
            "IF (EXISTS (SELECT 1 FROM PAUSE_ONCE)) THEN BEGIN DELETE FROM PAUSE_ONCE; "
            "T = CAST(CLOCK AS TIMESTAMP); "
            "WHILE (DATEDIFF(MILLISECOND FROM T TO CAST(CLOCK AS TIMESTAMP)) < 400) DO "
            "T = T; END END");
}

// The log emptied and the pause armed for the next command.
void ArmPause(OtherConnection& other) {
  other.Run("DELETE FROM DELETED_LOG");
  other.Run("INSERT INTO PAUSE_ONCE VALUES (1)");
}

// The numbers deleted since, in the order of their deletes.
std::vector<qint64> DeletedNumbers(const std::string& path) {
  std::vector<qint64> deleted;
  records::DatabaseConnection db;
  std::string error;
  EXPECT_TRUE(db.Open(path, kUser, kPassword, &error)) << error;
  QSqlQuery q(db.Db());
  EXPECT_TRUE(q.exec("SELECT N FROM DELETED_LOG ORDER BY SEQ"));
  while (q.next()) deleted.push_back(q.value(0).toLongLong());
  return deleted;
}

// F8 + "Да" on rows marked in an order other than the kind's own deletes the records in the
// order of their numbers (the table's), not from page to page as the view lists them: in an
// order the database sorts and in one an index gives, every row marked, every row of a search
// or many rows apart, more than the model holds; in the order of the number alone turned
// round they go as the view lists them. The records are those the operator saw, whatever
// pages a paint reads while they are deleted: one changed since is deleted as it is, those
// whose number another record took since stay and are named in the order of their numbers.
TEST_F(MainWindowTest, F8OfMarksInAnotherOrderDeletesTheRecordsInTheOrderOfTheirNumbers) {
  // More pages than the model holds: rows marked apart are read by their keys, or held and
  // let go while they are deleted.
  constexpr int kRows = 4000;
  OtherConnection other(dbPath);
  other.Run("CREATE INDEX PROTOCOL_A_RECORD ON PROTOCOL_A (RECORD, NUMBER)");
  LogDeletes(other);
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  QScrollBar* bar = grid->verticalScrollBar();
  // Rows apart, each marked where it is shown, as a click reads it: more than a batch of
  // deletes, fewer than a page.
  std::vector<int> apart;
  for (int row = 7; row < kRows; row += 29) apart.push_back(row);
  // The title clicked for each order: the same title again turns it round.
  const struct {
    const char* field;
    const char* order;
    bool sorted;    // an order the database sorts, else one an index gives
    bool apart;     // the rows apart marked with Ctrl and a click, else Ctrl+A
    bool searched;  // F3: the search of RECORD from 10 to 80 (every row of it marked)
    bool byNumber;  // deleted in the order of the numbers, else as the view lists them
  } cases[] = {{"OBJECT", "OBJECT, NUMBER", true, false, false, true},
               {"RECORD", "RECORD, NUMBER", false, false, false, true},
               {"RECORD", "RECORD DESC, NUMBER", true, true, false, true},
               {"RECORD", "RECORD, NUMBER", false, true, false, true},
               {nullptr, "RECORD, NUMBER", false, false, true, true},
               {"OBJECT", "OBJECT, NUMBER", true, false, true, true},
               {"NUMBER", "NUMBER", false, false, false, false},
               {"NUMBER", "NUMBER DESC", false, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.order) + (c.searched ? ", searched" : ""));
    AddRows(kRows);
    other.Run("UPDATE PROTOCOL_A SET RECORD = MOD(NUMBER * 37, 101)");
    if (c.field)
      ClickTitle(grid, c.field);
    else
      QTest::keyClick(grid, Qt::Key_F5);
    if (c.searched) formstest::SearchBetween(w, "Запись", "10", "80");
    ASSERT_EQ(grid->Model()->KeysSorted(), c.sorted);
    ASSERT_TRUE(formstest::Activate(w));
    const std::vector<qint64> view =
        other.Numbers(c.order, c.searched ? "RECORD BETWEEN 10 AND 80" : "");
    std::vector<qint64> seen;
    if (!c.apart) {
      QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
      seen = view;
    } else {
      QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
      for (int row : apart) {
        bar->setValue(row - 3);
        grid->viewport()->grab();
        Click(row, Qt::ControlModifier);
        seen.push_back(view[std::size_t(row)]);
      }
    }
    ASSERT_EQ(grid->MarkedCount(), int(seen.size()));
    std::vector<qint64> byNumber = seen;
    std::sort(byNumber.begin(), byNumber.end());
    if (std::string(c.order) != "NUMBER") {
      ASSERT_NE(seen, byNumber);  // the view lists them in another order
    }
    other.Run("UPDATE PROTOCOL_A SET OBJECT = 'changed' WHERE NUMBER = 100");
    for (const char* number : {"400", "200"}) {
      other.Run(std::string("DELETE FROM PROTOCOL_A WHERE NUMBER = ") + number);
      other.Run(std::string("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT) VALUES (") +
                number + ", 1, 'other')");
    }
    ArmPause(other);
    const std::vector<qint64> all = other.Numbers("NUMBER");
    prompts->boxes.clear();
    {
      FarPagesRead reading(grid);
      QTest::keyClick(&w, Qt::Key_F8);
      EXPECT_EQ(reading.fired, 1);
    }
    // The records stored since under the numbers of two marked rows stay, and are named.
    std::vector<qint64> kept, named;
    for (qint64 number : all) {
      const bool marked = std::find(seen.begin(), seen.end(), number) != seen.end();
      const bool since = number == 200 || number == 400;
      if (since || !marked) kept.push_back(number);
      if (since && marked) named.push_back(number);
    }
    EXPECT_EQ(other.Numbers("NUMBER"), kept);
    std::vector<qint64> expected;
    for (qint64 number : c.byNumber ? byNumber : seen)
      if (number != 200 && number != 400) expected.push_back(number);
    EXPECT_EQ(DeletedNumbers(dbPath), expected);
    if (!named.empty()) {
      std::string list;
      for (qint64 number : named) list += (list.empty() ? "" : ", ") + std::to_string(number);
      ASSERT_EQ(prompts->boxes.size(), 1u);
      EXPECT_EQ(prompts->boxes.back().text,
                "Записи под этими номерами изменились после того, как таблица их показала, и не "
                "удалены:\n" + list);
    } else {
      EXPECT_TRUE(prompts->boxes.empty());
    }
    other.Run("DELETE FROM PROTOCOL_A");
  }
}

// The program folder as shipped ("Tables.cfg", its first kind shown in its own order, the
// number descending): F8 of every row deletes them as the view lists them, and F8 of rows
// marked apart in the order of the operator's name (no index), each where it was shown,
// deletes exactly those in the order of their numbers, whatever pages a paint reads while
// they are deleted.
TEST_F(MainWindowTest, F8OnTheShippedKindDeletesTheRowsMarkedWhilePagesAreRead) {
  formstest::UseShippedLanguages(KL_TEST_SOURCE_DIR "/../../dist/", dir.Path(), 1);
  std::string tables;
  ASSERT_TRUE(platform::ReadFileBytes(KL_TEST_SOURCE_DIR "/../../dist/Tables.cfg", tables));
  ASSERT_TRUE(platform::WriteFileAtomic(dir.File("Tables.cfg"), tables));
  ASSERT_TRUE(WriteFormsConfig(dir.File("Forms.cfg"), dir.File("Tables.cfg")));
  ASSERT_TRUE(std::filesystem::remove(dbPath));
  std::string error;
  ASSERT_TRUE(records::CreateDatabaseFile(dbPath, kUser, kPassword, &error)) << error;
  ASSERT_TRUE(records::UpgradeDatabaseSchema(dir.File("Tables.cfg"), dbPath, kUser, kPassword));
  constexpr int kRows = 4000;
  OtherConnection other(dbPath);
  LogDeletes(other);
  const auto store = [&] {
    other.Run("EXECUTE BLOCK AS DECLARE N INTEGER = 1; BEGIN WHILE (N <= " +
              std::to_string(kRows) +
              ") DO BEGIN INSERT INTO PROTOCOL_A (NUMBER, RECORD, NAMEOPERA, OBJECT) VALUES "
              "(:N, :N, 'Operator ' || MOD(:N * 37, 101), 'o' || :N); N = N + 1; END END");
  };
  store();
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  ASSERT_EQ(w.CBType->currentText().toStdString(), "Протоколы А-скан");
  ASSERT_EQ(model->NumberAt(0), kRows);  // the number descending
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(grid->MarkedCount(), kRows);
  const std::vector<qint64> shown = other.Numbers("NUMBER DESC");
  ArmPause(other);
  {
    FarPagesRead reading(grid);
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_EQ(reading.fired, 1);
  }
  EXPECT_TRUE(prompts->boxes.empty());
  EXPECT_EQ(DeletedNumbers(dbPath), shown);
  EXPECT_TRUE(other.Numbers("NUMBER").empty());

  store();
  ClickTitle(grid, "NAMEOPERA");
  ASSERT_TRUE(model->KeysSorted());
  ASSERT_TRUE(formstest::Activate(w));
  const std::vector<qint64> view = other.Numbers("NAMEOPERA, NUMBER");
  ASSERT_EQ(model->rowCount(), int(view.size()));
  // More rows than a batch of deletes, fewer than a page, on more pages than the model
  // holds.
  std::vector<qint64> seen;
  QScrollBar* bar = grid->verticalScrollBar();
  for (int row = 7; row < kRows; row += 29) {
    bar->setValue(row - 3);
    grid->viewport()->grab();
    Click(row, Qt::ControlModifier);
    seen.push_back(view[std::size_t(row)]);
  }
  ASSERT_EQ(grid->MarkedCount(), int(seen.size()));
  ArmPause(other);
  {
    FarPagesRead reading(grid);
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_EQ(reading.fired, 1);
  }
  EXPECT_TRUE(prompts->boxes.empty());
  std::vector<qint64> byNumber = seen, kept;
  std::sort(byNumber.begin(), byNumber.end());
  EXPECT_EQ(DeletedNumbers(dbPath), byNumber);
  for (qint64 number = 1; number <= kRows; ++number)
    if (!std::binary_search(byNumber.begin(), byNumber.end(), number)) kept.push_back(number);
  EXPECT_EQ(other.Numbers("NUMBER"), kept);
}

// The records the engine has read for every connection but the one asking, so far.
qint64 RecordsReadElsewhere(const std::string& path) {
  records::DatabaseConnection db;
  std::string error;
  EXPECT_TRUE(db.Open(path, kUser, kPassword, &error)) << error;
  QSqlQuery q(db.Db());
  EXPECT_TRUE(q.exec("SELECT SUM(R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS) FROM "
                     "MON$ATTACHMENTS A JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
                     "WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION"))
      << q.lastError().text().toStdString();
  return q.next() ? q.value(0).toLongLong() : -1;
}

// Ctrl+T of marks scattered over the kind in its own order, whose pages the view no longer
// holds, writes exactly the rows marked and reads each from near where it lies: not the rows
// of the kind before it.
TEST_F(MainWindowTest, ScatteredMarksInTheKindsOwnOrderAreReadWhereTheyLie) {
  constexpr int kRows = 6000;
  constexpr int P = RecordModel::kPageRows;
  constexpr int kFirst = P * RecordModel::kCachedPages;  // past the pages held at the start
  AddRows(kRows);
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  QScrollBar* bar = grid->verticalScrollBar();
  ASSERT_FALSE(model->KeysSorted());
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  ASSERT_EQ(model->rowCount(), kRows);
  const auto show = [&](int row) {
    bar->setValue(std::max(0, row - 3));
    grid->viewport()->grab();
  };
  // Islands of one row and of two, at a page's first row, its last, and within it.
  std::vector<int> marked;
  for (int row = kFirst; row + 1 < kRows; row += 245) {
    show(row);
    Click(row, Qt::ControlModifier);
    marked.push_back(row);
    if (row % 2) {
      Click(row + 1, Qt::ControlModifier);
      marked.push_back(row + 1);
    }
  }
  ASSERT_EQ(grid->MarkedCount(), int(marked.size()));
  // The operator goes back to the top: the pages of the marks go.
  for (int row = 0; row < kFirst; row += P) show(row);
  std::vector<std::string> expected;
  {
    const std::vector<std::string> view = [&] {
      std::vector<std::string> lines;
      records::DatabaseConnection db;
      std::string error;
      EXPECT_TRUE(db.Open(dbPath, kUser, kPassword, &error)) << error;
      QSqlQuery q(db.Db());
      EXPECT_TRUE(q.exec("SELECT NUMBER, RECORD, OBJECT FROM PROTOCOL_A ORDER BY NUMBER"));
      while (q.next())
        lines.push_back(q.value(0).toString().toStdString() + '\t' +
                        q.value(1).toString().toStdString() + '\t' +
                        q.value(2).toString().trimmed().toStdString());
      return lines;
    }();
    for (int row : marked) expected.push_back(view[std::size_t(row)]);
  }
  prompts->fileChoice = gui::FileChoice{dir.File("islands.txt"), 2};
  const qint64 before = RecordsReadElsewhere(dbPath);
  QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
  const qint64 read = RecordsReadElsewhere(dbPath) - before;
  EXPECT_EQ(ExportedLines(FileText("islands.txt")), expected);
  // Each island from the first row of its page at most.
  EXPECT_LE(read, qint64(marked.size()) * (P + 1)) << read;
}

// F8 + "Да" on marked rows deletes them in one transaction: when the database refuses one
// of them, the operator reads why and every record marked stays, those before it too.
TEST_F(MainWindowTest, TheMarkedRecordsAreDeletedTogetherOrNotAtAll) {
  AddRows(600);
  OtherConnection other(dbPath);
  other.Run("CREATE EXCEPTION KEPT 'record 300 is kept'");
  other.Run("CREATE TABLE KEEP_300 (N INTEGER)");
  other.Run("INSERT INTO KEEP_300 VALUES (1)");
  other.Run("CREATE TRIGGER KEEP_300 FOR PROTOCOL_A BEFORE DELETE AS BEGIN "
            "IF (OLD.NUMBER = 300 AND EXISTS (SELECT 1 FROM KEEP_300)) THEN EXCEPTION KEPT; END");
  const std::vector<qint64> all = other.Numbers("NUMBER");
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  QTest::keyClick(w.DBGrid, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(w.DBGrid->MarkedCount(), int(all.size()));
  prompts->boxes.clear();
  QTest::keyClick(&w, Qt::Key_F8);
  ASSERT_EQ(prompts->boxes.size(), 1u);
  EXPECT_NE(prompts->boxes[0].text.find("record 300 is kept"), std::string::npos)
      << prompts->boxes[0].text;
  EXPECT_EQ(other.Numbers("NUMBER"), all);
  // Without the refusal the same command deletes them all.
  other.Run("DELETE FROM KEEP_300");
  QTest::keyClick(&w, Qt::Key_F8);
  EXPECT_EQ(other.Numbers("NUMBER"), std::vector<qint64>{});
}

// Ctrl+S and F4 take the record the grid showed: one deleted since, or one whose number
// another record took, is told and neither saved nor sent.
TEST_F(MainWindowTest, SaveAndViewTakeTheRecordTheGridShowed) {
  OtherConnection other(dbPath);
  other.Run("ALTER TABLE PROTOCOL_A ADD EDIT BLOB");  // what the viewer is sent
  int sent = 0;
  MainServices services;
  services.SendStoredRecord = [&](const QSqlRecord&, bool, std::uint8_t) { ++sent; };
  TFormMain& w = Start("", std::move(services));
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  other.Run("DELETE FROM PROTOCOL_A WHERE NUMBER IN (3, 4)");
  other.Run("INSERT INTO PROTOCOL_A (NUMBER, RECORD, OBJECT, DATA) VALUES (3, 555, 'x', 'other')");
  prompts->fileChoice = gui::FileChoice{dir.File("saved.bin"), 1};
  const struct {
    int row;
    std::string told;
  } cases[] = {{2, "Запись удалили, и её номер получила другая запись: ничего не прочитано."},
               {3, records::RecordDeletedText()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    grid->GoToRow(c.row);
    prompts->boxes.clear();
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_F4);
    ASSERT_EQ(prompts->boxes.size(), 2u);
    for (const auto& box : prompts->boxes) EXPECT_EQ(box.text, c.told);
    EXPECT_TRUE(prompts->fileRequests.empty());
    EXPECT_FALSE(platform::FileExists(dir.File("saved.bin")));
    EXPECT_EQ(sent, 0);
  }
  // The record as the grid showed it, changed since, is saved and sent as it is now.
  other.Run("UPDATE PROTOCOL_A SET DATA = 'now' WHERE NUMBER = 5");
  grid->GoToRow(4);
  prompts->boxes.clear();
  QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(&w, Qt::Key_F4);
  EXPECT_TRUE(prompts->boxes.empty());
  EXPECT_EQ(FileText("saved.bin"), "now");
  EXPECT_EQ(sent, 1);
}

// Walked a page at a time with PageDown over many more pages than the model holds, between
// two reloads, the grid shows the right rows and the model lets go of the pages walked past.
TEST_F(MainWindowTest, AWalkOverManyPagesHoldsNoMorePagesThanTheModelKeeps) {
  constexpr int kRows = 8000;
  AddRows(kRows);
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  RecordModel* model = grid->Model();
  const int bound = RecordModel::kPageRows * RecordModel::kCachedPages;
  const int walk = RecordModel::kPageRows * (RecordModel::kCachedPages + 10);
  ASSERT_LT(walk, kRows);
  grid->setFocus();
  int held = 0;
  for (int presses = 0; grid->CurrentRow() < walk && presses < kRows; ++presses) {
    QTest::keyClick(grid, Qt::Key_PageDown);
    held = std::max(held, model->HeldRows());
  }
  ASSERT_GE(grid->CurrentRow(), walk);
  EXPECT_LE(held, bound);
  const int row = grid->CurrentRow();
  EXPECT_EQ(model->NumberAt(row), row + 1);
  EXPECT_EQ(model->NumberAt(grid->rowAt(0)), grid->rowAt(0) + 1);
  EXPECT_LE(model->HeldRows(), bound);
}

// Counts the row sections the print preview's copy of a table resizes one by one.
struct CopyRowsResized : QObject {
  int resized = 0;
  bool seen = false;  // a copy was made
  QPointer<QHeaderView> watched;
  CopyRowsResized() { qApp->installEventFilter(this); }
  ~CopyRowsResized() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* object, QEvent*) override {
    // The copy's row header, once its table carries its name.
    auto* header = qobject_cast<QHeaderView*>(object);
    if (header && header != watched && header->orientation() == Qt::Vertical &&
        header->parent() && header->parent()->objectName() == "TableCopy") {
      watched = header;
      seen = true;
      connect(header, &QHeaderView::sectionResized, this, [this] { ++resized; });
    }
    return false;
  }
};

// The print preview of a kind the grid has counted (Ctrl+End) shows the grid's rows where it
// stands, and lays out none of the kind's rows one by one.
TEST_F(MainWindowTest, ThePreviewOfALargeCountedKindLaysOutNoRowOneByOne) {
  constexpr int kRows = 40000;
  AddRows(kRows);
  TFormMain& w = Start();
  ASSERT_TRUE(formstest::Activate(w));
  RecordGridView* grid = w.DBGrid;
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  ASSERT_EQ(grid->Model()->rowCount(), kRows);
  const int top = grid->rowAt(0);
  CopyRowsResized watch;
  int copied = -1, copyTop = -1, copyBottom = -1, rowHeight = -1;
  formstest::WhenOpen(*w.FormPrint, [&] {
    if (QTableView* copy = w.FormPrint->Table()) {
      copied = copy->model()->rowCount();
      copyTop = copy->rowAt(0);
      copyBottom = copy->rowAt(copy->viewport()->height() - 1);
      rowHeight = copy->rowHeight(copyTop);
    }
    w.FormPrint->NExitClick();
  }, "the print preview");
  formstest::ChooseMenuItem(w, "NPreView");
  EXPECT_EQ(copied, kRows);
  // The grid's top row in view (the copy, taller, may show more rows above it at the end).
  EXPECT_LE(copyTop, top);
  EXPECT_TRUE(copyBottom < 0 || copyBottom >= top) << copyBottom;
  EXPECT_EQ(rowHeight, grid->rowHeight(top));
  ASSERT_TRUE(watch.seen) << "no copy of the table was made";
  EXPECT_LT(watch.resized, 100) << "row sections resized one by one";
}

// The marks as runs of rows, the row marked last, and the records marked as the grid read
// them (with their rows' versions), which the delete of the marked rows takes.
TEST_F(MainWindowTest, TheMarkedRowsNameTheirRecordsAsTheGridReadThem) {
  TFormMain& w = Start();
  Click(1, Qt::ControlModifier);
  Click(3, Qt::ControlModifier);
  Click(4, Qt::ControlModifier);
  EXPECT_EQ(w.DBGrid->MarkedRuns(), (std::vector<std::pair<int, int>>{{1, 1}, {3, 4}}));
  EXPECT_EQ(w.DBGrid->LastMarkedRow(), 4);
  std::vector<long long> numbers;
  for (const records::RecordSeen& seen : w.DBGrid->MarkedRecords()) {
    numbers.push_back(seen.number);
    EXPECT_TRUE(seen.version.has_value());
  }
  EXPECT_EQ(numbers, (std::vector<long long>{2, 4, 5}));
}

TEST_F(MainWindowTest, ExceptionsEndInTheHandlerAsTheTableSays) {
  TFormMain& w = Start();
  gui::Guarded([] { throw gui::EConvertError("x"); });
  gui::Guarded([] { throw gui::ESocketError("peer gone"); });
  gui::Guarded([] { throw std::runtime_error("other"); });
  ASSERT_EQ(prompts->boxes.size(), 2u);
  EXPECT_EQ(prompts->boxes[0].caption, "Повторите ввод");
  EXPECT_EQ(prompts->boxes[0].text, "Ошибка вычислений: EConvertError\nввели недопустимое число");
  EXPECT_EQ(prompts->boxes[1].text, "other");
  const std::string trace = w.TraceText();
  EXPECT_NE(trace.find("] EXCEPTION - \"Ошибка вычислений: EConvertError"), std::string::npos);
  EXPECT_NE(trace.find("] EXCEPTION - \"peer gone\""), std::string::npos);
  EXPECT_EQ(trace.find("other"), std::string::npos);
}

TEST_F(MainWindowTest, ClosingSavesTheConfigurationAndAFailedStartWritesNothing) {
  {
    const std::string before = FileText("Tables.cfg");
    TFormMain& failed = Start(dir.File("missing.gdb"));
    EXPECT_FALSE(failed.Created());
    ASSERT_EQ(prompts->boxes.size(), 1u);  // the open error
    window->close();
    window.reset();
    EXPECT_FALSE(platform::FileExists(dir.File("Interface.cfg")));
    EXPECT_EQ(FileText("Tables.cfg"), before);
  }
  TFormMain& w = Start();
  w.DBGridTitleClick(w.DBGrid->Model()->ColumnOf("RECORD"));
  const int width = w.width();  // as it fits the screen
  w.close();
  window.reset();
  std::vector<std::string> sort;
  CfgLoadSection(dir.File("Tables.cfg"), "Tables\\Table1\\Sortir", &sort);
  EXPECT_EQ(CfgGetInt(&sort, "Count"), 1);
  EXPECT_EQ(CfgGetString(&sort, "Sortir1"), "0x80000001");
  std::vector<std::string> ui;
  CfgLoadSection(dir.File("Interface.cfg"), "Interface", &ui);
  EXPECT_EQ(CfgGetString(&ui, "Title"), "KorvanLodex - Ver. 1.94");
  EXPECT_EQ(CfgGetInt(&ui, "Width"), width);
  // Operators were never read, so none were written.
  EXPECT_FALSE(platform::FileExists(dir.File("Operators.cfg")));
}

// A save of the settings that cannot write a file tells the operator which file and why,
// as a backup on a full disk does; the close box still closes the window. The full disk is
// a limit of the file size, which holds for root too: "Tables.cfg" is beyond it,
// "Interface.cfg" within it.
TEST_F(MainWindowTest, ASettingsFileNotWrittenIsToldAndTheCloseStillCloses) {
  const std::size_t limit = 1024;
  const std::string notWritten = "Настройки программы не сохранены\nНе удалось записать файл ";
  const struct {
    const char* how;
    bool closes;
    std::function<void(TFormMain&)> save;
  } cases[] = {
      {"the close box", true, [](TFormMain& w) { w.windowHandle()->close(); }},
      {"Таблица > Конфигурация > Да", false,
       [](TFormMain& w) { formstest::ChooseMenuItem(w, "NSaveConfig"); }},
      {"F7 and OK on the sort page", false,
       [](TFormMain& w) {
         formstest::WhenOpen(*w.FormNastr, [&] {
           QTest::mouseClick(w.FormNastr->ButtonOK, Qt::LeftButton);
         }, "the sort page");
         ASSERT_TRUE(formstest::Activate(w));
         QTest::keyClick(&w, Qt::Key_F7);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TFormMain& w = Start();
    bool closed = false;
    QObject::connect(&w, &TFormMain::Closed, [&] { closed = true; });
    formstest::ClickTitle(w.DBGrid, "RECORD");  // an order to save
    const std::string before = FileText("Tables.cfg");
    ASSERT_GT(before.size(), limit);
    ASSERT_LT(FileText("Interface.cfg").size(), limit / 2);
    MessageLog messages;
    {
      const FileSizeLimit full(limit);
      ASSERT_TRUE(full.Set());
      c.save(w);
    }
    EXPECT_EQ(messages.texts, std::vector<std::string>{notWritten + dir.File("Tables.cfg") + ": " +
                                                       std::strerror(EFBIG)});
    EXPECT_EQ(FileText("Tables.cfg"), before);
    EXPECT_EQ(closed, c.closes);
    EXPECT_EQ(w.isVisible(), !c.closes);
    window->close();
    window.reset();
  }
  // The global search window made wider, then its close box: its settings file, written
  // at its opening and beyond a smaller limit, is told the same way.
  TFormMain& w = Start();
  MessageLog messages;
  std::optional<FileSizeLimit> full;
  formstest::WhenOpen(*w.FormViborGlobal, [&] {
    TFormViborGlobal& global = *w.FormViborGlobal;
    global.resize(global.width() + 40, global.height());
    full.emplace(FileText("GlobalTable.cfg").size() / 2);
    global.windowHandle()->close();
  }, "the global search window");
  formstest::ChooseMenuItem(w, "NGlobalSearch");
  ASSERT_TRUE(full && full->Set());
  full.reset();
  EXPECT_EQ(messages.texts, std::vector<std::string>{notWritten + dir.File("GlobalTable.cfg") +
                                                     ": " + std::strerror(EFBIG)});
  EXPECT_FALSE(w.FormViborGlobal->isVisible());
}

// Damaged settings: a window size beyond the desktop opens (and is written back) as large
// as the desktop; a backup date that is no date is told in the operator's language; a
// "Tables.cfg" that cannot be read is named to the operator.
TEST_F(MainWindowTest, DamagedSettingsAreBoundedAndTold) {
  std::vector<std::string> dictionary;
  CfgReadLines(dir.File("Languages.txt"), dictionary);
  for (const char* line : {"[MessageBackupDateInvalid]", "\"1\"=\"Неверная дата резервной копии:\"",
                           "\"2\"=\"The backup date is invalid:\"", "", "[MessageCannotReadFile]",
                           "\"2\"=\"Could not read the file\"", ""})
    dictionary.push_back(line);
  ASSERT_TRUE(CfgWriteLines(dir.File("Languages.txt"), dictionary));
  std::vector<std::string> languages;
  CfgReadLines(dir.File("Languages.cfg"), languages);
  for (auto& line : languages)
    if (line == "\"Number\"=\"1\"") line = "\"Number\"=\"2\"";
  ASSERT_TRUE(CfgWriteLines(dir.File("Languages.cfg"), languages));
  ASSERT_TRUE(CfgWriteLines(dir.File("Interface.cfg"),
                            {"[Interface]", "\"Width\"=\"2147483647\"",
                             "\"Height\"=\"2147483647\"", "\"Left\"=\"0\"", "\"Top\"=\"0\"",
                             "\"BackUpDate\"=\"31.02.2021\"", "\"PeriodBackUpBegin\"=\"-1\""}));
  {
    MessageLog log;
    window = std::make_unique<TFormMain>(std::make_unique<MainDatabase>(dbPath), MainServices{});
    gui::Guarded([&] { window->FormCreate(); });
    EXPECT_EQ(log.texts, std::vector<std::string>{"The backup date is invalid:31.02.2021"});
  }
  const QSize desktop = window->screen()->availableVirtualSize();
  EXPECT_LE(window->width(), desktop.width());
  EXPECT_LE(window->height(), desktop.height());
  window->show();
  window->close();
  window.reset();
  std::vector<std::string> section;
  CfgLoadSection(dir.File("Interface.cfg"), "Interface", &section);
  EXPECT_LE(CfgGetInt(&section, "Width"), desktop.width());
  EXPECT_LE(CfgGetInt(&section, "Height"), desktop.height());

  // Binary bytes, an empty file, and one cut before its first table: the box names the
  // file and tells why, in the operator's language.
  const struct {
    int language;
    std::string tables;
    const char* cannotRead;
    const char* why;
  } damaged[] = {
      {1, std::string("[Tables]\r\n\0\x01", 11), "Не удалось прочитать файл ",
       "не является текстом настроек: байт 0x00 в позиции 10"},
      {2, std::string("[Tables]\r\n\0\x01", 11), "Could not read the file ",
       "is no configuration text: byte 0x00 at position 10"},
      {1, "", "Не удалось прочитать файл ", "файл пуст"},
      {2, "", "Could not read the file ", "the file is empty"},
      {1, "[Tables]\r\n\"TablesCount\"=\"2\"\r\n\r\n[Tables\\Tab", "Не удалось прочитать файл ",
       "нет раздела таблицы"},
      {2, "[Tables]\r\n\"TablesCount\"=\"2\"\r\n\r\n[Tables\\Tab", "Could not read the file ",
       "no table section"},
      {2, "[Table]\r\n\"Count\"=\"1\"\r\n", "Could not read the file ", "no section [Tables]"},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(std::to_string(c.language) + ": " + c.why);
    formstest::UseShippedLanguages(KL_TEST_SOURCE_DIR "/../../dist/", dir.Path(), c.language);
    ASSERT_TRUE(platform::WriteFileAtomic(dir.File("Tables.cfg"), c.tables));
    prompts->boxes.clear();
    Start();
    ASSERT_EQ(prompts->boxes.size(), 1u);
    EXPECT_EQ(prompts->boxes[0].text,
              c.cannotRead + dir.File("Tables.cfg") + "\n\n" + c.why);
    window->close();
    window.reset();
  }
}

// A start in a saved order that no index gives sorts the kind's keys once, as its window
// shows, whatever its creation does before (the language of "Languages.cfg" other than the
// one the kinds were read in reads them again).
TEST_F(MainWindowTest, AStartSortsASavedOrderOnce) {
  constexpr int kRows = 600;
  AddRows(kRows);
  TSortir object;
  object.FieldName = "OBJECT";
  object.Title = "Объект";
  object.FieldIndex = 2;
  object.Ascending = true;
  ASSERT_TRUE(SaveSortOrder(dir.File("Tables.cfg"), {object}, 1, false));
  for (const char* language : {"1", "2"}) {
    SCOPED_TRACE(language);
    std::vector<std::string> languages;
    ASSERT_TRUE(CfgReadLines(dir.File("Languages.cfg"), languages));
    for (auto& line : languages)
      if (line.rfind("\"Number\"=", 0) == 0)
        line = std::string("\"Number\"=\"") + language + "\"";
    ASSERT_TRUE(CfgWriteLines(dir.File("Languages.cfg"), languages));
    TFormMain& w = Start();
    RecordModel* model = w.DBGrid->Model();
    EXPECT_TRUE(model->KeysSorted());
    EXPECT_EQ(model->rowCount(), kRows);
    EXPECT_EQ(model->Sorts(), 1);
    window->close();
    window.reset();
  }
}

// Left and Top are where the window's frame goes; the settings written while the window
// starts, before it is shown, and at its close keep them as read (the window fits the
// screen there).
TEST_F(MainWindowTest, LeftAndTopPlaceTheFrameAndStayAsRead) {
  ASSERT_TRUE(CfgWriteLines(dir.File("Interface.cfg"),
                            {"[Interface]", "\"Width\"=\"600\"", "\"Height\"=\"400\"",
                             "\"Left\"=\"120\"", "\"Top\"=\"80\""}));
  auto place = [&] {
    std::vector<std::string> section;
    CfgLoadSection(dir.File("Interface.cfg"), "Interface", &section);
    return QPoint(CfgGetInt(&section, "Left"), CfgGetInt(&section, "Top"));
  };
  window = std::make_unique<TFormMain>(std::make_unique<MainDatabase>(dbPath), MainServices{});
  gui::Guarded([&] { window->FormCreate(); });
  EXPECT_EQ(window->pos(), QPoint(120, 80));
  window->SaveInterface();
  EXPECT_EQ(place(), QPoint(120, 80));
  window->show();
  EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(120, 80));
  window->close();
  window.reset();
  EXPECT_EQ(place(), QPoint(120, 80));
}

// Ctrl+O opens the desktop's file dialog, whose "all files" lists the instruments' record
// files, whose names have no dot.
TEST_F(MainWindowTest, OpenDialogListsFilesWithoutADot) {
  TempDir records;
  ASSERT_TRUE(platform::WriteFileAtomic(records.File("105001"), "record"));
  ASSERT_TRUE(platform::WriteFileAtomic(records.File("notes.txt"), "text"));
  MainServices services;
  services.ImportRecordFile = [](const std::string&, bool) { return false; };
  TFormMain& w = Start("", std::move(services));
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w, formstest::kExpectMs));
  std::unique_ptr<gui::Prompts> fake = gui::SetPrompts(nullptr);
  const QString folder = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(records.Path()));
  std::vector<std::string> listed;
  std::string filter;
  bool shown = false;
  formstest::Poll([&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return false;
    shown = true;
    filter = dialog->selectedNameFilter().toStdString();
    auto* view = dialog->findChild<QListView*>("listView");
    formstest::WaitFor([&] {
      listed.clear();
      const QModelIndex root = view->rootIndex();
      for (int r = 0; r < view->model()->rowCount(root); ++r)
        listed.push_back(view->model()->index(r, 0, root).data().toString().toStdString());
      return listed.size() == 2;
    });
    dialog->reject();
    return true;
  }, "the file dialog of Ctrl+O");
  QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
  QDir::setCurrent(folder);
  gui::SetPrompts(std::move(fake));
  EXPECT_TRUE(shown);
  EXPECT_EQ(filter, "Все файлы (*)");
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"105001", "notes.txt"}));
}

TEST_F(MainWindowTest, TheWindowStaysWhileAQuestionIsOpen) {
  TFormMain& w = Start();
  bool visibleAfterClose = false;
  formstest::WhenOpen(*w.FormMessage, [&] {
    w.close();
    visibleAfterClose = w.isVisible();
    w.FormMessage->findChild<QPushButton*>("ButtonNo")->click();
  }, "the question");
  EXPECT_EQ(w.FormMessage->Ask("T", "Q", false), 7);
  EXPECT_TRUE(visibleAfterClose);
  prompts->answerYes = true;
  w.NSaveConfigClick();
  EXPECT_FALSE(platform::FileExists(dir.File("Operators.cfg")));
}

TEST_F(MainWindowTest, EnglishDictionaryTranslatesTheWindowAndTheStoredTitles) {
  // "Languages.cfg" names English while the stored titles are Russian: the start
  // translates both.
  std::vector<std::string> languages;
  CfgReadLines(dir.File("Languages.cfg"), languages);
  for (auto& line : languages)
    if (line == "\"Number\"=\"1\"") line = "\"Number\"=\"2\"";
  ASSERT_TRUE(CfgWriteLines(dir.File("Languages.cfg"), languages));
  TFormMain& w = Start();
  EXPECT_EQ(w.LabelType->text().toStdString(), "Record kind");
  EXPECT_EQ(w.Item("NOperation")->text().toStdString(), "&Data");
  EXPECT_EQ(w.Item("NDelZap")->text().toStdString(), "&Delete records");
  EXPECT_EQ(w.findChild<QToolButton*>("ToolButtonDeleteZap")->toolTip().toStdString(),
            "Delete records");
  EXPECT_EQ(w.CBType->itemText(0).toStdString(), "Protocols A");
  EXPECT_EQ(w.DBGrid->Model()
                ->headerData(w.DBGrid->Model()->ColumnOf("NUMBER"), Qt::Horizontal)
                .toString()
                .toStdString(),
            "Number");
  EXPECT_EQ(w.StatusText(1).toStdString(), "Selected: 0");
  EXPECT_NE(FileText("Tables.cfg").find("\"TableTitle\"=\"Protocols A\""), std::string::npos);
  EXPECT_NE(FileText("Tables.cfg").find("\"LanguageNumber\"=\"2\""), std::string::npos);
  EXPECT_NE(FileText("Forms.cfg").find("\"Title\"=\"Reports\""), std::string::npos);
}

TEST_F(MainWindowTest, QtDialogsSpeakTheLanguageSetAndSwitched) {
  const auto cancel = [] {
    return QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString();
  };
  TFormMain& w = Start();
  EXPECT_EQ(cancel(), "Отмена");
  w.NLanguage->actions()[1]->trigger();
  EXPECT_EQ(cancel(), "Cancel");
  w.NLanguage->actions()[0]->trigger();
  EXPECT_EQ(cancel(), "Отмена");
  gui::UseQtLanguage("GBR");
}

TEST_F(MainWindowTest, ChoosingALanguageRewritesTablesAndFormsTitles) {
  TFormMain& w = Start();
  EXPECT_EQ(w.CBType->currentText().toStdString(), "Протоколы А");
  QList<QAction*> items = w.NLanguage->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[1]->text().toStdString(), "GBR - English");
  items[1]->trigger();
  EXPECT_TRUE(items[1]->isChecked());
  EXPECT_FALSE(items[0]->isChecked());
  EXPECT_EQ(CurrentLanguage(), 2);
  ASSERT_FALSE(prompts->boxes.empty());
  EXPECT_EQ(prompts->boxes.back().text,
            "После смены языка настоятельно рекомендуется перезапустить программу KorvanLodex");
  std::vector<std::string> section;
  CfgLoadSection(dir.File("Languages.cfg"), "Languages", &section);
  EXPECT_EQ(CfgGetInt(&section, "Number"), 2);
  CfgLoadSection(dir.File("Tables.cfg"), "Tables\\Table1", &section);
  EXPECT_EQ(CfgGetString(&section, "TableTitle"), "Protocols A");
  CfgLoadSection(dir.File("Tables.cfg"), "Tables\\Table1\\Field3", &section);
  EXPECT_EQ(CfgGetString(&section, "Title"), "Object");
  CfgLoadSection(dir.File("Forms.cfg"), "Forms\\Table1", &section);
  EXPECT_EQ(CfgGetString(&section, "Title"), "Protocols A");
  // The kind on show changed its title: the first kind of the combo is shown.
  EXPECT_EQ(w.CBType->currentText().toStdString(), "Protocols A");
  EXPECT_EQ(Column("NUMBER").size(), 5u);

  items = w.NLanguage->actions();
  items[0]->trigger();
  CfgLoadSection(dir.File("Forms.cfg"), "Forms\\Table1", &section);
  EXPECT_EQ(CfgGetString(&section, "Title"), "Протоколы А");
}

// The files a start reads are written back only where something changed: through a link
// to its target, keeping their mode.
TEST_F(MainWindowTest, StartRewritesNoUnchangedFileAndWritesThroughLinksKeepingModes) {
  namespace fs = std::filesystem;
  // The grid never shows "DATA": its stored column is what the start would store.
  std::vector<std::string> data;
  CfgLoadSection(dir.File("Tables.cfg"), "Tables\\Table1\\Field4", &data);
  CfgSetInt(&data, "Width", 0);
  CfgSetInt(&data, "Checked", 0);
  ASSERT_TRUE(CfgSaveSection(dir.File("Tables.cfg"), "Tables\\Table1\\Field4", &data));
  fs::create_directory(dir.File("conf"));
  fs::rename(dir.File("Languages.cfg"), dir.File("conf/Languages.cfg"));
  fs::create_symlink("conf/Languages.cfg", dir.File("Languages.cfg"));
  for (const char* name : {"conf/Languages.cfg", "Tables.cfg"})
    ASSERT_EQ(::chmod(dir.File(name).c_str(), 0600), 0);
  const char* files[] = {"conf/Languages.cfg", "Tables.cfg", "Forms.cfg"};
  std::vector<struct stat> before;
  for (const char* name : files) before.push_back(StatOf(dir.File(name)));

  TFormMain& w = Start();
  ASSERT_TRUE(w.Created());
  for (std::size_t i = 0; i < before.size(); ++i) {
    const struct stat now = StatOf(dir.File(files[i]));
    EXPECT_EQ(now.st_ino, before[i].st_ino) << files[i];
    EXPECT_EQ(now.st_mtim.tv_sec, before[i].st_mtim.tv_sec) << files[i];
    EXPECT_EQ(now.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec) << files[i];
  }
  EXPECT_TRUE(fs::is_symlink(dir.File("Languages.cfg")));

  // A real change goes to the link's target; modes stay.
  w.NLanguage->actions()[1]->trigger();
  EXPECT_TRUE(fs::is_symlink(dir.File("Languages.cfg")));
  std::vector<std::string> section;
  CfgLoadSection(dir.File("conf/Languages.cfg"), "Languages", &section);
  EXPECT_EQ(CfgGetInt(&section, "Number"), 2);
  EXPECT_NE(FileText("Tables.cfg").find("\"TableTitle\"=\"Protocols A\""), std::string::npos);
  for (const char* name : {"conf/Languages.cfg", "Tables.cfg"})
    EXPECT_EQ(StatOf(dir.File(name)).st_mode & 07777, 0600u) << name;
}

// A configuration file that is no text is traced and never written over, neither by the
// start nor by closing.
TEST_F(MainWindowTest, FilesThatAreNoTextAreTracedAndLeftAsTheyAre) {
  const std::string forms = FileText("Forms.cfg") + std::string("\x98\0tail", 6);
  const char uiBytes[] = "[Interface]\r\n\"Width\"=\"\0\0\"\r\n";
  const std::string ui(uiBytes, sizeof uiBytes - 1);
  ASSERT_TRUE(platform::WriteFileAtomic(dir.File("Forms.cfg"), forms));
  ASSERT_TRUE(platform::WriteFileAtomic(dir.File("Interface.cfg"), ui));
  TFormMain& w = Start();
  ASSERT_TRUE(w.Created());
  const std::string trace = w.TraceText();
  for (const char* name : {"Forms.cfg", "Interface.cfg"})
    EXPECT_NE(trace.find("Cannot use " + dir.File(name) + ", it is left as it is: "),
              std::string::npos)
        << name << "\n" << trace;
  w.close();
  window.reset();
  EXPECT_EQ(FileText("Forms.cfg"), forms);
  EXPECT_EQ(FileText("Interface.cfg"), ui);
}

}  // namespace

namespace {

std::vector<std::string> ReportColumn(TFormOtchet& report, const char* field) {
  RecordModel* model = report.DBGrid->Model();
  const int column = model->ColumnOf(field);
  std::vector<std::string> values;
  for (int r = 0; r < model->rowCount(); ++r)
    values.push_back(model->index(r, column).data().toString().toStdString());
  return values;
}

TEST_F(MainWindowTest, ControlReportShowsTheBoundSelectionAndPrintsOnePage) {
  TFormMain& w = Start();
  TFormOtchet& report = *w.FormOtchet;
  report.LoadReportKind(dir.File("Tables.cfg"), 0, false);
  // Without a selection: every record of the kind.
  report.FormShow("Протоколы А", 0);
  EXPECT_EQ(report.LabelVibor->text().toStdString(), "Выборка: Все записи");
  EXPECT_EQ(report.LabelTableName->text().toStdString(), "Протоколы А:");
  EXPECT_EQ(ReportColumn(report, "NUMBER").size(), 5u);
  EXPECT_TRUE(report.LabelDate->text().startsWith(QString::fromUtf8("от ")));

  // One value on one field and a range on another; a quote in a value is a value.
  struct Case {
    const char* object;
    std::vector<std::string> numbers;
  };
  for (const Case& c : {Case{"rail", {"4"}}, Case{"pipe's end", {"3"}}, Case{"x' OR '1'='1", {}}}) {
    SCOPED_TRACE(c.object);
    for (auto& field : report.ReportFieldList()) {
      field.ViborType = 0;
      if (field.FieldName == "OBJECT") {
        field.ViborType = 1;
        field.ViborValue = c.object;
      }
      if (field.FieldName == "NUMBER") {
        field.ViborType = 2;
        field.ViborFrom = "3";
        field.ViborTo = "9";
      }
    }
    report.BuildReportQuery();
    std::vector<std::string> expected;
    QSqlQuery q(w.Database().Connection().Db());
    q.prepare("SELECT NUMBER FROM PROTOCOL_A WHERE OBJECT = ? AND NUMBER >= ? AND NUMBER <= ?");
    q.addBindValue(QString::fromUtf8(c.object));
    q.addBindValue(3);
    q.addBindValue(9);
    ASSERT_TRUE(q.exec());
    while (q.next()) expected.push_back(q.value(0).toString().toStdString());
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> shown = ReportColumn(report, "NUMBER");
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown, c.numbers);
    const std::string label = report.LabelVibor->text().toStdString();
    EXPECT_EQ(label.rfind("Выборка: ", 0), 0u) << label;
    EXPECT_NE(label.find("Объект"), std::string::npos) << label;
    EXPECT_NE(label.find("Номер"), std::string::npos) << label;
  }

  // Printed to a PDF file with no printer: one page.
  prompts->printToPdf = dir.File("report.pdf");
  report.show();
  report.NPrintClick();
  report.hide();
  ASSERT_TRUE(std::filesystem::exists(dir.File("report.pdf")));
  const std::string command = "pdfinfo '" + dir.File("report.pdf") + "' > '" + dir.File("info.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(FileText("info.txt").find("Pages:           1"), std::string::npos) << FileText("info.txt");
  report.FormClose();
  EXPECT_TRUE(report.ReportTypesList().empty());
  EXPECT_TRUE(report.ReportFieldList().empty());
  // The main grid kept its own selection.
  for (const auto& field : w.Grid().State.FieldList) EXPECT_EQ(field.ViborType, 0) << field.FieldName;
}

TEST_F(MainWindowTest, CancelledSelectionPageShowsNoReport) {
  MainServices services;
  TFormMain* holder = nullptr;
  AddDialogServices(services, holder);
  TFormMain& w = Start("", std::move(services));
  holder = &w;
  formstest::WhenOpen(*w.FormNastr, [&] {
    EXPECT_TRUE(w.FormNastr->isVisible());
    EXPECT_EQ(w.FormNastr->PageControl->currentWidget(), w.FormNastr->TabSheetVibor);
    EXPECT_FALSE(w.FormNastr->MainTableMode);
    w.FormNastr->ButtonCanselClick();
  }, "the settings window");
  ASSERT_TRUE(w.Item("NOtchet")->isEnabled());
  // A report shown would wait here for its operator.
  w.Item("NOtchet")->trigger();
  EXPECT_FALSE(w.FormOtchet->isVisible());
  EXPECT_FALSE(w.FormOtchet->ListsLoaded && w.FormOtchet->ReportFieldList().empty());
  holder = nullptr;
}

// The command is in no menu; its key Shift+Ctrl+F12 on the shown window opens the login.
TEST_F(MainWindowTest, HiddenPasswordCommandGivesDeveloperModeOnlyToTheServiceLevel) {
  MainServices services;
  TFormMain* holder = nullptr;
  AddDialogServices(services, holder);
  TFormMain& w = Start("", std::move(services));
  holder = &w;
  for (auto [password, developer] : {std::pair{std::string("Movri"), false},
                                     std::pair{BuildServicePassword(), true}}) {
    ASSERT_TRUE(formstest::Activate(w));
    bool asked = false;
    formstest::WhenOpen(*w.FormPassWord, [&, password = password] {
      asked = true;
      EXPECT_EQ(w.FormPassWord->Mode, 3);
      w.FormPassWord->ComboBoxOper->setCurrentIndex(0);  // "Korvan", the default operator
      w.FormPassWord->EditPassWord->setText(QString::fromStdString(password));
      w.FormPassWord->ButtonOKClick();
    }, "the login window of Shift+Ctrl+F12");
    QTest::keyClick(&w, Qt::Key_F12, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(formstest::WaitFor([&] { return asked; }));
    EXPECT_EQ(w.UiState.DeveloperMode, developer);
  }
  for (QMenu* menu : w.menuBar()->findChildren<QMenu*>())
    for (QAction* item : menu->actions()) EXPECT_NE(item, w.Item("NPassWord"));
  holder = nullptr;
}

TEST_F(MainWindowTest, RefusedDeviceLoginClosesTheProgramTheNormalWay) {
  TFormMain& w = Start();
  ASSERT_TRUE(w.isVisible());
  formstest::WhenOpen(*w.FormPassWord, [&] {
    w.FormPassWord->ComboBoxOper->setCurrentIndex(0);
    w.FormPassWord->EditPassWord->setText("wrong");
    w.FormPassWord->ButtonOKClick();
  }, "the login window");
  EXPECT_FALSE(w.DeviceOperatorLogin().has_value());
  EXPECT_FALSE(w.isVisible());
  ASSERT_FALSE(prompts->boxes.empty());
  EXPECT_NE(prompts->boxes.back().text.find("уровень"), std::string::npos);
}

}  // namespace

namespace {

// The main window's global search command: the window is up with GlobalViewOpen set, the
// settings window then works on the union columns, and closing writes "GlobalTable.cfg".
TEST_F(MainWindowTest, GlobalSearchCommandShowsTheUnionTableAndTheSettingsWindowServesIt) {
  TFormMain& w = Start();
  bool sawOpen = false;
  std::vector<std::string> offered;
  formstest::WhenOpen(*w.FormViborGlobal, [&] {
    TFormViborGlobal& global = *w.FormViborGlobal;
    sawOpen = global.isVisible() && w.UiState.GlobalViewOpen;
    formstest::WhenOpen(*w.FormNastr, [&] {
      // The union table's default order: by the record kind.
      for (const auto& row : w.FormNastr->SortState().Rows()) offered.push_back(row.Title);
      w.FormNastr->ButtonCanselClick();
    }, "the settings window of the global search");
    global.ToolButtonVGSortClick();
    global.NCloseClick();
  }, "the global search window");
  ASSERT_TRUE(w.Item("NGlobalSearch")->isEnabled());
  w.Item("NGlobalSearch")->trigger();
  EXPECT_TRUE(sawOpen);
  EXPECT_FALSE(w.UiState.GlobalViewOpen);
  EXPECT_EQ(offered, std::vector<std::string>{"Тип записи"});
  CfgLines cfg;
  ASSERT_TRUE(CfgReadLines(dir.File("GlobalTable.cfg"), cfg));
  EXPECT_NE(std::find(cfg.begin(), cfg.end(), "\"SelectedTypes\"=\"0\""), cfg.end());
  EXPECT_NE(w.TraceText().find("Close Global Form"), std::string::npos);
}

// The global search chosen from the menu of the shown main window: its first opening (no
// "GlobalTable.cfg" yet) ticks the first kind and shows that kind's records, with no
// Update pressed.
TEST_F(MainWindowTest, GlobalSearchShowsTheRecordsOfTheTickedKindAtItsFirstOpening) {
  TFormMain& w = Start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, formstest::kExpectMs));
  TFormViborGlobal& global = *w.FormViborGlobal;
  std::vector<bool> ticks;
  std::vector<qint64> numbers;
  bool closed = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!global.isVisible()) return;
    poll.stop();
    for (QCheckBox* box : global.TypeCheckBoxes) ticks.push_back(box->isChecked());
    RecordModel* rows = global.DBGrid_ViborGlobal->Model();
    for (int r = 0; r < rows->rowCount(); ++r) numbers.push_back(rows->NumberAt(r));
    global.NCloseClick();
    closed = true;
  });
  poll.start(20);
  formstest::ChooseMenuItem(w, "NGlobalSearch");
  ASSERT_TRUE(formstest::WaitFor([&] { return closed; }, 60000))
      << "the global search window did not open";
  EXPECT_EQ(ticks, (std::vector<bool>{true, false}));
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<qint64>{1, 2, 3, 4, 5}));
}

// The global search opened again from the menu of the shown main window shows the union
// table it filled before, without copying the kinds again (a record deleted meanwhile is
// still listed); a change of the ticked kinds fills it again. A backup and the program's end
// close the window's connection with the main one: the next opening fills the table anew.
TEST_F(MainWindowTest, GlobalSearchKeepsItsUnionTableBetweenOpeningsUntilTheKindsChange) {
  TFormMain& w = Start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, formstest::kExpectMs));
  TFormViborGlobal& global = *w.FormViborGlobal;
  // The refills so far: each copy of a kind is traced with its statement.
  auto refills = [&] {
    const std::string trace = w.TraceText(), copy = "INSERT INTO \"GLOBAL_TABLE\"";
    int count = 0;
    for (auto at = trace.find(copy); at != std::string::npos; at = trace.find(copy, at + 1))
      ++count;
    return count;
  };
  // Opens the window from the menu; what it lists, after the action inside.
  auto open = [&](const std::function<void()>& inside = [] {}) {
    std::vector<qint64> numbers;
    bool shown = false;
    formstest::WhenOpen(global, [&] {
      shown = true;
      inside();
      RecordModel* rows = global.DBGrid_ViborGlobal->Model();
      for (int r = 0; r < rows->rowCount(); ++r) numbers.push_back(rows->NumberAt(r));
      global.NCloseClick();
    }, "the global search window");
    formstest::ChooseMenuItem(w, "NGlobalSearch");
    EXPECT_TRUE(shown);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  };
  EXPECT_EQ(open(), (std::vector<qint64>{1, 2, 3, 4, 5}));
  const int first = refills();
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(global.Connection().IsOpen());

  // Another connection deletes a record of the ticked kind.
  {
    records::DatabaseConnection other;
    std::string error;
    ASSERT_TRUE(other.Open(dbPath, kUser, kPassword, &error)) << error;
    QSqlQuery q(other.Db());
    ASSERT_TRUE(q.exec("DELETE FROM PROTOCOL_A WHERE NUMBER = 5")) << q.lastError().text().toStdString();
  }
  EXPECT_EQ(open(), (std::vector<qint64>{1, 2, 3, 4, 5}));
  EXPECT_EQ(refills(), first);

  // The second kind ticked and Update: both kinds copied, as they are now.
  EXPECT_EQ(open([&] {
              ASSERT_EQ(global.TypeCheckBoxes.size(), 2u);
              QCheckBox* box = global.TypeCheckBoxes[1];
              QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
              ASSERT_TRUE(global.ToolButtonVGUpdate->isEnabled());
              QTest::mouseClick(global.ToolButtonVGUpdate, Qt::LeftButton);
            }),
            (std::vector<qint64>{1, 2, 3, 4}));
  EXPECT_EQ(refills(), first + 2);

  // A backup closes the database, the window's connection with it.
  MessageLog messages;  // the backup's message
  formstest::ChooseMenuItem(w, "NBackUp");
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0].rfind("Создана резервная копия базы данных", 0), 0u)
      << messages.texts[0];
  EXPECT_TRUE(w.Database().IsOpen());
  EXPECT_FALSE(global.Connection().IsOpen());
  EXPECT_EQ(open(), (std::vector<qint64>{1, 2, 3, 4}));
  EXPECT_EQ(refills(), first + 4);
  EXPECT_TRUE(global.Connection().IsOpen());

  w.close();
  EXPECT_FALSE(w.Database().IsOpen());
  EXPECT_FALSE(global.Connection().IsOpen());
}

}  // namespace
