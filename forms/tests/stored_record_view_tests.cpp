// Ruvelo records stored by a run of "SaveList.lst" and opened with F4 from the main window,
// through the built viewer library and Ruvelo decoder: the viewer window shows what the same
// file shows opened from disk.
#include <gtest/gtest.h>

// The renderer's state names a member "slots", which Qt's keywords would take: before them.
#include "testsupport/WrittenRecord.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/GridModel.h"
#include "forms/RecordGrid.h"
#include "forms/tests/MainWithViewer.h"
#include "gui/Prompts.h"
#include "platform/FileIO.h"

using namespace forms;

namespace {

// What a viewer window shows: its title, the texts of its labels, fields and table cells,
// and how many of its pictures show something on their white.
struct Shown {
  std::string title;
  std::vector<std::string> texts;
  int pictures = 0;
};

Shown WhatIsShown(QWidget& view) {
  Shown shown;
  shown.title = view.windowTitle().toStdString();
  auto add = [&](const QString& text) {
    if (!text.trimmed().isEmpty()) shown.texts.push_back(text.toStdString());
  };
  for (QLabel* label : view.findChildren<QLabel*>()) add(label->text());
  for (QLineEdit* edit : view.findChildren<QLineEdit*>()) add(edit->text());
  for (QPlainTextEdit* memo : view.findChildren<QPlainTextEdit*>()) add(memo->toPlainText());
  for (QTableWidget* table : view.findChildren<QTableWidget*>())
    for (int r = 0; r < table->rowCount(); ++r)
      for (int c = 0; c < table->columnCount(); ++c)
        if (QTableWidgetItem* item = table->item(r, c)) add(item->text());
  std::sort(shown.texts.begin(), shown.texts.end());
  // The picture controls are the library's own class: known here by its name.
  for (QWidget* w : view.findChildren<QWidget*>()) {
    if (!QString(w->metaObject()->className()).endsWith("PictureBox")) continue;
    const QImage image = w->grab().toImage();
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
      for (int x = 0; x < image.width() && !drawn; ++x)
        drawn = (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    shown.pictures += drawn;
  }
  return shown;
}

// The viewer window that comes after `open`, taken off the screen once read.
Shown ShownAfter(const std::function<void()>& open) {
  open();
  QWidget* view = nullptr;
  formstest::WaitFor([&] { return (view = formstest::ViewerWindowShown()) != nullptr; });
  if (!view) return {};
  Shown shown = WhatIsShown(*view);
  view->close();
  QCoreApplication::processEvents();
  formstest::WaitFor([] { return formstest::ViewerWindowShown() == nullptr; });
  return shown;
}

}  // namespace

// Wheel sets and multi-channel settings are stored under the record type of their kind's
// table (a wheel set among the B-scan protocols); the viewer window shows them as what they
// are for every device kind, the titles, values and pictures those of their file.
TEST(StoredRecordView, AStoredRecordShowsWhatItsFileShows) {
  namespace fs = std::filesystem;
  formstest::ClearDictionary();
  formstest::ScopedPrompts prompts;
  gui::RouteMessagesToPrompts();  // as the program does
  const struct {
    const char* file;
    std::string record;
    const char* kind;        // the record kind it is stored in
    const char* device;      // its device as the grid names it
    bool picture;
  } cases[] = {
      {"wheel1", WheelRecord(5123, {1, 2, 3}, {0, 2, 1}, 1), "Протоколы В-скан", "ЛК-71Р", true},
      {"wheel4", WheelRecord(5123, {1, 2, 3}, {0, 2, 1}, 4), "Протоколы В-скан", "ЛК-45Р", true},
      {"settings1", WheelRecordOf(1024, {1, 2}, {0, 0}, 1), "Настройки УЗ дефектоскопа",
       "ЛК-71Р", false},
  };
  {
    formstest::MainWithViewer main({"Halvine.so"});
    const link_test::TrelvoFolder& folder = main.folder;
    // The shipped forms, screen resources, viewer texts and dictionary, in Russian.
    const std::string dist = KL_TEST_DIST_DIR "/";
    const auto overwrite = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(dist + "RESOURCE", folder.File("RESOURCE"), overwrite);
    fs::copy(dist + "xml", folder.File("xml"), overwrite);
    formstest::UseShippedLanguages(dist, folder.Path(), 1);
    std::string list;
    for (const auto& c : cases) {
      ASSERT_TRUE(platform::WriteFileAtomic(folder.File(c.file), c.record));
      list += folder.File(c.file) + "\r\n";
    }
    ASSERT_TRUE(platform::WriteFileAtomic(folder.File("SaveList.lst"), list));
    ASSERT_TRUE(main.Start(0));
    TFormMain& w = *main.window;
    ASSERT_TRUE(formstest::WaitFor([&] {
      std::string left;
      platform::ReadFileBytes(folder.File("SaveList.lst"), left);
      return left.empty();
    })) << "the run did not store the records";

    for (const auto& c : cases) {
      SCOPED_TRACE(c.file);
      const Shown fromFile =
          ShownAfter([&] { ASSERT_TRUE(w.Services.ViewRecordFile(folder.File(c.file))); });
      ASSERT_FALSE(fromFile.texts.empty());
      EXPECT_EQ(fromFile.pictures > 0, c.picture);

      // The operator chooses the kind, clicks the record's row and presses F4.
      w.CBType->setCurrentIndex(w.CBType->findText(QString::fromUtf8(c.kind)));
      w.CBTypeChange();
      RecordGridView& grid = *w.DBGrid;
      RecordModel* model = grid.Model();
      int row = -1;
      formstest::WaitFor([&] {
        for (int r = 0; r < model->rowCount(); ++r)
          if (model->index(r, model->ColumnOf("TYPEDEVICE")).data().toString().trimmed() ==
              QString::fromUtf8(c.device))
            row = r;
        return row >= 0;
      });
      ASSERT_GE(row, 0) << "the record is not in " << c.kind;
      int column = 0;
      while (column < model->columnCount() && grid.isColumnHidden(column)) ++column;
      const Shown stored = ShownAfter([&] {
        ASSERT_TRUE(formstest::Activate(w));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.visualRect(model->index(row, column)).center());
        QTest::keySequence(w.windowHandle(), QKeySequence(Qt::Key_F4));
      });
      EXPECT_EQ(stored.title, fromFile.title);
      EXPECT_EQ(stored.texts, fromFile.texts);
      EXPECT_EQ(stored.pictures, fromFile.pictures);
    }
  }
  formstest::ClearDictionary();
}
