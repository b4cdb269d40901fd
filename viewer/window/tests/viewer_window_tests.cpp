// The record viewer window linked into the test with the command interface: NR58 reports
// decoded by the built Morvask.so, other kinds by the test decoder, shown offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QtTest/QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "runtime/KLResources.h"
#include "testsupport/NR58Fixture.h"
#include "testsupport/PeakMemory.h"
#include "testsupport/QtApp.h"
#include "testsupport/TempDir.h"
#include "viewer/LibraryFolder.h"
#include "viewer/Trelvo.h"
#include "viewer/forms/ViewWidgets.h"
#include "viewer/window/RecordDocument.h"
#include "viewer/window/RecordView.h"
#include "viewer/window/StatisticsGraph.h"
#include "viewer/window/ViewForm.h"
#include "viewer/window/ViewPrint.h"

using namespace viewer;
namespace fs = std::filesystem;

namespace {

// What the one callback of the process received: texts (size 0) and answers.
struct Received {
  std::vector<std::string> texts;
  std::vector<std::string> answers;
};
Received g_received;
void Callback(const char* data, int size) {
  if (size == 0)
    g_received.texts.emplace_back(data);
  else
    g_received.answers.emplace_back(data, static_cast<std::size_t>(size));
}

// A program folder: Morvask.so, the test decoder as Halvine.so, the shipped forms, the
// language texts 1 to 200 ("T<n>", 46 "от", 29 a long Cyrillic view title) and
// "Interface.cfg".
class Folder {
 public:
  Folder() {
    const std::string dist = KL_TEST_DIST_DIR "/";
    fs::copy_file(dist + "Morvask.so", dir_.File("Morvask.so"));
    fs::copy_file(KL_TEST_DECODER, dir_.File("Halvine.so"));
    for (const char* name : {KL_COMPANION_LIBRARIES})
      if (!fs::exists(dir_.File(name))) platform::WriteFileAtomic(dir_.File(name), "");
    fs::copy(dist + "xml", dir_.File("xml"), fs::copy_options::recursive);
    platform::WriteFileAtomic(dir_.File("Languages.cfg"),
                              "[Languages]\r\n\"Count\"=\"1\"\r\n\"Number\"=\"1\"\r\n");
    std::string texts = "KLRES";
    for (int n = 1; n <= 200; ++n) {
      texts += '\0';
      texts += n == 46   ? std::string("от")
               : n == 29 ? std::string("Редактируемая длинная надпись")
                         : "T" + std::to_string(n);
    }
    fs::create_directories(dir_.File("RESOURCE"));
    platform::WriteFileAtomic(dir_.File("RESOURCE/klrestext_RUS_utf8.rsp"), texts);
    platform::WriteFileAtomic(dir_.File("Interface.cfg"),
                              "[Interface]\r\n\"Firma\"=\"Лаборатория\"\r\n");
    SetLibraryFolderOverride(dir_.Path());
    KLResources::set_folder(dir_.Path());
    KLResources::instance().reload_language_texts();
    InstallViewerWindow();
  }
  ~Folder() {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    QCoreApplication::processEvents();
    SetLibraryFolderOverride("");
    platform::SetProgramFolderOverride("");
  }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
};

std::string ViewCommand(const std::string& record, const std::string& edit = "",
                        std::uint32_t fullNumber = 0, std::uint16_t number = 7) {
  TRecordHeader header = HeaderFromRawRecord(record.data(), record.size(), "ORIGIN");
  header.Number = number;
  header.FullNumber = fullNumber;
  return BuildRecordCommand(vcView, header, record.data(), record.size(),
                            edit.empty() ? nullptr : edit.data(), edit.size());
}

std::string RawCommand(std::uint16_t type, std::uint8_t kind, const std::string& block1,
                       const std::string& block2 = "") {
  TRecordHeader header;
  header.RecordType = type;
  header.DeviceType = kind;
  return BuildRecordCommand(vcView, header, block1.data(), block1.size(),
                            block2.empty() ? nullptr : block2.data(), block2.size());
}

std::vector<TFormView*> Windows() {
  std::vector<TFormView*> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<TFormView*>(w); view && view->isVisible())
      windows.push_back(view);
  return windows;
}

Trelvo* Open(const std::string& command) {
  g_received = {};
  return InitTrelvo(command.data(), static_cast<int>(command.size()), &Callback);
}

SplitAnswer Split(const std::string& answer) {
  return SplitViewerAnswer(answer.data() + 8, answer.size() - 8);
}

}  // namespace

TEST(RecordLoading, HeaderAndDecoderChoice) {
  struct Case {
    std::uint16_t type;
    std::uint8_t kind;
    std::size_t block1;
    std::uint16_t typeAt20;
    std::int16_t shownType;
    std::uint8_t shownKind;
    const char* decoder;
  };
  const Case cases[] = {
      {4355, 4, 22, 259, 259, 4, "Halvine.so"},    // 62 bytes: the block's type counts
      {4355, 4, 21, 259, 4355, 4, "Halvine.so"},   // 61 bytes: it does not
      {256, 0, 22, 1027, 1027, 4, "Halvine.so"},   // kind 0 is kind 4
      {259, 4, 22, 1027, 259, 4, "Halvine.so"},    // kind 4 keeps its own rule
      // Another kind: a record stored under the type its kind's table has is shown as the
      // type its block says, where that is the type it was stored for.
      {4355, 1, 22, 5123, 5123, 1, "Halvine.so"},
      {259, 3, 22, 1027, 1027, 3, "Halvine.so"},
      {256, 5, 22, 1024, 1024, 5, "Halvine.so"},
      {4355, 7, 22, 5123, 5123, 7, "Halvine.so"},
      {4355, 1, 21, 5123, 4355, 1, "Halvine.so"},  // 61 bytes: no type of its own
      {4355, 1, 22, 259, 4355, 1, "Halvine.so"},   // not stored for 4355
      {259, 1, 22, 5123, 259, 1, "Halvine.so"},
      {5123, 1, 22, 4355, 5123, 1, "Halvine.so"},
      {20997, 6, 8, 0, 20997, 6, "Morvask.so"},
      {20997, 2, 8, 0, 20997, 2, "Morvask.so"},
      {20997, 4, 8, 0, 20997, 4, "Halvine.so"},    // the kind row comes first
      {259, 2, 8, 0, 259, 2, ""},                  // no plug-in for kind 2
  };
  for (const Case& c : cases) {
    std::string block(c.block1, '\0');
    if (c.block1 >= 22) {
      block[20] = static_cast<char>(c.typeAt20 & 0xFF);
      block[21] = static_cast<char>(c.typeAt20 >> 8);
    }
    RecordData record;
    const std::string command = RawCommand(c.type, c.kind, block);
    record.command = std::span(reinterpret_cast<const std::uint8_t*>(command.data()), command.size());
    HeaderControls controls;
    ASSERT_TRUE(parse_record_header(record, controls));
    choose_decoder(record);
    EXPECT_EQ(record.recordType, c.shownType) << c.type << "/" << int(c.kind);
    EXPECT_EQ(record.deviceKind, c.shownKind);
    EXPECT_EQ(record.header.DeviceType & 0xFF, c.shownKind);
    EXPECT_EQ(record.decoderFile, c.decoder) << c.type << "/" << int(c.kind);
  }
}

TEST(RecordLoading, CaptionShowsTheFullRecordNumber) {
  Folder folder;
  RecordData record;
  record.recordType = 20997;
  record.header.Number = 0xFFFE;  // read as signed 16 bits this was -2
  EXPECT_EQ(window_caption(record), "T8 65534");
  record.header.FullNumber = 70001;
  EXPECT_EQ(window_caption(record), "T8 70001");
  record.recordNumberText = "12";
  EXPECT_EQ(window_caption(record), "T8 70001");  // the date is still missing
  record.creationDateText = "01.02.19";
  EXPECT_EQ(window_caption(record), "T8 12 от 01.02.19");
  record.recordType = 777;
  EXPECT_EQ(window_caption(record), " 12 от 01.02.19");
}

