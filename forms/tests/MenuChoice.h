#pragma once
// A menu item of the shown main window chosen as the operator chooses it: a click on its
// menu in the menu bar, then a click on the item. A menu that stays open (its item is
// disabled) is closed again.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "forms/FormMain.h"

namespace formstest {

inline void ChooseMenuItem(forms::TFormMain& window, const char* item) {
  QAction* action = window.Item(item);
  QMenuBar* bar = window.menuBar();
  for (QAction* top : bar->actions())
    if (QMenu* menu = top->menu(); menu && action && menu->actions().contains(action)) {
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      if (menu->isVisible()) menu->close();
      return;
    }
  ADD_FAILURE() << item << " is in no menu";
}

}  // namespace formstest
