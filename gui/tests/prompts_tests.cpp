// The desktop question with Yes, No and Cancel, answered by pressing its buttons and by
// closing the box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>

#include "gui/Prompts.h"
#include "testsupport/QtApp.h"

namespace {

// The message box of the modal loop that is running.
QMessageBox* ShownBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

}  // namespace

TEST(DesktopPrompts, YesNoCancelQuestion) {
  const struct {
    QMessageBox::StandardButton pressed;  // NoButton: the box is closed
    gui::Answer answer;
  } cases[] = {{QMessageBox::Yes, gui::Answer::Yes},
               {QMessageBox::No, gui::Answer::No},
               {QMessageBox::Cancel, gui::Answer::Cancel},
               {QMessageBox::NoButton, gui::Answer::Cancel}};
  gui::SetPrompts(nullptr);
  int buttons = 0;
  QWidget* owner = nullptr;
  for (const auto& c : cases) {
    buttons = 0;
    owner = reinterpret_cast<QWidget*>(1);
    formstest::Poll([&] {
      QMessageBox* box = ShownBox();
      if (!box) return false;
      buttons = static_cast<int>(box->buttons().size());
      owner = box->parentWidget();
      if (c.pressed == QMessageBox::NoButton)
        box->close();
      else
        box->button(c.pressed)->click();
      return true;
    }, "the question");
    EXPECT_EQ(gui::CurrentPrompts().AskYesNoCancel("Внимание", "Заменить файл?"), c.answer);
    EXPECT_EQ(buttons, 3);
    EXPECT_EQ(owner, nullptr);
  }
}

TEST(DesktopPrompts, ALongTextScrollsInsideABoxThatFitsTheScreen) {
  gui::SetPrompts(nullptr);
  // The problems of an import: 20 files named, each with the database's long reason.
  std::string longList = "Не все файлы сохранены в базе данных:\n";
  for (int i = 0; i < 20; ++i)
    longList += "\n/tmp/records/1030" + std::to_string(i) +
                " - Произошел сбой при сохранении документа в базу данных. I/O error during "
                "\"write\" operation for file \"/tmp/ws/Db/Ruvelo.gdb\" - Error while trying to "
                "write to file - No space left on device (Невозможно выполнить запрос) (остается "
                "в списке до следующего запуска)";
  longList += "\nи еще 980";
  const struct {
    std::string text;
    bool scrolls;
  } cases[] = {{"Файл записан.", false}, {longList, true}};
  bool checked = false;
  for (const auto& c : cases) {
    checked = false;
    formstest::Poll([&] {
      QMessageBox* box = ShownBox();
      if (!box) return false;
      checked = true;
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      [&] {
        const QRect screen = box->screen()->availableGeometry();
        auto* scroll = box->findChild<QScrollArea*>();
        EXPECT_EQ(scroll != nullptr, c.scrolls);
        if (scroll) {
          // The whole text is there, to be scrolled through.
          auto* label = qobject_cast<QLabel*>(scroll->widget());
          ASSERT_NE(label, nullptr);
          EXPECT_EQ(label->text().toStdString(), c.text);
        }
        EXPECT_LE(box->frameGeometry().height(), screen.height());
        EXPECT_LE(box->frameGeometry().width(), screen.width());
        ASSERT_NE(ok, nullptr);
        const QRect button(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        EXPECT_TRUE(screen.contains(button)) << "OK off the screen";
      }();
      // The box goes whatever the checks found, so that its loop ends.
      if (ok)
        ok->click();
      else
        box->close();
      return true;
    }, "the box");
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Information, "KorvanLodex", c.text);
    EXPECT_TRUE(checked);
  }
}