// A multi-channel record gives its keys with the pass digit: the first pass's number and
// date make the caption, and its operator and comment fill the editable fields.
TEST(RecordLoading, AMultiChannelRecordFillsTheCaptionAndTheEditableFields) {
  RecordData record;
  record.recordType = 1024;
  record.recordParameters = {CParameter("pRecordNumber0", "", "", "7"),
                             CParameter("pCreationDate0", "", "", "03.04.21"),
                             CParameter("pLastName0", "Оператор", "", "Петров"),
                             CParameter("pComment0", "Комментарий", "", "a~b"),
                             CParameter("pLastName1", "Оператор", "", "Сидоров")};
  struct Case {
    const char* name;
    std::int32_t type;
    bool editable;
    const char* value;
  };
  for (const Case& c : {Case{"pRecordNumber0", PMT_Parameter, false, "7"},
                        Case{"pCreationDate0", PMT_Parameter, false, "03.04.21"},
                        Case{"pLastName", PMT_EditField, true, "Петров"},
                        Case{"pComment", PMT_MultiLineField, true, "aDb"},
                        Case{"pLastName1", PMT_Parameter, false, "Сидоров"}}) {
    ElementValues values;
    values.name = c.name;
    CParameterModel element(values, "", "", c.editable, false, c.type, 29, 1);
    fill_parameter_element(record, element, nullptr, [](const std::string&) {});
    EXPECT_EQ(element.value, c.value) << c.name;
  }
  EXPECT_EQ(record.recordNumberText, "7");
  EXPECT_EQ(record.creationDateText, "03.04.21");
}

TEST(RecordLoading, NoteBlockAndNoteParameter) {
  const std::string abc = build_note_block("abc");
  EXPECT_EQ(abc, std::string("\"OPERNOTE\"=\"abc\"\0", 17));
  EXPECT_EQ(build_note_block("").size(), 14u);
  // A quote or a line end would end the value or forge a line of the answer.
  EXPECT_EQ(build_note_block("a\"b\r\nc"), std::string("\"OPERNOTE\"=\"abc\"\0", 17));

  ParameterQueue edits = {CParameter("pLastName", "Фамилия", "", "Петров")};
  set_note_parameter(edits, "abc");
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[1], CParameter("OPERNOTE", "Примечание", "", "abc"));
  set_note_parameter(edits, "x\"y");  // the edit block keeps the note as typed
  EXPECT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[1].Value(), "x\"y");
}

TEST(RecordLoading, DamagedEditBlockAndSerializedRecordAreReadBounded) {
  Folder folder;
  const std::string record = NR58Record();
  std::string edit = WriteParameterList({CParameter("OPERNOTE", "Примечание", "", "старая")});
  // The list claims more bytes than the block holds.
  std::string damaged = edit;
  damaged[2] = static_cast<char>(0x7F);
  RecordData data;
  const std::string command = ViewCommand(record, damaged);
  data.command = std::span(reinterpret_cast<const std::uint8_t*>(command.data()), command.size());
  HeaderControls controls;
  DecoderHost decoder;
  LastError error;
  std::vector<std::string> reports;
  ASSERT_TRUE(load_record_view(data, controls, decoder, error, DefaultViewMode(),
                               [&](const std::string& t) { reports.push_back(t); }));
  EXPECT_TRUE(data.editParameters.empty());
  EXPECT_EQ(data.note, "");
  EXPECT_FALSE(data.recordParameters.empty());
  // The record is read where it lies in the command, not copied out of it.
  EXPECT_EQ(data.recordBlock.data(), data.command.data() + kCommandPrefixSize + kRecordHeaderSize);
  EXPECT_EQ(data.recordBlock.size(), record.size());
  // A serialized record cut anywhere never gives a table that runs past its bytes.
  const std::vector<std::uint8_t> whole = data.serializedBuffer;
  ASSERT_FALSE(whole.empty());
  for (std::size_t n = 0; n < whole.size(); n += 7) {
    data.serializedBuffer.assign(whole.begin(), whole.begin() + n);
    data.serializedOffset = 0;
    TableElement table;
    while (next_serialized_table(data, table)) ASSERT_LE(data.serializedOffset, n);
  }
  data.serializedBuffer = whole;
  data.serializedOffset = 0;
  TableElement table;
  ASSERT_TRUE(next_serialized_table(data, table));
  EXPECT_EQ(table.header.id, RecordTableNR58);
  EXPECT_FALSE(next_serialized_table(data, table));
}

TEST(RecordLoading, PluginIsFreedWhenItsCallsThrow) {
  Folder folder;
  const std::string calls = folder.File("calls.txt");
  RecordData data;
  const std::string command = RawCommand(259, 1, "Xrecord");  // 'X': DllDoWork throws
  data.command = std::span(reinterpret_cast<const std::uint8_t*>(command.data()), command.size());
  HeaderControls controls;
  DecoderHost decoder;
  LastError error;
  std::vector<std::string> reports;
  EXPECT_FALSE(load_record_view(data, controls, decoder, error, DefaultViewMode(),
                                [&](const std::string& t) { reports.push_back(t); }));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Error occurred! Library Halvine.so failure! Update KorvanLodex and "
                        "components");
  std::string lines;
  ASSERT_TRUE(platform::ReadFileBytes(calls, lines));
  EXPECT_NE(lines.find("DllDoWork\nDllFree\n"), std::string::npos) << lines;
  EXPECT_FALSE(decoder.Loaded());
}

TEST(ViewerWindow, InitRecordFailuresGiveTheirMessagesThenText24) {
  Folder folder;
  // The test decoder fails DllInitRecord with -1 for a record starting with 'F'.
  EXPECT_EQ(Open(RawCommand(259, 1, "Frecord")), nullptr);
  EXPECT_EQ(g_received.texts,
            (std::vector<std::string>{"Error occurred! Library: Halvine.so. msg: T195", "T24"}));
  EXPECT_EQ(Open(RawCommand(259, 2, "record")), nullptr);
  EXPECT_EQ(g_received.texts,
            (std::vector<std::string>{"Error occurred! Library: . msg: dll init error", "T24"}));
  EXPECT_TRUE(Windows().empty());
  EXPECT_EQ(registered_count(), 0u);
}

TEST(ViewerWindow, Nr58ReportOpensWithCaptionAndTable) {
  Folder folder;
  ReportSpec spec;
  spec.recordNumber = 11;
  Trelvo* trelvo = Open(ViewCommand(NR58Record(spec), "", 70001, 70001 & 0xFFFF));
  ASSERT_NE(trelvo, nullptr) << (g_received.texts.empty() ? "" : g_received.texts[0]);
  const auto windows = Windows();
  ASSERT_EQ(windows.size(), 1u);
  TFormView* view = windows[0];
  EXPECT_TRUE(view->windowTitle().startsWith("T8 ")) << view->windowTitle().toStdString();
  EXPECT_TRUE(view->windowTitle().contains(" от ")) << view->windowTitle().toStdString();
  auto* grid = view->findChild<StringGrid*>();
  ASSERT_NE(grid, nullptr);
  EXPECT_GE(grid->rowCount(), 3);  // header row and the two measurements
  EXPECT_FALSE(grid->cell(1, 1).isEmpty());
  EXPECT_FALSE(view->findChild<QToolButton*>("TBtnSave")->isVisible());
  EXPECT_TRUE(view->findChild<QWidget*>("PanelOperNote")->isVisible());
  EXPECT_EQ(trelvo->view(), static_cast<ViewerWindow*>(view));
  // The note panel lies over the strip above the view, not over its first line.
  auto* note = view->findChild<QWidget*>("PanelOperNote");
  EXPECT_GE(view->root_panel()->mapTo(view, QPoint(0, 0)).y(),
            note->mapTo(view, QPoint(0, note->height())).y());
}

// The NR58 report printed by a PDF printer: the footer and the table's values are in the
// text of the page.
TEST(ViewPrinting, Nr58ReportPrintedToPdf) {
  Folder folder;
  formstest::ScopedPrompts prompts;
  prompts->printToPdf = folder.File("report.pdf");
  ASSERT_NE(Open(ViewCommand(NR58Record(), "", 0, 11)), nullptr);
  TFormView* view = Windows().at(0);
  view->TBtnPrintClick();
  EXPECT_EQ(prompts->printDialogs, 1);
  std::string text;
  if (FILE* pipe = popen(("pdftotext -layout '" + prompts->printToPdf + "' -").c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
    pclose(pipe);
  }
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.find("- 1 - " + view->caption_text().toStdString()), std::string::npos) << text;
  auto* grid = view->findChild<StringGrid*>();
  ASSERT_NE(grid, nullptr);
  for (int r = 1; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c)
      EXPECT_NE(text.find(grid->cell(c, r).trimmed().toStdString()), std::string::npos)
          << r << "/" << c << "\n" << text;
}

