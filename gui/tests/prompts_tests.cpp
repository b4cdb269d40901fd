// The desktop question with Yes, No and Cancel, answered by pressing its buttons and by
// closing the box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "gui/Prompts.h"
#include "testsupport/QtApp.h"

TEST(DesktopPrompts, YesNoCancelQuestion) {
  const struct {
    QMessageBox::StandardButton pressed;  // NoButton: the box is closed
    gui::Answer answer;
  } cases[] = {{QMessageBox::Yes, gui::Answer::Yes},
               {QMessageBox::No, gui::Answer::No},
               {QMessageBox::Cancel, gui::Answer::Cancel},
               {QMessageBox::NoButton, gui::Answer::Cancel}};
  gui::SetPrompts(nullptr);
  for (const auto& c : cases) {
    int buttons = 0;
    QWidget* owner = reinterpret_cast<QWidget*>(1);
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      buttons = static_cast<int>(box->buttons().size());
      owner = box->parentWidget();
      if (c.pressed == QMessageBox::NoButton)
        box->close();
      else
        box->button(c.pressed)->click();
    });
    EXPECT_EQ(gui::CurrentPrompts().AskYesNoCancel("Внимание", "Заменить файл?"), c.answer);
    EXPECT_EQ(buttons, 3);
    EXPECT_EQ(owner, nullptr);
  }
}
