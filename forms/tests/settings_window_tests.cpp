/*
 * Checks the settings window and the logic under it. ApplyViborRows is run on single selection
 * rows for its result, its exact message and the ViborType, ViborFrom and ViborTo it writes, and
 * on several rows for writing all or nothing. TypeSetTicks and ApplyTypeVisibility are run on a
 * list of record kinds. The window tests build a TFormNastr in a fixture over a fake owner with
 * six fields and three kinds, call Prepare with one page, then drive its click handlers or Qt
 * controls. They read the outcome from the owner, the kinds, ui and the page's state, calling
 * FormClose between pages.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <set>

#include "forms/FormNastr.h"
#include "forms/tests/FakeNastrOwner.h"
#include "forms/NastrLogic.h"
#include "gui/Widgets.h"
#include "testsupport/QtApp.h"

using namespace forms;

namespace {

// Visible and Checked start at 1, and SetUp unchecks one field to see which pages still offer it.
// Empty min and max make an unbounded field, as the plainNumber and note cases use.
TBaseFieldData Field(const char* name, const char* title, int kind, const char* min = "",
                     const char* max = "") {
  TBaseFieldData f;
  f.FieldName = name;
  f.Title = title;
  f.FieldKind = kind;
  f.MinValue = min;
  f.MaxValue = max;
  f.Visible = 1;
  f.Checked = 1;
  return f;
}

// Starts from the row MakeViborRow builds for the field with the date 17 May 2024. It then
// overrides the typed value, the two limits and the equal and range ticks.
TVibor Row(const TBaseFieldData& field, const char* value, const char* from = "",
           const char* to = "", bool equal = false, bool range = false) {
  TVibor row = MakeViborRow(field, 2024, 5, 17);
  row.Value = value;
  row.From = from;
  row.To = to;
  row.ValueChecked = equal;
  row.RangeChecked = range;
  return row;
}

// A check of the selection rows, one case a row of the table.
TEST(ApplyViborRows, ChecksAndWritesBack) {
  // With the dictionary cleared, the messages are compared against the full Russian texts written
  // in the cases.
  formstest::ClearDictionary();
  // The process locale plays no part in the comparisons.
  QLocale::setDefault(QLocale::c());
  const TBaseFieldData number = Field("NUM", "Number", fkInteger, "10", "100");
  const TBaseFieldData plainNumber = Field("NUM", "Number", fkInteger);
  const TBaseFieldData letters = Field("OBJ", "Object", fkString, "A", "M");
  const TBaseFieldData cyrillic = Field("OBJ", "Объект", fkString, "Б", "М");
  const TBaseFieldData date = Field("DAT", "Date", fkDate, "01.01.2000", "31.12.2030");
  const TBaseFieldData note = Field("NOTE", "Note", fkString);
  // result is what ApplyViborRows returns, 1 accepted and 0 refused. type, from and to are
  // compared only for accepted cases, since a refused one must leave the field as preset.
  struct Case {
    const char* name;
    TBaseFieldData field;
    TVibor row;
    int result;
    std::string message;  // the whole message
    int type = 0;         // ViborType written
    const char* from = "";
    const char* to = "";
  };
  // Worked cases: 5 against 10..100 is refused, naming the lower bound. An empty lower limit with
  // upper 50 is accepted as a limits selection, type 2, while both limits empty switch the field
  // off, type 0. b passes A..M though a lowercase letter lies after M by byte, so the string check
  // is no byte comparison. ж lies between Б and М in Russian order, and я after it. 31.02.2020 is
  // no date and is reported as such.
  const std::vector<Case> cases = {
      {"equal below the bound", number, Row(number, "5", "", "", true), 0,
       "Параметр \"Number\" не должен быть меньше 10"},
      {"empty lower limit counts as the bound", number, Row(number, "", "", "50", false, true), 1,
       "", 2, "", "50"},
      {"both limits empty", number, Row(number, "", "", "", false, true), 1, "", 0, "", ""},
      {"integer without bounds, empty", plainNumber, Row(plainNumber, ""), 0,
       "Ошибка ввода целочисленного параметра \"Number\""},
      {"string within bounds", letters, Row(letters, "b", "", "", true), 1, "", 1, "", ""},
      {"string above bound", letters, Row(letters, "z", "", "", true), 0,
       "Параметр \"Object\" не должен быть больше \"M\""},
      {"russian order", cyrillic, Row(cyrillic, "ж", "", "", true), 1, "", 1, "", ""},
      {"russian order above", cyrillic, Row(cyrillic, "я", "", "", true), 0,
       "Параметр \"Объект\" не должен быть больше \"М\""},
      // An unreadable date says so; it is not "below the bound".
      {"unreadable date", date, Row(date, "", "31.02.2020", "01.03.2020", false, true), 0,
       "Неверная дата в поле \"Date\""},
      {"date below the bound", date, Row(date, "", "31.12.1999", "", false, true), 0,
       "Параметр \"Date\" не должен быть меньше 01.01.2000"},
      {"date range within", date, Row(date, "", "01.05.2024", "17.05.2024", false, true), 1, "", 2,
       "01.05.2024", "17.05.2024"},
      {"row without limits, empty value", note, Row(note, ""), 1, "", 1, "0", ""},
  };
  // Each case runs on a one-field list preset to ViborType 1 and value "old", so a refused check
  // can be seen to leave the field untouched.
  for (const Case& c : cases) {
    TFieldList fields = {c.field};
    fields[0].ViborType = 1;
    fields[0].ViborValue = "old";
    std::string message;
    EXPECT_EQ(ApplyViborRows({c.row}, fields, message), c.result) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
    if (c.result == 1) {
      EXPECT_EQ(fields[0].ViborType, c.type) << c.name;
      EXPECT_EQ(fields[0].ViborFrom, c.from) << c.name;
      EXPECT_EQ(fields[0].ViborTo, c.to) << c.name;
    } else {
      // A failed check writes nothing.
      EXPECT_EQ(fields[0].ViborType, 1) << c.name;
      EXPECT_EQ(fields[0].ViborValue, "old") << c.name;
    }
  }
  // Sets the default locale back to the system one for the tests that run after.
  QLocale::setDefault(QLocale::system());
}

// NOTE's row x passes, NUMBER's 500 is above 100, and OTHER has no row. The first call returns 0
// and leaves all three fields as copied before, NOTE included, though its own row passed.
TEST(ApplyViborRows, SecondRowFailingLeavesEveryFieldAsItWas) {
  TFieldList fields = {Field("NOTE", "Note", fkString), Field("NUM", "Number", fkInteger, "10", "100"),
                       Field("OTHER", "Other", fkString)};
  fields[1].ViborType = 2;
  fields[1].ViborTo = "90";
  fields[2].ViborType = 1;
  fields[2].ViborValue = "kept";
  const TFieldList before = fields;
  std::string message;
  EXPECT_EQ(ApplyViborRows({Row(fields[0], "x"), Row(fields[1], "500", "", "", true)}, fields,
                           message),
            0);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].ViborType, before[i].ViborType);
    EXPECT_EQ(fields[i].ViborValue, before[i].ViborValue);
  }
  // Corrected, the same OK writes both rows and switches the field without a row off.
  EXPECT_EQ(ApplyViborRows({Row(fields[0], "x"), Row(fields[1], "50", "", "", true)}, fields,
                           message),
            1);
  EXPECT_EQ(fields[0].ViborType, 1);
  EXPECT_EQ(fields[1].ViborValue, "50");
  EXPECT_EQ(fields[2].ViborType, 0);
}

// Gives one tick per kind, in list order. Worked: set 5 ticks codes 768, 771 and 4; set 9 ticks
// all six; set 0 ticks only 259; set 3 ticks 4 and 20997. Only 259 starts visible.
TEST(RecordTypeSets, TicksTheKindsOfTheSet) {
  TTypeList kinds;
  for (int code : {256, 768, 771, 4, 259, 20997}) {
    TTypeDataBase kind;
    kind.KodType = code;
    kind.TypeVisible = code == 259;
    kinds.push_back(kind);
  }
  using Ticks = std::vector<bool>;
  EXPECT_EQ(TypeSetTicks(kinds, 5), (Ticks{false, true, true, true, false, false}));  // "ВТК"
  EXPECT_EQ(TypeSetTicks(kinds, 9), Ticks(6, true));
  EXPECT_EQ(TypeSetTicks(kinds, 0), (Ticks{false, false, false, false, true, false}));
  EXPECT_EQ(TypeSetTicks(kinds, 3), (Ticks{false, false, false, true, false, true}));
  // Unticking every kind leaves the first one visible; a count that does not match is
  // refused.
  EXPECT_FALSE(ApplyTypeVisibility(kinds, Ticks(5, true)));
  EXPECT_TRUE(ApplyTypeVisibility(kinds, Ticks(6, false)));
  EXPECT_TRUE(kinds[0].TypeVisible);
  for (std::size_t i = 1; i < kinds.size(); ++i) EXPECT_FALSE(kinds[i].TypeVisible);
}

// ---------------------------------------------------------------------- the window

// The owner of the tests' settings window, a kind titled "Kind A".
struct FakeOwner : formstest::FakeNastrOwner {
  // Kind A is the caption SortPageScript expects on the sort page head.
  FakeOwner() { title = "Kind A"; }
};

// ScopedPrompts gathers the message boxes the window shows into prompts->boxes, which the tests
// count and read.
class SettingsWindowTest : public ::testing::Test {
 protected:
  formstest::ScopedPrompts prompts;
  records::InterfaceState ui;
  TTypeList kinds;
  FakeOwner owner;
  std::unique_ptr<TFormNastr> window;

  void SetUp() override {
    formstest::ClearDictionary();
    // Settings (256) and Reports (4) start visible and ET protocols (771) hidden; RecordTypesPage
    // checks each after OK.
    for (auto [title, code, visible] :
         {std::tuple{"Settings", 256, true}, {"ET protocols", 771, false}, {"Reports", 4, true}}) {
      TTypeDataBase kind;
      kind.TableTitle = title;
      kind.KodType = code;
      kind.TypeVisible = visible;
      kinds.push_back(kind);
    }
    owner.fields = {Field("NUMBER", "№", fkInteger), Field("DATEFORM", "Дата", fkDate),
                    Field("TIMEFORM", "Время", fkString), Field("RECORD", "Запись", fkInteger),
                    Field("OBJECT", "Объект", fkEnumString), Field("HIDDEN", "Скрытое", fkString)};
    // OBJECT is enumerated with length 4 over bridge and rail, and the search page offers its
    // texts cut to four letters, so bridge shows as brid.
    owner.fields[4].FieldLength = 4;
    owner.fields[4].EnumList = std::vector<std::string>{"bridge", "rail"};
    // HIDDEN is the only unchecked field: the sort page drops its stored entry, but the search
    // page still offers it.
    owner.fields[5].Checked = 0;
    // Tests change owner.sort, owner.fields, owner.search and ui after this point, before Prepare,
    // and expect the page to show those values.
    window = std::make_unique<TFormNastr>(ui, kinds, owner);
  }

  // The tests expect result() 1 when the page is accepted and 0 when it is refused with a message
  // and the window kept open; Cancel gives 2.
  int Ok() {
    window->ButtonOKClick();
    return window->result();
  }
};

TEST_F(SettingsWindowTest, EachPageHasItsSizeCaptionAndDefaultButton) {
  struct Page {
    QWidget* page;
    int width, height;
    const char* caption;
    bool defaultButton;
  };
  // Each page sets its own caption and window size, and only the sort and selection pages show the
  // Default button.
  const Page pages[] = {
      {window->TabSheetSortir, 535, 380, "Параметры сортировки записей в таблице", true},
      {window->TabSheetVibor, 730, 380, "Параметры выборки записей из таблицы", true},
      {window->TabSheetSearch, 470, 300, "Параметры поиска записей в таблице", false},
      {window->TabSheetBackUp, 380, 270, "Настройка резервирования базы данных", false},
      {window->TabSheetZavod, 390, 280, "Настройка параметров данных", false},
      {window->TabSheetTypes, 420, 480, "Настройка отображения записей", false},
      {window->TabSheetKorvan, 420, 480, "Настройка параметров для Корвана", false},
  };
  for (const Page& p : pages) {
    window->Prepare(p.page);
    window->show();
    EXPECT_EQ(window->windowTitle().toStdString(), p.caption);
    EXPECT_EQ(window->size(), QSize(p.width, p.height)) << p.caption;
    EXPECT_EQ(window->ButtonDefault->isVisible(), p.defaultButton) << p.caption;
    window->FormClose();
    window->hide();
  }
  // With MainTableMode off, the selection page takes the caption for the control report instead.
  window->MainTableMode = false;
  window->Prepare(window->TabSheetVibor);
  EXPECT_EQ(window->windowTitle().toStdString(), "Параметры выборки записей для отчета контроля");
}

TEST_F(SettingsWindowTest, SortPageScript) {
  // HIDDEN is unchecked, so of the three stored entries the page holds two rows: Объект
  // (descending), then №.
  owner.sort = {{"OBJECT", "Объект", 4, false}, {"HIDDEN", "Скрытое", 5, true},
                {"NUMBER", "№", 0, true}};
  window->Prepare(window->TabSheetSortir);
  const SortPage& page = window->SortState();
  // The entry of the unchecked field is dropped; a descending entry comes back so.
  ASSERT_EQ(page.Rows().size(), 2u);
  EXPECT_FALSE(page.Rows()[0].Ascending);
  EXPECT_EQ(window->FindSortButton(0)->toolTip(), "DESC");
  EXPECT_EQ(window->PanelSortirHead->Caption(), "Kind A");
  window->ListBoxSortir->setCurrentRow(1);  // "Время"
  // Adds Время as the third row, giving Объект, №, Время.
  window->SpeedButtonAddClick();
  ASSERT_EQ(page.Rows().size(), 3u);
  // Moving the first row up or the last row down does nothing.
  window->LabelSortirClick(0);
  window->SpeedButtonUpClick();
  EXPECT_EQ(page.Rows()[0].Title, "Объект");
  window->LabelSortirClick(2);
  window->SpeedButtonDownClick();
  EXPECT_EQ(page.Selected(), 2);
  // Moving keeps the row selected at its new place.
  window->SpeedButtonUpClick();
  EXPECT_EQ(page.Selected(), 1);
  EXPECT_EQ(page.Rows()[1].Title, "Время");
  EXPECT_TRUE(window->FindSortLabel(1)->font().bold());
  // Deleting the second of three rows: the former third row is row 1, its button flips it.
  window->SpeedButtonDelClick();
  // Deleting clears the selection and puts Время back at the end of the list of fields left to
  // add.
  EXPECT_EQ(page.Selected(), -1);
  EXPECT_EQ(window->ListBoxSortir->item(window->ListBoxSortir->count() - 1)->text().toStdString(),
            "Время");
  window->LabelSortirClick(1);
  EXPECT_EQ(page.Selected(), 1);
  const bool before = page.Rows()[1].Ascending;
  window->FindSortButton(1)->click();
  EXPECT_NE(page.Rows()[1].Ascending, before);
  // Every control made at run time has a name of its own.
  std::set<QString> names;
  int made = 0;
  for (QWidget* w : window->ScrollBoxSortir->findChildren<QWidget*>())
    if (w->objectName().startsWith("SubComponent")) {
      names.insert(w->objectName());
      ++made;
    }
  EXPECT_EQ(int(names.size()), made);
  // OK saves one list of the two remaining rows, and NUMBER keeps field index 0 from the fixture's
  // order.
  EXPECT_EQ(Ok(), 1);
  ASSERT_EQ(owner.saved.size(), 1u);
  ASSERT_EQ(owner.saved[0].size(), 2u);
  EXPECT_EQ(owner.saved[0][1].FieldName, "NUMBER");
  EXPECT_EQ(owner.saved[0][1].FieldIndex, 0);
}

// The rows are made anew on a click on a row's title or on its arrow, from inside the
// clicked control's own mouse event.
TEST_F(SettingsWindowTest, SortRowTitleAndArrowTakeMouseClicks) {
  // With one stored row, Объект is added by a real click on SpeedButtonAdd, giving two rows. After
  // each click the label and button are looked up again, since the click rebuilds them.
  owner.sort = {{"NUMBER", "№", 0, true}};
  window->Prepare(window->TabSheetSortir);
  window->show();
  const SortPage& page = window->SortState();
  auto click = [](QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  };
  window->ListBoxSortir->setCurrentRow(
      window->ListBoxSortir->row(window->ListBoxSortir->findItems("Объект", Qt::MatchExactly)[0]));
  click(window->findChild<QPushButton*>("SpeedButtonAdd"));
  ASSERT_EQ(page.Rows().size(), 2u);
  // Rows 1, 0, 1: each round selects a row by its title, sees it bold, then flips its direction
  // with the arrow. Row 1 is flipped twice and so ends ascending, as it was added.
  for (int row : {1, 0, 1}) {
    click(window->FindSortLabel(row));
    EXPECT_EQ(page.Selected(), row);
    ASSERT_NE(window->FindSortLabel(row), nullptr);
    EXPECT_TRUE(window->FindSortLabel(row)->font().bold());
    const bool ascending = page.Rows()[std::size_t(row)].Ascending;
    click(window->FindSortButton(row));
    EXPECT_NE(page.Rows()[std::size_t(row)].Ascending, ascending);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(window->FindSortButton(1)->toolTip(), "ASC");
  EXPECT_EQ(window->FindSortLabel(1)->text(), "Объект");
}

TEST_F(SettingsWindowTest, SortDefaultSkipsATitleNoFieldHas) {
  // Under language 1 the dictionary names DATEFORM Datum, a title no field has (its title is
  // Дата). So Default keeps only Время and Запись, the first descending.
  formstest::UseDictionary({{"DATEFORM", "Datum"}, {"TIMEFORM", "Время"}, {"RECORD", "Запись"}}, 1);
  window->Prepare(window->TabSheetSortir);
  window->ButtonDefaultClick();
  const TSortList& rows = window->SortState().Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Title, "Время");
  EXPECT_EQ(rows[1].Title, "Запись");
  EXPECT_FALSE(rows[0].Ascending);
  formstest::ClearDictionary();
}

TEST_F(SettingsWindowTest, SearchPage) {
  // 7 is no field's index, since there are six fields, so a refused OK can be seen to leave it.
  owner.search.FieldIndex = 7;
  window->Prepare(window->TabSheetSearch);
  const int offered = window->ComboBoxSearch->count();
  EXPECT_EQ(offered, 6);  // every visible field, checked or not
  // Picking fields never adds entries; an enumerated field offers its texts cut.
  window->ComboBoxSearch->setCurrentText(QString::fromUtf8("Объект"));
  window->ComboBoxSearch->setCurrentText(QString::fromUtf8("Время"));
  window->ComboBoxSearch->setCurrentText(QString::fromUtf8("Объект"));
  EXPECT_EQ(window->ComboBoxSearch->count(), offered);
  ASSERT_EQ(window->ComboBoxSearchFrom->count(), 2);
  EXPECT_EQ(window->ComboBoxSearchFrom->itemText(0), "brid");
  // OK with no field chosen: a message, the request as it was, the window open.
  window->ComboBoxSearch->setCurrentText("nothing");
  EXPECT_EQ(Ok(), 0);
  ASSERT_EQ(prompts->boxes.size(), 1u);
  EXPECT_EQ(prompts->boxes[0].text, "Выберите поле для поиска");
  EXPECT_EQ(owner.search.FieldIndex, 7);
  // Limits mode with an empty upper limit.
  window->ComboBoxSearch->setCurrentText(QString::fromUtf8("Запись"));
  window->RadioButtonSearchFromTo->setChecked(true);
  window->ComboBoxSearchFrom->setCurrentText("5");
  window->ComboBoxSearchTo->setCurrentText("");
  // Accepted: RECORD is field 3, the lower limit is kept, the empty upper limit stays empty and
  // the single value is cleared.
  EXPECT_EQ(Ok(), 1);
  EXPECT_EQ(owner.search.FieldIndex, 3);
  EXPECT_EQ(owner.search.ValueFrom, "5");
  EXPECT_EQ(owner.search.ValueTo, "");
  EXPECT_EQ(owner.search.Value, "");
}

TEST_F(SettingsWindowTest, SelectionCancelAndDefaultLeaveTheOwnerAlone) {
  // NUMBER, bounded 1..10 with stored value 3, is the only selected field, so the page opens with
  // one row.
  owner.fields[0].MinValue = "1";
  owner.fields[0].MaxValue = "10";
  owner.fields[0].ViborType = 1;
  owner.fields[0].ViborValue = "3";
  const TFieldList before = owner.fields;
  window->Prepare(window->TabSheetVibor);
  ASSERT_EQ(window->ViborList.size(), 1u);
  // A date field with no stored selection shows today and the first of the month.
  window->ListBoxVibor->setCurrentRow(0);  // "Дата"
  window->SpeedButtonAddViborClick();
  ASSERT_EQ(window->ViborList.size(), 2u);
  const QDate today = QDate::currentDate();
  EXPECT_EQ(window->ViborList[1].value->currentText(), today.toString("dd.MM.yyyy"));
  EXPECT_EQ(window->ViborList[0].title->y(), 4);
  EXPECT_EQ(window->ViborList[1].title->y(), 54);  // rows 50 pixels apart
  // OK is refused on this row; Cancel then gives result 2, and the owner keeps value 3 and no date
  // selection.
  window->ViborList[0].value->setCurrentText("50");
  EXPECT_EQ(Ok(), 0);  // 50 is above the bound
  window->ButtonCanselClick();
  EXPECT_EQ(window->result(), 2);
  EXPECT_EQ(owner.fields[0].ViborValue, "3");
  EXPECT_EQ(owner.fields[1].ViborType, 0);
  window->FormClose();

  // Default: the date field (found by its kind, whatever its title) shows the whole year,
  // in the page only.
  owner.fields[1].Title = "Date";
  // The date field now has a lower bound, yet Default still fills the whole current year.
  owner.fields[1].MinValue = "01.01.2000";
  window->Prepare(window->TabSheetVibor);
  window->ButtonDefaultClick();
  ASSERT_EQ(window->ViborList.size(), 1u);
  EXPECT_EQ(window->ViborList[0].from->currentText(), "01.01." + QString::number(today.year()));
  EXPECT_EQ(window->ViborList[0].to->currentText(), "31.12." + QString::number(today.year()));
  EXPECT_TRUE(window->ViborList[0].rangeCheck->isChecked());
  EXPECT_EQ(owner.fields[1].ViborType, before[1].ViborType);
  EXPECT_EQ(owner.fields[0].ViborType, 1);
  EXPECT_EQ(Ok(), 1);
  EXPECT_EQ(owner.fields[1].ViborType, 2);
  EXPECT_EQ(owner.fields[0].ViborType, 0);  // its row was cleared by Default
}

TEST_F(SettingsWindowTest, BackupPage) {
  // With a period of 30 and a start of -1, the day box comes up ticked and the start list
  // disabled.
  ui.Interface.PeriodBackUp = 30;
  ui.Interface.PeriodBackUpBegin = -1;
  window->Prepare(window->TabSheetBackUp);
  EXPECT_TRUE(window->CheckBoxBackUp->isChecked());
  EXPECT_FALSE(window->ComboBoxBackUpBegin->isEnabled());
  // A calendar period does not tick the day period again.
  window->CheckBoxBackUp->setChecked(false);
  window->ComboBoxBackUpBegin->setCurrentIndex(2);
  EXPECT_FALSE(window->CheckBoxBackUp->isChecked());
  // A period that is no number is refused with a message; nothing changes.
  window->ComboBoxBackUp->setCurrentText("thirty");
  // Typing in the period box ticks the day box again, even for text that is no number.
  EXPECT_TRUE(window->CheckBoxBackUp->isChecked());
  EXPECT_EQ(Ok(), 0);
  ASSERT_EQ(prompts->boxes.size(), 1u);
  EXPECT_EQ(ui.Interface.PeriodBackUp, 30);
  // "0" unticks the box and OK stores no period.
  window->ComboBoxBackUp->setCurrentText("0");
  EXPECT_FALSE(window->CheckBoxBackUp->isChecked());
  // With item 2 chosen and the calendar box ticked, OK stores PeriodBackUpBegin 2.
  window->CheckBoxBackUpBegin->setChecked(true);
  EXPECT_EQ(Ok(), 1);
  EXPECT_EQ(ui.Interface.PeriodBackUp, 0);
  EXPECT_EQ(ui.Interface.PeriodBackUpBegin, 2);
}

TEST_F(SettingsWindowTest, RecordTypesPage) {
  // Set 9 ticks every kind. Set 5 is the item captioned ВТК and unticks only Settings, as
  // TypeSetTicks does for code 256.
  window->TypeSetIndex = 9;
  window->Prepare(window->TabSheetTypes);
  ASSERT_EQ(window->KindCheckBoxes.size(), 3u);
  for (QCheckBox* box : window->KindCheckBoxes) EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(window->RadioGroupDefaultTypes->Item(5).toStdString(), "ВТК");
  window->RadioGroupDefaultTypes->SetItemIndex(5);
  window->RadioGroupDefaultTypesClick();
  EXPECT_FALSE(window->KindCheckBoxes[0]->isChecked());
  EXPECT_TRUE(window->KindCheckBoxes[1]->isChecked());
  EXPECT_TRUE(window->KindCheckBoxes[2]->isChecked());
  // With every box unticked, OK still succeeds: Settings, the first kind, stays visible, and the
  // chosen set 5 is stored in TypeSetIndex.
  for (QCheckBox* box : window->KindCheckBoxes) box->setChecked(false);
  EXPECT_EQ(Ok(), 1);
  EXPECT_EQ(window->TypeSetIndex, 5);
  EXPECT_TRUE(kinds[0].TypeVisible);
  EXPECT_FALSE(kinds[1].TypeVisible);
  EXPECT_FALSE(kinds[2].TypeVisible);
  window->FormClose();
  EXPECT_TRUE(window->KindCheckBoxes.empty());
}

}  // namespace