// The print preview shows the view filling its window below the menu, also once the
// window is resized; "Закрыть" gives the view back to the viewer window.
TEST(ViewPrinting, PreviewShowsTheViewFillingItsWindow) {
  Folder folder;
  ASSERT_NE(Open(ViewCommand(NR58Record(), "", 0, 11)), nullptr);
  TFormView* view = Windows().at(0);
  QWidget* viewArea = view->findChild<QWidget*>("ViewArea");
  ASSERT_NE(viewArea, nullptr);
  auto* box = viewArea->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(box, nullptr);
  std::vector<std::pair<QSize, QSize>> seen;  // the room below the menu, the view's size
  bool closed = false;
  formstest::Poll([&] {
    QWidget* preview = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "FormPrint" && w->isVisible()) preview = w;
    if (!preview) return false;
    auto* menu = preview->findChild<QMenuBar*>();
    auto room = [&] { return QSize(preview->width(), preview->height() - menu->height()); };
    seen.push_back({room(), box->size()});
    preview->resize(600, 400);
    formstest::WaitFor([&] { return preview->size() == QSize(600, 400) && box->size() == room(); });
    seen.push_back({room(), box->size()});
    QAction* exit = preview->findChild<QAction*>("NExit");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exit).center());
    closed = !preview->isVisible();
    if (!closed) preview->close();  // its loop ends whatever the test found
    return true;
  }, "the print preview");
  auto* button = view->findChild<QToolButton*>("TBtnPrintPreview");
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& [room, shown] : seen) EXPECT_EQ(shown, room);
  EXPECT_EQ(seen[1].first.width(), 600);
  EXPECT_TRUE(closed);
  EXPECT_EQ(box->parentWidget(), viewArea);
  EXPECT_TRUE(box->isVisible());
}

TEST(ViewerWindow, ViewSwitchLeavesOneWindowAtTheOldPlace) {
  Folder folder;
  Trelvo* trelvo = Open(ViewCommand(NR58Record()));
  ASSERT_NE(trelvo, nullptr);
  TFormView* first = Windows().at(0);
  first->move(0, 50);  // wider than the screen: it stands at its left edge
  first->CBoxFormViewsSelect(0);  // the view shown: nothing happens
  EXPECT_EQ(Windows().size(), 1u);
  const QPoint place = first->pos();
  first->CBoxFormViewsSelect(1);
  QCoreApplication::processEvents();
  const auto windows = Windows();
  ASSERT_EQ(windows.size(), 1u);
  TFormView* second = windows[0];
  EXPECT_NE(second, first);
  EXPECT_EQ(second->pos(), place);
  EXPECT_EQ(second->view_mode().entry.viewKey, "STANDART");
  // A view title keeps 23 characters, whatever bytes they take.
  EXPECT_EQ(second->findChild<QComboBox*>("CBoxFormViews")->itemText(1),
            QString("Редактируемая длинная н"));
  EXPECT_TRUE(second->findChild<QToolButton*>("TBtnSave")->isVisible());
  EXPECT_FALSE(second->findChild<QWidget*>("PanelOperNote")->isVisible());
  EXPECT_TRUE(is_registered(trelvo));
  EXPECT_EQ(trelvo->view(), static_cast<ViewerWindow*>(second));
  second->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(is_registered(trelvo));
}

TEST(ViewerWindow, NoteIsSavedOnlyWhenTheAnswerWasDelivered) {
  Folder folder;
  const std::string edit =
      WriteParameterList({CParameter("pLastName", "Фамилия", "", "Петров")});
  Trelvo* trelvo = Open(ViewCommand(NR58Record(), edit));
  ASSERT_NE(trelvo, nullptr);
  TFormView* view = Windows().at(0);
  auto* note = view->findChild<QLineEdit*>("EditOperNote");
  auto* save = view->findChild<QToolButton*>("TBtnSave");
  note->setText("abc");
  EXPECT_TRUE(save->isVisible());
  // While the command's error state holds a code the answer is replaced by its text.
  trelvo->last_error().set_last_error(kErrorRecordReading);
  g_received = {};
  view->TBtnSaveClick();
  EXPECT_EQ(g_received.texts, std::vector<std::string>{"record reading error"});
  EXPECT_TRUE(save->isVisible());
  EXPECT_EQ(trelvo->note(), "");
  trelvo->last_error().clear_last_error();
  g_received = {};
  view->TBtnSaveClick();
  ASSERT_EQ(g_received.answers.size(), 1u);
  const std::string& answer = g_received.answers[0];
  EXPECT_EQ(static_cast<std::uint8_t>(answer[0]), vaRewriteFields);
  const SplitAnswer parts = Split(answer);
  EXPECT_EQ(std::string(parts.Block1), std::string("\"OPERNOTE\"=\"abc\"\0", 17));
  ParameterQueue saved;
  ReadParameterList(parts.Block2, saved);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].Name(), "pLastName");
  EXPECT_EQ(saved[1], CParameter("OPERNOTE", "Примечание", "", "abc"));
  EXPECT_FALSE(save->isVisible());
  EXPECT_EQ(trelvo->note(), "abc");
  // The note field: a 47th character is cut; typing the saved note back hides the button.
  note->setText(QString(47, QChar(0x0416)));
  EXPECT_EQ(note->text(), QString(46, QChar(0x0416)));
  note->setText("abc");
  EXPECT_FALSE(save->isVisible());
}

// The answers as the callback receives them: the empty note of the read-only view, the
// fields of the editable view in creation order, and the rules of the note field.
TEST(ViewerWindow, SavedAnswersAtTheCallback) {
  Folder folder;
  const std::string record = NR58Record();
  const std::string edit = WriteParameterList({CParameter("OPERNOTE", "Примечание", "", "old")});
  Open(ViewCommand(record, edit));
  TFormView* view = Windows().at(0);
  auto* note = view->findChild<QLineEdit*>("EditOperNote");
  EXPECT_EQ(note->text(), "old");
  note->setText("");
  g_received = {};
  view->TBtnSaveClick();
  ASSERT_EQ(g_received.answers.size(), 1u);
  SplitAnswer parts = Split(g_received.answers[0]);
  EXPECT_EQ(std::string(parts.Block1), std::string("\"OPERNOTE\"=\"\"\0", 14));
  EXPECT_EQ(parts.Header.Block1Length, 14);
  ParameterQueue saved;
  ReadParameterList(parts.Block2, saved);
  EXPECT_EQ(saved, (ParameterQueue{CParameter("OPERNOTE", "Примечание", "", "")}));

  // The editable view: the record as it came, the one-line field, the multi-line field and
  // the note, in this order.
  view->CBoxFormViewsSelect(1);
  QCoreApplication::processEvents();
  view = Windows().at(0);
  view->findChild<LabeledEdit*>("lepLastName")->setText("Сидоров");
  view->findChild<MemoField*>("pComment")->set_text("шов\nзачищен");
  g_received = {};
  view->TBtnSaveClick();
  ASSERT_EQ(g_received.answers.size(), 1u);
  EXPECT_EQ(static_cast<std::uint8_t>(g_received.answers[0][0]), vaSaveUnderNumber);
  parts = Split(g_received.answers[0]);
  EXPECT_EQ(std::string(parts.Block1), record);
  saved.clear();
  ReadParameterList(parts.Block2, saved);
  ASSERT_EQ(saved.size(), 3u);
  const QString caption = view->findChild<LabeledEdit*>("lepLastName")->editLabel()->text();
  EXPECT_EQ(saved[0], CParameter("pLastName", caption.toStdString(), "", "Сидоров"));
  EXPECT_EQ(saved[1], CParameter("pComment", "pComment", "", "шов\r\nзачищен"));
  EXPECT_EQ(saved[2].Name(), "OPERNOTE");
  EXPECT_EQ(parts.Header.Block2Length, static_cast<std::int32_t>(parts.Block2.size()));
  view->close();
  QCoreApplication::processEvents();

  // A loaded note longer than the field shows its first 46 characters without the save
  // button, until the operator changes it.
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "Ж";
  Open(ViewCommand(record, WriteParameterList({CParameter("OPERNOTE", "Примечание", "", fifty)})));
  view = Windows().at(0);
  note = view->findChild<QLineEdit*>("EditOperNote");
  auto* save = view->findChild<QToolButton*>("TBtnSave");
  EXPECT_EQ(note->text(), QString(46, QChar(0x0416)));
  EXPECT_FALSE(save->isVisible());
  note->setText(QString(46, QChar(0x0416)) + "x");
  EXPECT_EQ(note->text(), QString(46, QChar(0x0416)));
  EXPECT_TRUE(save->isVisible());
}

