#pragma once
// A menu item of a shown window chosen as the operator chooses it: a click on its
// menu in the menu bar, then a click on the item. A menu that stays open (its item is
// disabled) is closed again.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <vector>

#include "forms/FormMain.h"
#include "forms/FormNastr.h"
#include "testsupport/QtApp.h"

namespace formstest {

// The menus from `menu` down to the one that holds the action, outermost first.
inline bool MenuPath(QMenu* menu, QAction* action, std::vector<QMenu*>& path) {
  path.push_back(menu);
  if (menu->actions().contains(action)) return true;
  for (QAction* a : menu->actions())
    if (a->menu() && MenuPath(a->menu(), action, path)) return true;
  path.pop_back();
  return false;
}

// The action chosen through its menu of the window's menu bar and the submenus on the way
// to it.
inline void ChooseAction(QMenuBar* bar, QAction* action, const char* what) {
  for (QAction* top : bar->actions()) {
    std::vector<QMenu*> path;
    if (!action || !top->menu() || !MenuPath(top->menu(), action, path)) continue;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      QTest::mouseClick(path[i], Qt::LeftButton, {},
                        path[i]->actionGeometry(path[i + 1]->menuAction()).center());
      if (!QTest::qWaitFor([&] { return path[i + 1]->isVisible(); }, 60000)) break;
    }
    QTest::mouseClick(path.back(), Qt::LeftButton, {}, path.back()->actionGeometry(action).center());
    for (auto menu = path.rbegin(); menu != path.rend(); ++menu)
      if ((*menu)->isVisible()) (*menu)->close();
    return;
  }
  ADD_FAILURE() << what << " is in no menu";
}

inline void ChooseAction(forms::TFormMain& window, QAction* action, const char* what) {
  ChooseAction(window.menuBar(), action, what);
}

inline void ChooseMenuItem(forms::TFormMain& window, const char* item) {
  ChooseAction(window, window.Item(item), item);
}

// The control report by its menu item, its selection page answered with OK.
inline void OpenControlReport(forms::TFormMain& window) {
  WhenOpen(*window.FormNastr, [&] {
    QTest::mouseClick(window.FormNastr->ButtonOK, Qt::LeftButton);
  }, "the selection page");
  ChooseMenuItem(window, "NOtchet");
}

}  // namespace formstest