// A note stored with the record is the command's note: the editable view that replaces the
// window saves the operator's name with that note, not with an empty one.
TEST(ViewerWindow, AStoredNoteStaysWithAViewSwitch) {
  Folder folder;
  const std::string edit =
      WriteParameterList({CParameter("OPERNOTE", "Примечание", "", "Трещина у шва")});
  Trelvo* trelvo = Open(ViewCommand(NR58Record(), edit));
  ASSERT_NE(trelvo, nullptr);
  EXPECT_EQ(trelvo->note(), "Трещина у шва");
  auto* views = Windows().at(0)->findChild<QComboBox*>("CBoxFormViews");
  views->setFocus();
  QTest::keyClick(views, Qt::Key_Down);
  QCoreApplication::processEvents();
  TFormView* view = Windows().at(0);
  ASSERT_EQ(view->view_mode().entry.viewKey, "STANDART");
  view->findChild<LabeledEdit*>("lepLastName")->setText("Сидоров");
  g_received = {};
  auto* save = view->findChild<QToolButton*>("TBtnSave");
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_EQ(g_received.answers.size(), 1u);
  ParameterQueue saved;
  ReadParameterList(Split(g_received.answers[0]).Block2, saved);
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0].Value(), "Сидоров");
  EXPECT_EQ(saved[2], CParameter("OPERNOTE", "Примечание", "", "Трещина у шва"));
}

// "SizeButtons" is found past an empty line of its section: 2 gives the large pictures.
TEST(ViewerWindow, ToolBarPicturesOfSizeButtons) {
  Folder folder;
  platform::WriteFileAtomic(folder.File("Interface.cfg"),
                            "[Interface]\r\n\"Firma\"=\"Лаборатория\"\r\n\r\n"
                            "\"SizeButtons\"=\"2\"\r\n");
  ASSERT_NE(Open(ViewCommand(NR58Record())), nullptr);
  const QImage shown =
      Windows().at(0)->findChild<QToolButton*>("TBtnPrint")->icon().pixmap(48, 48).toImage();
  EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
            ToolButtonPicture(2, true).toImage().convertToFormat(QImage::Format_ARGB32));
  EXPECT_NE(shown.convertToFormat(QImage::Format_ARGB32),
            ToolButtonPicture(2, false).toImage().convertToFormat(QImage::Format_ARGB32));
}

TEST(ViewerWindow, VideoFramesOfKindsSevenAndEight) {
  Folder folder;
  auto bitmap = [](int w, int h) {
    std::string b(1078 + static_cast<std::size_t>(w) * h, '\0');
    for (int i = 0; i < 4; ++i) {
      b[18 + i] = static_cast<char>(w >> (8 * i));
      b[22 + i] = static_cast<char>(h >> (8 * i));
    }
    b[54 + 4 * 1 + 2] = static_cast<char>(0xFF);  // index 1: red
    for (std::size_t p = 1078; p < b.size(); ++p) b[p] = 1;
    return b;
  };
  Trelvo* trelvo = Open(RawCommand(8, 7, bitmap(640, 480)));
  ASSERT_NE(trelvo, nullptr);
  TFormView* view = Windows().at(0);
  EXPECT_FALSE(view->findChild<QWidget*>("PanelOperNote")->isVisible());
  auto* picture = view->findChild<PictureBox*>();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->image().pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
  view->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(Open(RawCommand(8, 8, bitmap(321, 240))), nullptr);
  EXPECT_EQ(g_received.texts, std::vector<std::string>{"T24"});
}

TEST(ViewerWindow, LibraryMessagesReachTheOperator) {
  Folder folder;
  formstest::ScopedPrompts prompts;
  platform::ShowMessage("Не хватает свободной памяти для буффера");
  ASSERT_EQ(prompts->boxes.size(), 1u);
  EXPECT_EQ(prompts->boxes[0].text, "Не хватает свободной памяти для буффера");
}

namespace {

// A canvas of 1000 x 1400 dots at 100 dpi that records what is drawn.
class RecordingCanvas : public PrintCanvas {
 public:
  struct Text {
    int page, x, y;
    QString text;
  };
  bool wide = false;
  int pages = 1;
  std::vector<Text> texts;
  std::vector<QRect> rects;
  int lowestBottom = 0;

  int page_width() const override { return wide ? 1400 : 1000; }
  int page_height() const override { return wide ? 1000 : 1400; }
  int dpi_x() const override { return 100; }
  bool landscape() const override { return wide; }
  void set_font(const QFont&, double points) override { points_ = points; }
  int text_width(const QString& t) const override {
    return static_cast<int>(t.size() * points_ * 0.6);
  }
  int text_height(const QString&) const override { return static_cast<int>(points_ * 1.5); }
  void draw_text(int x, int y, const QString& t) override {
    texts.push_back({pages, x, y, t});
    if (!t.startsWith(" - ")) lowestBottom = std::max(lowestBottom, y);
  }
  void draw_line(int, int y1, int, int y2) override {
    lowestBottom = std::max({lowestBottom, y1, y2});
  }
  void draw_rect(const QRect& r) override {
    rects.push_back(r);
    lowestBottom = std::max(lowestBottom, r.bottom());
  }
  void draw_image(const QRect& r, const QImage&) override {
    lowestBottom = std::max(lowestBottom, r.bottom());
  }
  void new_page() override { ++pages; }

 private:
  double points_ = 10;
};

}  // namespace

TEST(ViewPrinting, FooterPagesAndALongGridContinued) {
  QWidget root;
  root.resize(600, 200);
  auto* label = new QLabel("Заголовок", &root);
  label->move(10, 10);
  label->adjustSize();
  RecordingCanvas one;
  EXPECT_EQ(print_view(one, &root, "Отчет"), 1);
  ASSERT_FALSE(one.texts.empty());
  EXPECT_EQ(one.texts[0].text, " - 1 - Отчет");

  // A grid of 120 rows runs over several pages: every row is printed once, none past a
  // page's footer.
  auto* grid = new StringGrid(&root);
  grid->setColumnCount(2);
  grid->setRowCount(120);
  for (int r = 0; r < 120; ++r) {
    grid->set_cell(0, r, QString::number(r));
    grid->set_cell(1, r, "значение, которое длиннее столбца " + QString::number(r));
    grid->setRowHeight(r, 24);
  }
  grid->setColumnWidth(0, 60);
  grid->setColumnWidth(1, 60);
  grid->setGeometry(10, 60, 130, 120 * 25 + 1);
  root.resize(600, 60 + 120 * 25 + 20);
  for (bool wide : {false, true}) {
    RecordingCanvas canvas;
    canvas.wide = wide;
    const int pages = print_view(canvas, &root, "Отчет");
    EXPECT_GT(pages, 1);
    std::vector<int> seen(120, 0);
    for (const auto& t : canvas.texts) {
      bool ok = false;
      const int row = t.text.toInt(&ok);
      if (ok && t.x < 200) ++seen[static_cast<std::size_t>(row)];
      if (!t.text.startsWith(" - ")) {
        EXPECT_LT(t.y, canvas.page_height() - 30) << t.text.toStdString();
      }
      // A cell wider than its printed column is cut.
      if (t.text.startsWith("значение")) {
        EXPECT_LT(t.text.size(), 30);
      }
    }
    for (int r = 0; r < 120; ++r) EXPECT_EQ(seen[static_cast<std::size_t>(r)], 1) << r;
  }
}

// A multi-line field prints the lines it shows, wrapped as on the screen, from a tenth of a
// line below its top; a line is printed while its bottom stays above that top plus the
// field's height.
TEST(ViewPrinting, MultiLineFieldsAsTheyShow) {
  QWidget root;
  root.resize(600, 200);
  auto* memo = new MemoField(&root);
  memo->setGeometry(10, 10, 200, 120);
  memo->set_text("Сварной шов зачищен, трещина у кромки длиной около двадцати миллиметров");
  root.show();
  const QStringList shown = memo->shown_lines();
  ASSERT_GE(shown.size(), 2);
  RecordingCanvas canvas;
  print_view(canvas, &root, "Отчет");
  QStringList printed;
  for (const auto& t : canvas.texts)
    if (!t.text.startsWith(" - ")) printed << t.text;
  EXPECT_EQ(printed, shown);

  for (int height = 40; height <= 80; ++height) {
    SCOPED_TRACE(height);
    QWidget page;
    page.resize(600, 200);
    auto* lines = new MemoField(&page);
    lines->setGeometry(10, 10, 200, height);
    lines->set_text("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    RecordingCanvas c;
    print_view(c, &page, "Отчет");
    std::vector<int> ys;
    for (const auto& t : c.texts)
      if (!t.text.startsWith(" - ")) ys.push_back(t.y);
    ASSERT_GE(ys.size(), 2u);
    ASSERT_EQ(c.rects.size(), 1u);
    const int th = ys[1] - ys[0];
    std::size_t fit = 0;
    while (fit < 10 && ys[0] + static_cast<int>(fit) * th + th < ys[0] + c.rects[0].height()) ++fit;
    EXPECT_EQ(ys.size(), fit);
  }
}

// With KL_VIEWER_SHOTS set to a folder, an NR58 report is shown in both views and each
// window is saved there as a picture (for a look under a real X server).
TEST(ViewerWindow, Screenshots) {
  const char* shots = std::getenv("KL_VIEWER_SHOTS");
  if (!shots) GTEST_SKIP() << "KL_VIEWER_SHOTS not set";
  Folder folder;
  // The pictures show the shipped texts of one language (KL_VIEWER_SHOTS_LANGUAGE "GBR" for
  // English, else Russian), not the test's numbered ones. The plug-ins read their language
  // once a process, so each language takes a run of its own.
  const char* language = std::getenv("KL_VIEWER_SHOTS_LANGUAGE");
  const bool english = language && std::string(language) == "GBR";
  for (const auto& [id, number] : {english ? std::pair{"GBR", "2"} : std::pair{"RUS", "1"}}) {
    const std::string texts = std::string("RESOURCE/klrestext_") + id + "_utf8.rsp";
    fs::copy_file(std::string(KL_TEST_DIST_DIR "/") + texts, folder.File(texts),
                  fs::copy_options::overwrite_existing);
    platform::WriteFileAtomic(folder.File("Languages.cfg"),
                              std::string("[Languages]\r\n\"Count\"=\"3\"\r\n\"Number\"=\"") +
                                  number + "\"\r\n");
    KLResources::instance().reload_language_texts();
    const QString suffix = QString("_") + QString(id).toLower() + ".png";
    ASSERT_NE(Open(ViewCommand(NR58Record(), "", 0, 11)), nullptr);
    formstest::WaitFor([] { return false; }, 300);
    Windows().at(0)->grab().save(QString(shots) + "/origin" + suffix);
    Windows().at(0)->CBoxFormViewsSelect(1);
    formstest::WaitFor([] { return false; }, 300);
    Windows().at(0)->grab().save(QString(shots) + "/standart" + suffix);
    Windows().at(0)->close();
    QCoreApplication::processEvents();
  }
}

namespace {

// A record of the test decoder's 'B' mode: its parameters, its serialized record and a
// number of picture frames.
std::string DecodedRecord(const ParameterQueue& parameters, const std::string& serialized,
                          int frames) {
  std::string record = "B";
  auto blob = [&record](const std::string& bytes) {
    const auto n = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) record += static_cast<char>(n >> (8 * i));
    record += bytes;
  };
  blob(WriteParameterList(parameters));
  blob(serialized);
  blob(frames ? std::string(1, static_cast<char>(frames)) : std::string());
  return record;
}

// A table of the serialized record: a header row and the rows given.
std::string Table(std::uint16_t id, const std::vector<std::vector<std::string>>& rows) {
  ParameterQueue cells;
  for (const auto& row : rows)
    for (const std::string& value : row) cells.emplace_back("c", "", "", value);
  RecordTableHeader header;
  header.id = id;
  header.rows = static_cast<std::uint16_t>(rows.size());
  header.columns = static_cast<std::uint16_t>(rows.empty() ? 0 : rows[0].size());
  return WriteTableElement(cells, header);
}

// One form for the records of kind 4 that the test decoder hands out: a comment, the
// caption fields, one 640 x 480 picture and two tables of three and two columns.
void WriteTestForms(const Folder& folder) {
  const std::string form = R"(<?xml version="1.0" encoding="UTF-8"?>
<Record name="Test">
  <Section name="sHead" visible="true" hvisible="false">
    <Group name="gHead" hvisible="false" rowPos="1" colPos="0">
      <Parameter name="pComment" hvisible="false" rowPos="1" colPos="0" />
      <Parameter name="pRecordNumber" hvisible="false" rowPos="2" colPos="0" />
      <Parameter name="pCreationDate" hvisible="false" rowPos="2" colPos="1" />
    </Group>
  </Section>
  <Section name="sImage" visible="true" hvisible="false">
    <Image name="iFrame" hvisible="false" rowPos="1" colPos="0" width="640" height="480" />
  </Section>
  <Section name="sTable" visible="true" hvisible="false">
    <Table name="tFirst" hvisible="false" rowPos="1" colPos="0" colCount="3">
      <TableColumn name="cA" header="A" width="40" />
      <TableColumn name="cB" header="B" width="40" />
      <TableColumn name="cC" header="C" width="40" />
    </Table>
    <Table name="tSecond" hvisible="false" rowPos="2" colPos="0" colCount="2">
      <TableColumn name="cD" header="D" width="40" />
      <TableColumn name="cE" header="E" width="40" />
    </Table>
  </Section>
</Record>
)";
  for (const char* name : {"ProtocolSPS", "ProtocolA", "ProtocolSVK"})
    for (const char* view : {"ORIGIN", "STANDART"})
      platform::WriteFileAtomic(folder.File(std::string("xml/") + name + "_45_" + view + ".xml"),
                                form);
}

// The stand-in Quenvo.so in the folder and the documents it was asked for.
std::vector<std::string> QuenvoCalls(const Folder& folder) {
  std::vector<std::string> lines;
  std::ifstream in(folder.File("quenvo_calls.txt"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  fs::remove(folder.File("quenvo_calls.txt"));
  return lines;
}

void PlaceQuenvo(const Folder& folder) {
  fs::copy_file(KL_RECORDING_QUENVO, folder.File("Quenvo.so"),
                fs::copy_options::overwrite_existing);
}

}  // namespace

// A record of the test decoder through the whole view building: the comment's '~', the
// caption from the shown number and date, the two tables of a 13827 record with their
// empty columns removed, and where each record type puts its picture.
TEST(ViewerWindow, DecodedRecordFillsFieldsTablesAndPictures) {
  Folder folder;
  WriteTestForms(folder);
  const ParameterQueue parameters = {CParameter("pComment", "Комментарий", "", "a~b~"),
                                     CParameter("pRecordNumber", "", "", "12"),
                                     CParameter("pCreationDate", "", "", "01.02.19")};
  const std::string serialized =
      WriteParameterList({}) +
      Table(RecordTableProtocolSPS, {{"h", "h", "h"}, {"74-1", "x", ""}, {"74-2", "y", " "}}) +
      Table(RecordTableSettingsSPS, {{"h", "h"}, {"75-1", ""}, {"75-2", " "}});

  ASSERT_NE(Open(RawCommand(13827, 4, DecodedRecord(parameters, serialized, 1))), nullptr)
      << (g_received.texts.empty() ? "" : g_received.texts[0]);
  TFormView* view = Windows().at(0);
  EXPECT_EQ(view->windowTitle(), "T14 12 от 01.02.19");
  const QString comment = view->findChild<QLabel*>("stpComment")->text();
  EXPECT_TRUE(comment.contains("aDbD")) << comment.toStdString();
  EXPECT_FALSE(comment.contains('~'));

  const auto grids = view->findChildren<StringGrid*>();
  ASSERT_EQ(grids.size(), 2);
  StringGrid* first = grids[0]->cell(0, 0) == "A" ? grids[0] : grids[1];
  StringGrid* second = first == grids[0] ? grids[1] : grids[0];
  EXPECT_EQ(first->columnCount(), 2);  // the third column held only "" and " "
  EXPECT_EQ(first->rowCount(), 3);
  EXPECT_EQ(first->cell(0, 0), "A");  // the header row keeps the form's captions
  EXPECT_EQ(first->cell(0, 1), "74-1");
  EXPECT_EQ(first->cell(1, 2), "y");
  EXPECT_EQ(second->columnCount(), 1);  // two columns, the second empty: one is left
  EXPECT_EQ(second->cell(0, 2), "75-2");
  view->close();
  QCoreApplication::processEvents();

  // The frame's rows 0 to 119 are red, below them green left and blue right. Each record
  // type draws it into its own rectangle of the 640 x 480 picture control.
  constexpr QRgb red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF;
  struct Sample {
    int x, y;
    QRgb colour;
  };
  struct Case {
    std::uint16_t type;
    std::vector<Sample> samples;
  };
  const Case cases[] = {
      // 480 x 360 from the top left corner, white beside and below it.
      {259, {{10, 80, red}, {10, 100, green}, {470, 200, blue}, {500, 200, white},
             {10, 370, white}}},
      // The whole control.
      {1539, {{10, 100, red}, {10, 470, green}, {630, 470, blue}}},
      // Stretched to 640 rows with its top quarter above the control: no red shows.
      {13827, {{10, 2, green}, {630, 2, blue}, {10, 470, green}}},
  };
  for (const Case& c : cases) {
    const std::string record = DecodedRecord(parameters, WriteParameterList({}), 1);
    ASSERT_NE(Open(RawCommand(c.type, 4, record)), nullptr)
        << c.type << ": " << (g_received.texts.empty() ? "" : g_received.texts[0]);
    view = Windows().at(0);
    auto* picture = view->findChild<PictureBox*>();
    ASSERT_NE(picture, nullptr);
    ASSERT_GE(picture->image().width(), 640) << c.type;
    ASSERT_GE(picture->image().height(), 480) << c.type;
    for (const Sample& s : c.samples)
      EXPECT_EQ(picture->image().pixel(s.x, s.y) & 0xFFFFFF, s.colour)
          << c.type << " at " << s.x << "," << s.y;
    view->close();
    QCoreApplication::processEvents();
  }
}

// The protocol forms' rows of the instruments' railway description are drawn only for a
// record that carries their keys: a view of a record without them is as tall as it was
// before the forms had those rows, and one with them shows them with their values.
TEST(ViewerWindow, RowsOfKeysTheRecordDoesNotCarryAreNotDrawn) {
  Folder folder;
  const ParameterQueue plain = {CParameter("pRecordNumber", "", "", "12"),
                                CParameter("pObjectName", "Объект", "", "Стык 4")};
  ParameterQueue railway = plain;
  railway.emplace_back("pWDefPeppos", "Положение", "", "Перегон");
  railway.emplace_back("pWCoordKmetr", "Километр", "км", "0");
  auto rootHeight = [](std::uint16_t type, const ParameterQueue& parameters) {
    if (!Open(RawCommand(type, 4, DecodedRecord(parameters, "", 0)))) return -1;
    TFormView* view = Windows().at(0);
    const int height = view->root_panel()->height();
    view->close();
    QCoreApplication::processEvents();
    return height;
  };
  // A B-scan protocol's own type is read from the record's bytes, which the test decoder's
  // records do not hold: its form is shown in the place of the A-scan protocol's.
  struct FormCase {
    const char* form;
    std::uint16_t type;
    const char* shownAs;
  };
  for (const FormCase& c : {FormCase{"ProtocolA", 259, "ProtocolA"},
                            FormCase{"ProtocolB", 259, "ProtocolA"},
                            FormCase{"ProtocolSVK", 1539, "ProtocolSVK"},
                            FormCase{"ProtocolSPS", 13827, "ProtocolSPS"}}) {
    const char* form = c.form;
    const std::uint16_t type = c.type;
    const std::string file = folder.File(std::string("xml/") + c.shownAs + "_45_ORIGIN.xml");
    std::string shipped;
    ASSERT_TRUE(platform::ReadFileBytes(
        folder.File(std::string("xml/") + form + "_45_ORIGIN.xml"), shipped));
    ASSERT_TRUE(platform::WriteFileAtomic(file, shipped));
    const int without = rootHeight(type, plain);
    ASSERT_GT(without, 0) << form;

    // With the keys: their rows show the record's values, "0" as well.
    ASSERT_NE(Open(RawCommand(type, 4, DecodedRecord(railway, "", 0))), nullptr) << form;
    TFormView* view = Windows().at(0);
    auto* place = view->findChild<QLabel*>("stpWDefPeppos");
    auto* kilometre = view->findChild<QLabel*>("stpWCoordKmetr");
    ASSERT_TRUE(place && kilometre) << form;
    EXPECT_EQ(place->text().toStdString(), "Положение: Перегон") << form;
    EXPECT_EQ(kilometre->text().toStdString(), "Километр: 0 км") << form;
    EXPECT_EQ(view->findChild<QLabel*>("stpWCoordRels"), nullptr) << form;
    const int with = view->root_panel()->height();
    view->close();
    QCoreApplication::processEvents();

    // The form as it was before the railway rows: the blocks of those rows taken out.
    std::string before;
    std::size_t skip = 0, blocks = 0;
    for (std::size_t at = 0; at < shipped.size();) {
      const std::size_t end = shipped.find('\n', at);
      const std::string line = shipped.substr(at, end == std::string::npos ? end : end + 1 - at);
      at = end == std::string::npos ? shipped.size() : end + 1;
      if (line.find(" carried=") != std::string::npos) skip = 3, ++blocks;
      if (skip > 0) {
        --skip;
        continue;
      }
      before += line;
    }
    EXPECT_EQ(blocks, 25u) << form;
    ASSERT_TRUE(platform::WriteFileAtomic(file, before));
    EXPECT_EQ(without, rootHeight(type, plain)) << form;
    EXPECT_GT(with, without) << form;
  }
}

// A wheel-set protocol of 36 defect zones opens with its 37 frames held once, in the
// picture buffer: the picture controls show them where they lie; a switch of the view
// never holds them twice.
TEST(ViewerWindow, FramesOfManyZonesAreShownWithoutCopies) {
  Folder folder;
  ParameterQueue parameters;
  for (int pass = 0; pass < 5; ++pass)
    parameters.emplace_back("pDefectsLimit" + std::to_string(pass), "", "", pass < 3 ? "12" : "0");
  const std::string command = RawCommand(5123, 4, DecodedRecord(parameters, "", 37));
  const long long frames = 37LL * static_cast<long long>(kFrameBytes);
  const long long peak = PeakExtraBytes([&] {
    ASSERT_NE(Open(command), nullptr) << (g_received.texts.empty() ? "" : g_received.texts[0]);
  });
  EXPECT_LT(peak, frames * 3 / 2) << peak / static_cast<long long>(kFrameBytes)
                                  << " frames' bytes";
  TFormView* view = Windows().at(0);
  const auto pictures = view->findChildren<PictureBox*>();
  ASSERT_EQ(pictures.size(), 37);
  for (PictureBox* picture : pictures) {
    ASSERT_GE(picture->image().width(), 640) << picture->objectName().toStdString();
    ASSERT_GE(picture->image().height(), 480);
    EXPECT_EQ(picture->image().pixel(10, 80) & 0xFFFFFF, 0xFF0000u);   // the frame's top
    EXPECT_EQ(picture->image().pixel(470, 200) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(picture->image().pixel(500, 200) & 0xFFFFFF, 0xFFFFFFu);  // white beside it
  }
  // What the window paints is what the picture control holds.
  QWidget* last = pictures.back();
  const QImage shown = last->grab().toImage();
  EXPECT_EQ(shown.pixel(10, 80) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown.pixel(500, 200) & 0xFFFFFF, 0xFFFFFFu);
  // The other view, chosen in the window's list, shows the frames again without holding
  // them twice meanwhile.
  auto* views = view->findChild<QComboBox*>("CBoxFormViews");
  views->setFocus();
  const long long switched = PeakExtraBytes([&] {
    QTest::keyClick(views, Qt::Key_Down);
    QCoreApplication::processEvents();
  });
  EXPECT_LT(switched, frames / 2) << switched / static_cast<long long>(kFrameBytes)
                                  << " frames' bytes more than the window held before";
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_EQ(Windows()[0]->view_mode().entry.viewKey, "STANDART");
  EXPECT_EQ(Windows()[0]->findChildren<PictureBox*>().size(), 37);
  Windows()[0]->close();
  QCoreApplication::processEvents();
}

// A large record is held once by its window: the library keeps the command, and neither
// the window nor the plug-in makes a copy of it. A switch of the view shows it again from
// the same bytes.
TEST(ViewerWindow, ALargeRecordIsHeldOnceByItsWindow) {
  Folder folder;
  std::string record = NR58Record();
  const std::size_t size = std::size_t{24} << 20;
  record.resize(size, '\0');
  const std::string command = ViewCommand(record);
  record = {};
  Trelvo* trelvo = nullptr;
  const long long peak = PeakExtraBytes([&] { trelvo = Open(command); });
  ASSERT_NE(trelvo, nullptr) << (g_received.texts.empty() ? "" : g_received.texts[0]);
  EXPECT_LT(peak, static_cast<long long>(size + size / 2));
  TFormView* view = Windows().at(0);
  EXPECT_EQ(view->record().command.data(), trelvo->data());
  auto* views = view->findChild<QComboBox*>("CBoxFormViews");
  views->setFocus();
  QTest::keyClick(views, Qt::Key_Down);
  QCoreApplication::processEvents();
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_EQ(Windows()[0]->view_mode().entry.viewKey, "STANDART");
  EXPECT_EQ(Windows()[0]->record().command.data(), trelvo->data());
  EXPECT_EQ(Windows()[0]->record().command.size(), command.size());
  Windows()[0]->close();
  QCoreApplication::processEvents();
}

// What the tables of a view hold after filling. A serialized record whose element after
// the parameter list is no table leaves the form's grid as it was built (the shipped
// report form: nine columns); a table widens its columns by the font's size in points;
// the graph of a thickness report reads the table filled, not the last one the form made.
TEST(ViewerWindow, TablesAsTheFormAndTheRecordGiveThem) {
  Folder folder;
  const ParameterQueue parameters = {CParameter("pRecordNumber", "", "", "12")};
  const std::string tagFive("\x05\x00\x04\x00\x00\x00" "abcd", 10);
  ASSERT_NE(Open(RawCommand(517, 4, DecodedRecord(parameters, WriteParameterList({}) + tagFive, 0))),
            nullptr)
      << (g_received.texts.empty() ? "" : g_received.texts[0]);
  auto* grid = Windows().at(0)->findChild<StringGrid*>();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->columnCount(), 9);
  Windows().at(0)->close();
  QCoreApplication::processEvents();

  StringGrid filled;
  QFont font("Arial");
  font.setPixelSize(15);  // 11 pt
  filled.setFont(font);
  filled.setColumnCount(2);
  filled.setRowCount(1);
  TableElement table;
  for (const char* value : {"h", "h", "0123456789", "x"}) table.cells.emplace_back("c", "", "", value);
  fill_table_grid(&filled, table);
  EXPECT_EQ(filled.rowCount(), 2);
  EXPECT_EQ(filled.cell(0, 1), "0123456789");
  EXPECT_EQ(filled.columnWidth(0), 10 * 11 + 2);

  // The rows are as wide as the table declares, whatever the form's width: a one-column
  // report in a wide form gives one entry a row, a wider table widens the grid.
  struct Width {
    int gridColumns;
    std::vector<std::vector<std::string>> rows;
  } widths[] = {{4, {{"h"}, {"1"}, {"2"}}}, {2, {{"h", "h", "h"}, {"1", "a", "b"}, {"2", "c", "d"}}}};
  for (const Width& w : widths) {
    StringGrid wide;
    wide.setColumnCount(w.gridColumns);
    wide.setRowCount(1);
    TableElement declared;
    for (const auto& row : w.rows)
      for (const std::string& value : row) declared.cells.emplace_back("c", "", "", value);
    declared.header.columns = static_cast<std::uint16_t>(w.rows[0].size());
    fill_table_grid(&wide, declared);
    ASSERT_EQ(wide.rowCount(), 3) << w.gridColumns;
    EXPECT_GE(wide.columnCount(), static_cast<int>(w.rows[0].size()));
    for (int r = 1; r < 3; ++r)
      for (std::size_t c = 0; c < w.rows[0].size(); ++c)
        EXPECT_EQ(wide.cell(static_cast<int>(c), r).toStdString(), w.rows[static_cast<std::size_t>(r)][c])
            << w.gridColumns << " " << r << " " << c;
  }

  const std::string form = R"(<?xml version="1.0" encoding="UTF-8"?>
<Record name="Test">
  <Section name="sImage" visible="true" hvisible="false">
    <Image name="iGraph" hvisible="false" rowPos="1" colPos="0" width="400" height="300" />
  </Section>
  <Section name="sTable" visible="true" hvisible="false">
    <Table name="tValues" hvisible="false" rowPos="1" colPos="0" colCount="2">
      <TableColumn name="cN" header="N" width="40" />
      <TableColumn name="cT" header="Толщина, мм" width="80" />
    </Table>
    <Table name="tSpare" hvisible="false" rowPos="2" colPos="0" colCount="1">
      <TableColumn name="cX" header="X" width="40" />
    </Table>
  </Section>
</Record>
)";
  platform::WriteFileAtomic(folder.File("xml/ReportUZT_45_ORIGIN.xml"), form);
  const std::string values =
      Table(RecordTableUZT, {{"h", "h"}, {"1", "4,0"}, {"2", "6,0"}, {"3", "5,0"}});
  ASSERT_NE(Open(RawCommand(20997, 4, DecodedRecord(parameters, WriteParameterList({}) + values, 0))),
            nullptr)
      << (g_received.texts.empty() ? "" : g_received.texts[0]);
  auto* graph = Windows().at(0)->findChild<QCheckBox*>("ChBoxViewGraph");
  QTest::mouseClick(graph, Qt::LeftButton, {}, QPoint(8, graph->height() / 2));
  QCoreApplication::processEvents();
  auto* picture = Windows().at(0)->findChild<PictureBox*>();
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->image().isNull());
}

TEST(PdfOutput, FileNamesAnswersAndWhatQuenvoGets) {
  Folder folder;
  PlaceQuenvo(folder);
  formstest::ScopedPrompts prompts;
  ASSERT_NE(Open(ViewCommand(NR58Record(), "", 0, 11)), nullptr);
  TFormView* view = Windows().at(0);
  ASSERT_FALSE(view->findChild<QCheckBox*>("ChBoxViewGraph")->isChecked());
  const std::string size = std::to_string(view->record().command.size());
  const std::string dir = folder.File("");
  const std::pair<const char*, const char*> names[] = {
      {"a", "a.pdf"}, {"a.pdf", "a.pdf"}, {"a.PDF", "a.PDF.pdf"}};
  for (const auto& [chosen, written] : names) {
    SCOPED_TRACE(chosen);
    prompts->fileChoice = gui::FileChoice{dir + chosen, 1};
    view->TBtnSaveAsPDFClick();
    // The graph is off, "sImage" goes along all the same; the NR58 view shows no YRT: 0.
    const auto calls = QuenvoCalls(folder);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].substr(calls[0].rfind(' ') + 1), dir + written);
    EXPECT_EQ(calls[0].substr(0, 4), "0 0 ");
    EXPECT_NE(calls[0].find(" 1 " + size + " 0 "), std::string::npos) << calls[0];
    EXPECT_EQ(calls[1], "free");
  }
  // Texts without these two names: the built-in ones.
  EXPECT_EQ(prompts->fileRequests.back().filter, "PDF documents (*.pdf)|*.pdf|All files (*)|*");
  EXPECT_FALSE(prompts->fileRequests.back().confirmOverwrite);

  // An existing file: No asks for a name again, Yes keeps the file until Quenvo replaces it,
  // Cancel and a cancelled dialog write nothing.
  platform::WriteFileAtomic(dir + "old.pdf", "old");
  prompts->fileChoice = gui::FileChoice{dir + "old", 1};
  prompts->answers = {gui::Answer::No, gui::Answer::Yes};
  prompts->fileRequests.clear();
  view->TBtnSaveAsPDFClick();
  EXPECT_EQ(prompts->fileRequests.size(), 2u);
  EXPECT_EQ(prompts->questions, (std::vector<std::string>{"T32", "T32"}));
  auto calls = QuenvoCalls(folder);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].find(" 1 " + dir + "old.pdf"), std::string::npos) << calls[0];
  prompts->answers = {gui::Answer::Cancel};
  view->TBtnSaveAsPDFClick();
  prompts->fileChoice.reset();
  view->TBtnSaveAsPDFClick();
  EXPECT_TRUE(QuenvoCalls(folder).empty());
  EXPECT_TRUE(g_received.texts.empty());

  // A refused document shows text 26.
  platform::WriteFileAtomic(folder.File("quenvo_result.txt"), "1");
  prompts->fileChoice = gui::FileChoice{dir + "b", 1};
  view->TBtnSaveAsPDFClick();
  EXPECT_EQ(g_received.texts, std::vector<std::string>{"T26"});

  // The shipped texts name the filter's entries in the window's language.
  KLResources::set_folder(KL_TEST_DIST_DIR);
  KLResources::instance().reload_language_texts();
  EXPECT_EQ(pdf_filter(), "Документы PDF (*.pdf)|*.pdf|Все файлы (*)|*");
}

TEST(PdfOutput, TheShownYrtAndTheFallbackForm) {
  Folder folder;
  PlaceQuenvo(folder);
  // The record's own form is missing, so the fallback shows.
  fs::remove(folder.File("xml/ProtocolA_71_ORIGIN.xml"));
  formstest::ScopedPrompts prompts;
  const std::string list = WriteParameterList({CParameter("pRecordNumber", "", "", "5")});
  ASSERT_NE(Open(RawCommand(259, 1, "P" + list)), nullptr);
  TFormView* view = Windows().at(0);
  EXPECT_EQ(view->form_file(), "Undefined_XXX.xml");
  view->findChild<QGroupBox*>("RadioGroupYRT")->findChildren<QRadioButton*>().at(2)->setChecked(true);
  prompts->fileChoice = gui::FileChoice{folder.File("y"), 1};
  view->TBtnSaveAsPDFClick();
  const auto calls = QuenvoCalls(folder);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].substr(0, 4), "0 2 ");
}

TEST(PdfOutput, AQuenvoThatDoesNotLoadGivesText26) {
  Folder folder;  // its Quenvo.so is an empty file
  formstest::ScopedPrompts prompts;
  ASSERT_NE(Open(ViewCommand(NR58Record(), "", 0, 11)), nullptr);
  prompts->fileChoice = gui::FileChoice{folder.File("c"), 1};
  Windows().at(0)->TBtnSaveAsPDFClick();
  EXPECT_EQ(g_received.texts, std::vector<std::string>{"T26"});
}

TEST(StatisticsGraph, ScalesGridAndLimits) {
  const struct {
    const char* what;
    std::vector<double> values;
    int flags;
    double upper, lower;
    double yMax, yMin, range, start, step;
  } cases[] = {
      {"4 and 6 under an upper limit of 7", {4, 6}, kUpperLimit, 7, 0, 7, 4, 4.5, 4, 0.6},
      {"a lower limit below the values", {4, 6}, kLowerLimit, 0, 2, 6, 2, 6, 2, 0.8},
      {"limits inside the values do not narrow", {4, 6}, kUpperLimit | kLowerLimit, 5.5, 4.5, 6, 4, 3, 4, 0.4},
      {"equal values widen by 1 each side", {5, 5}, 0, 0, 0, 6, 4, 3, 4, 0.4},
      {"large values", {120, 180}, 0, 0, 0, 180, 120, 90, 100, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<plot_point_t_> points;
    for (std::size_t i = 0; i < c.values.size(); ++i) points.push_back({static_cast<int>(i), c.values[i]});
    const auto plot = create_graph_plot(QSize(400, 300), points, c.flags, c.upper, c.lower);
    ASSERT_NE(plot, nullptr);
    EXPECT_DOUBLE_EQ(plot->y_maximum(), c.yMax);
    EXPECT_DOUBLE_EQ(plot->y_minimum(), c.yMin);
    EXPECT_DOUBLE_EQ(plot->range(), c.range);
    EXPECT_DOUBLE_EQ(plot->grid_start(), c.start);
    EXPECT_NEAR(plot->grid_step(), c.step, 1e-9);
  }
  const std::pair<double, int> orders[] = {{0, -2}, {0.5, -2}, {5, 0}, {50, 1}, {500, 2}, {5000, 2}, {-7, 0}};
  for (const auto& [x, n] : orders) EXPECT_EQ(order(x), n) << x;
  EXPECT_EQ(create_graph_plot(QSize(400, 300), {}, 0, 0, 0), nullptr);
}

TEST(StatisticsGraph, NumbersAsTheReportWritesThem) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"    5,30", 5.3}, {"7.5", 7.5}, {"-1,5 ", -1.5}, {"", std::nullopt},
      {"abc", std::nullopt}, {"5,3x", std::nullopt}, {"1e999", std::nullopt}};
  for (const auto& [text, value] : cases) EXPECT_EQ(graph_number(text), value) << text;
}

TEST(StatisticsGraph, DrawnWithRedLimitsAndLabelsBelowTheTop) {
  std::vector<plot_point_t_> points = {{0, 4.0}, {1, 6.0}, {2, 5.0}, {3, 5.5}};
  const auto plot = create_graph_plot(QSize(400, 300), points, kUpperLimit | kLowerLimit, 7.0, 3.5);
  QImage canvas(400, 300, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    plot->draw_grid(painter);
    plot->draw_curve(painter);
  }
  const int upper = static_cast<int>(std::trunc(plot->Y(7.0)));
  const int lower = static_cast<int>(std::trunc(plot->Y(3.5)));
  int red = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if ((canvas.pixel(x, y) & 0xFFFFFF) == 0xFF0000u) {
        ++red;
        EXPECT_TRUE(y == upper || y == lower) << x << "," << y;
      }
  EXPECT_GT(red, 100);
  ASSERT_FALSE(plot->labels().empty());
  for (const auto& label : plot->labels()) EXPECT_GT(label.line, 30) << label.text;
  EXPECT_EQ(plot->labels().front().text.size(), 4u + (plot->labels().front().text[0] == ' '));
}

TEST(StatisticsGraph, NoGraphForOneValueOrAValueThatIsNoNumber) {
  const std::vector<std::vector<const char*>> columns = {{"5,0"}, {"5,0", "x"}, {"5,0", "6,0"}};
  for (const auto& column : columns) {
    StringGrid grid;
    grid.setColumnCount(2);
    grid.setRowCount(static_cast<int>(column.size()) + 1);
    grid.set_cell(1, 0, kThicknessCaption);
    for (std::size_t r = 0; r < column.size(); ++r) grid.set_cell(1, static_cast<int>(r) + 1, column[r]);
    PictureBox picture;
    picture.resize(300, 200);
    EXPECT_EQ(draw_statistics_graph(&grid, &picture, {}), column.size() == 2 && column[1][0] != 'x');
    EXPECT_EQ(picture.image().isNull(), !(column.size() == 2 && column[1][0] != 'x'));
  }
}

TEST(StatisticsGraph, ANr58ReportWithTheGraphOn) {
  Folder folder;
  TRecordHeader header;
  const std::string record = NR58Record();
  header = HeaderFromRawRecord(record.data(), record.size(), "ORIGIN");
  std::string command = BuildRecordCommand(vcView, header, record.data(), record.size(), nullptr, 0);
  ASSERT_NE(InitTrelvo(command.data(), static_cast<int>(command.size()), &Callback), nullptr);
  TFormView* view = Windows().at(0);
  view->findChild<QCheckBox*>("ChBoxViewGraph")->click();
  QCoreApplication::processEvents();
  view = Windows().at(0);
  auto* picture = view->findChild<PictureBox*>();
  ASSERT_NE(picture, nullptr);
  ASSERT_FALSE(picture->image().isNull());
  int red = 0;
  for (int y = 0; y < picture->image().height(); ++y)
    for (int x = 0; x < picture->image().width(); ++x)
      red += (picture->image().pixel(x, y) & 0xFFFFFF) == 0xFF0000u;
  EXPECT_GT(red, 0);
  if (const char* shots = std::getenv("KL_VIEWER_SHOTS")) view->grab().save(QString(shots) + "/graph.png");
}
