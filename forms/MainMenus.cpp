// The main window's menus and tool bars: one table of entries walked by one builder.
#include <QAction>
#include <QMap>
#include <algorithm>
#include <vector>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "config/Language.h"
#include "forms/FormMain.h"
#include "forms/MainConfig.h"
#include "gui/Application.h"
#include "gui/Prompts.h"
#include "viewer/protocol/ViewerProtocol.h"

namespace forms {
namespace {

enum ToolBarId { kNoBar, kMainBar, kDocumBar };

// A tool button of an entry: its bar, its place in the bar, its name and picture.
struct ToolPlace {
  ToolBarId bar = kNoBar;
  int order = 0;
  const char* button = nullptr;
  // Its picture: a file of each image set (":/icons/<set>/<picture>.png").
  const char* picture = nullptr;
  bool hidden = false;
};

enum EntryFlags : unsigned {
  kHidden = 1,         // not shown (a menu: its item in the parent is not shown)
  kCheckable = 2,
  kNeedsImport = 4,    // works only with the import of record files
  kNeedsLogin = 8,     // works only with the operator login
  kPlaceholder = 16,   // a plain item replaced later, not a command
  kNeedsViewer = 32,   // sends stored records to the viewer library
  kNeedsBare = 64,     // sends a bare command to the viewer library
  kNeedsReport = 256,  // opens the control report window
  // Starts a run or changes records: refused while a run goes, which lets the application
  // process its messages and would run the command inside it.
  kRefusedInRun = 512,
  // Opens a window that waits for the operator, or changes the record kinds: inside a run
  // the window would hold the run until it is closed, and the kinds are those the run
  // stores into. Refused while a run goes.
  kHoldsRun = 1024,
};

enum EntryKind { kMenu, kItem, kSeparator };

// One entry of the menu bar. An item without a handler (or whose part is not there) is
// disabled: its work belongs to a part of the program that is not there yet.
struct MenuEntry {
  EntryKind kind;
  const char* parent;  // name of the menu; nullptr: the menu bar
  const char* name;
  const char* caption;
  const char* shortcut;
  void (*handler)(TFormMain&);
  unsigned flags;
  ToolPlace tools[2];
};

}  // namespace

void TFormMain::BuildMenusAndToolBars() {
  using W = TFormMain;
  static const MenuEntry kEntries[] = {
      {kMenu, nullptr, "NOperation", "&Данные", "", nullptr, 0, {}},
      {kItem, "NOperation", "NReadFilesDevice", "Принять из прибора", "F9",
       [](W& w) { w.NReadFilesDeviceClick(); }, kNeedsImport | kRefusedInRun,
       {{kMainBar, 1, "ToolButtonReadDevice", "device"}}},
      {kItem, "NOperation", "NWriteFilesDevice", "Передать в прибор", "F2",
       [](W& w) { w.NWriteFilesDeviceClick(); }, kNeedsImport | kRefusedInRun, {}},
      {kItem, "NOperation", "NReadFile", "Добавить из &файла", "Ctrl+O",
       [](W& w) { w.NReadFileClick(); }, kNeedsImport | kRefusedInRun,
       {{kMainBar, 2, "ToolButtonLoad", "open"}}},
      {kItem, "NOperation", "NReadFiles", "Добавить из файлов", "Ctrl+F",
       [](W& w) { w.NReadFilesClick(); }, kNeedsImport | kRefusedInRun,
       {{kMainBar, 3, "ToolButtonReadFiles", "folder"}}},
      {kItem, "NOperation", "NReadDb", "Добавить из БД", "Ctrl+D", [](W& w) { w.NReadDbClick(); },
       kNeedsImport | kRefusedInRun, {}},
      {kItem, "NOperation", "NSaveFile", "&Сохранить в файл", "Ctrl+S",
       [](W& w) { w.NSaveFileClick(); }, kHoldsRun,
       {{kDocumBar, 2, "ToolButtonSave", "save"},
        {kDocumBar, 3, "ToolButtonSaveAs", "save", true}}},
      {kSeparator, "NOperation", "", "", "", nullptr, 0, {}},
      {kItem, "NOperation", "NExit", "&Выход", "", [](W& w) { w.NExitClick(); }, kHoldsRun, {}},

      {kMenu, nullptr, "NDocuments", "Д&окументы", "", nullptr, 0, {}},
      {kItem, "NDocuments", "NReadDoc", "Чтение &документа", "F4", [](W& w) { w.NReadDocClick(); }, kNeedsViewer,
       {{kMainBar, 9, "ToolButtonReadZap", "document"},
        {kDocumBar, 1, "ToolButtonRedaktor", "document"}}},
      {kItem, "NDocuments", "NReadZap", "Чтение &записи", "", [](W& w) { w.NReadZapClick(); }, kNeedsViewer, {}},
      {kItem, "NDocuments", "NDelZap", "&Удалить записи", "F8", [](W& w) { w.NDelZapClick(); },
       kRefusedInRun,
       {{kMainBar, 10, "ToolButtonDeleteZap", "delete"},
        {kDocumBar, 6, "ToolButtonDelete", "delete"}}},
      {kItem, "NDocuments", "NDocumPreView", "Предварительный просмотр", "", [](W& w) { w.NDocumPreViewClick(); }, kHidden | kNeedsViewer,
       {{kDocumBar, 4, "ToolButtonPreView", "preview"}}},
      {kItem, "NDocuments", "NDocumPrint", "Печать документа", "", [](W& w) { w.NDocumPrintClick(); }, kHidden | kNeedsViewer,
       {{kDocumBar, 5, "ToolButtonPrint", "print"}}},

      {kMenu, nullptr, "NTable", "&Таблица", "", nullptr, 0, {}},
      {kItem, "NTable", "NSortir", "&Сортировка", "F7", [](W& w) { w.NSortirClick(); }, kHoldsRun,
       {{kMainBar, 4, "ToolButtonSortir", "sort"}}},
      {kItem, "NTable", "NVibor", "&Выборка", "F6", [](W& w) { w.NViborClick(); }, kHoldsRun,
       {{kMainBar, 5, "ToolButtonVibor", "filter"}}},
      {kItem, "NTable", "NSearch", "Поиск", "F3", [](W& w) { w.NSearchClick(); }, kHoldsRun,
       {{kMainBar, 6, "ToolButtonSearch", "search"}}},
      {kItem, "NTable", "NGlobalSearch", "Поиск по всем таблицам", "", [](W& w) { w.NGlobalSearchClick(); }, kHoldsRun, {}},
      {kItem, "NTable", "NSelectAll", "Выделить все", "Ctrl+A", [](W& w) { w.NSelectAllClick(); },
       0, {}},
      {kItem, "NTable", "NResetTable", "&Обновить", "F5", [](W& w) { w.NResetTableClick(); }, 0,
       {}},
      {kSeparator, "NTable", "", "", "", nullptr, 0, {}},
      {kItem, "NTable", "NSaveExcel", "Сохранить таблицу", "Ctrl+T", [](W& w) { w.NSaveExcelClick(); }, kHoldsRun, {}},
      {kItem, "NTable", "NOtchet", "Отчет контроля", "", [](W& w) { w.NOtchetClick(); }, kNeedsReport | kHoldsRun, {}},
      {kItem, "NTable", "NPreView", "Просмотр", "", [](W& w) { w.NPreViewClick(); }, kHoldsRun, {}},
      {kItem, "NTable", "NPrintTable", "Печать", "Ctrl+P", [](W& w) { w.NPrintTableClick(); }, kHoldsRun,
       {{kMainBar, 11, "ToolButtonPrintTable", "printtable"}}},
      {kSeparator, "NTable", "", "", "", nullptr, 0, {}},
      {kItem, "NTable", "NSaveConfig", "&Конфигурация", "", [](W& w) { w.NSaveConfigClick(); }, kHoldsRun,
       {}},

      // The column menu, filled for each kind; its tool button opens it.
      {kMenu, nullptr, "NView", "&Вид", "", nullptr, 0,
       {{kMainBar, 7, "ToolButtonView", "columns"}}},

      {kMenu, nullptr, "NRezerv", "&Резерв", "", nullptr, 0, {}},
      {kItem, "NRezerv", "NBackUp", "Создать резервную копию БД", "",
       [](W& w) { w.NBackUpClick(); }, kRefusedInRun, {}},
      {kItem, "NRezerv", "NRestore", "Заменить БД на резервную копию", "",
       [](W& w) { w.NRestoreClick(); }, kRefusedInRun, {}},
      {kItem, "NRezerv", "NUnBackUp", "Восстановить БД после замены", "",
       [](W& w) { w.NUnBackUpClick(); }, kRefusedInRun, {}},
      {kItem, "NRezerv", "NBackUpNastr", "Расписание", "",
       [](W& w) { w.NBackUpNastrClick(); }, kHoldsRun, {}},

      {kMenu, nullptr, "NTools", "&Настройка", "", nullptr, 0, {}},
      {kItem, "NTools", "NZavod", "Предприятие", "", [](W& w) { w.NZavodClick(); }, kHoldsRun, {}},
      {kItem, "NTools", "NOpers", "Операторы", "", [](W& w) { w.NOpersClick(); }, kHidden | kHoldsRun, {}},
      {kItem, "NTools", "NTypes", "Типы записей", "", [](W& w) { w.ToolButtonTypesClick(); }, kHoldsRun,
       {{kMainBar, 8, "ToolButtonTypes", "types"}}},
      {kMenu, "NTools", "NSizeButtonMain", "Размер кнопок", "", nullptr, 0, {}},
      {kItem, "NSizeButtonMain", "NSizeButtonLow", "Мелкие", "", [](W& w) { w.SetButtonSize(1); },
       kCheckable, {}},
      {kItem, "NSizeButtonMain", "NSizeButtonHigh", "Крупные", "",
       [](W& w) { w.SetButtonSize(0); }, kCheckable, {}},
      {kItem, "NSizeButtonMain", "NSizeButtonModern", "Модерн", "",
       [](W& w) { w.SetButtonSize(2); }, kCheckable | kHidden, {}},
      {kMenu, "NTools", "NLanguage", "Язык", "", nullptr, 0, {}},
      // Replaced from "Languages.cfg".
      {kItem, "NLanguage", "NRUS", "RUS - Russian", "", nullptr, kPlaceholder, {}},

      {kMenu, nullptr, "NHelp", "&Помощь", "", nullptr, 0, {}},
      {kItem, "NHelp", "NHelpProg", "&О программе", "F1", [](W& w) { w.NHelpProgClick(); }, kHoldsRun,
       {{kMainBar, 12, "ToolButtonHelp", "help"}}},
      {kItem, "NHelp", "NHelpAutor", "&Авторы", "Ctrl+F1", [](W& w) { w.NHelpAutorClick(); }, kHoldsRun, {}},
      {kItem, "NHelp", "NAbout", "Version...", "F12", [](W& w) { w.NAboutClick(); }, kHoldsRun, {}},
      {kItem, "NHelp", "NObnova", "Проверить обновления", "", [](W& w) { w.SendBareCommand(vcCheckUpdates); }, kHidden | kNeedsBare, {}},
      {kItem, "NHelp", "NReklama", "Запрос рекламы", "", [](W& w) { w.SendBareCommand(vcAdvertising); }, kHidden | kNeedsBare, {}},
      {kItem, "NHelp", "NOpenKLF", "Открыть помощника", "", [](W& w) { w.SendBareCommand(vcOpenHelper); }, kHidden | kNeedsBare, {}},
      {kItem, "NHelp", "NCloseKLF", "Закрыть помощника", "", [](W& w) { w.SendBareCommand(vcCloseHelper); }, kHidden | kNeedsBare, {}},
      {kItem, "NHelp", "NKorvan", "Korvan", "", [](W& w) { w.NKorvanClick(); }, kHidden | kHoldsRun, {}},
      {kItem, "NHelp", "NPassWord", "Пароль", "Shift+Ctrl+F12", [](W& w) { w.NPassWordClick(); },
       kNeedsLogin | kHidden | kHoldsRun, {}},

      // The developer menu; never shown.
      {kMenu, nullptr, "EST1", "TEST", "", nullptr, kHidden, {}},
      {kItem, "EST1", "LoadTablesFromFileConfig", "Load Tables From FileConfig", "",
       [](W& w) { w.config_->LoadTables(); }, 0, {}},
      {kItem, "EST1", "LoadFieldsFromFileConfig", "Load Fields From FileConfig", "",
       [](W& w) { w.LoadFieldsFromFileConfig(); }, 0, {}},
      {kItem, "EST1", "SaveWidthFields", "Save Width Fields", "",
       [](W& w) { w.SaveColumnWidths(); }, 0, {}},
      {kItem, "EST1", "SaveSortir", "Save Sortir", "", [](W& w) { w.config_->SaveSortOrder(); },
       0, {}},
      {kItem, "EST1", "SaveVibor", "Save Vibor", "", [](W& w) { w.config_->SaveSelection(); }, 0,
       {}},
      {kItem, "EST1", "SaveInterface", "Save Interface", "", [](W& w) { w.SaveInterface(); }, 0,
       {}},
      {kItem, "EST1", "LoadInterface", "Load Interface", "",
       [](W& w) {
         w.config_->LoadInterface();
         w.SetButtonSize(w.UiState.Interface.ButtonSize);
       },
       0, {}},
      {kItem, "EST1", "SaveOpers", "Save Opers", "", [](W& w) { w.config_->SaveOperators(); }, 0,
       {}},
      {kItem, "EST1", "LoadOpers", "Load Opers", "", [](W& w) { w.config_->LoadOperators(); }, 0,
       {}},
      {kItem, "EST1", "SaveFormsConfig", "Save Forms Config", "",
       [](W& w) {
         std::string error;
         if (!w.config_->SaveForms(&error) && !error.empty())
           gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, kAppCaption, error);
       },
       0, {}},
      {kItem, "EST1", "LoadLanguages", "Load Languages", "", [](W& w) { w.LoadLanguagesMenu(); },
       0, {}},
      {kItem, "EST1", "ResetLanguages", "Reset Languages", "",
       [](W& w) {
         w.config_->TranslateTables();
         w.config_->LoadTables();
         w.FillRecordTypeCombo();
       },
       0, {}},
      {kItem, "EST1", "NTestMessage", "Test Message", "",
       [](W&) {
         gui::CurrentPrompts().ShowBox(
             gui::BoxIcon::Information, kAppCaption,
             GetLanguageText("MessageNoSaveParameter", "Не могу сохранить параметр"));
       },
       0, {}},
      {kItem, "EST1", "NewCommand", "Command", "", nullptr, 0, {}},
  };

  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu");
  QMap<QString, QMenu*> menus;
  struct Placed {
    const ToolPlace* place;
    QAction* action;
    QMenu* menu;
  };
  std::vector<Placed> placed;
  for (const MenuEntry& entry : kEntries) {
    QMenu* parent = entry.parent ? menus.value(entry.parent) : nullptr;
    const QString caption = QString::fromUtf8(entry.caption);
    QMenu* menu = nullptr;
    QAction* action = nullptr;
    switch (entry.kind) {
      case kSeparator:
        parent->addSeparator();
        continue;
      case kMenu:
        menu = parent ? parent->addMenu(caption) : bar->addMenu(caption);
        menu->setObjectName(entry.name);
        menu->menuAction()->setObjectName(entry.name);
        actions_.insert(entry.name, menu->menuAction());
        menus.insert(entry.name, menu);
        if (entry.flags & kHidden) menu->menuAction()->setVisible(false);
        break;
      case kItem: {
        // A hidden item that a key or a tool button reaches stays out of the menus but
        // live: hiding an action would switch off its shortcut and its buttons.
        const bool hidden = entry.flags & kHidden;
        const bool reached = entry.shortcut[0] || entry.tools[0].bar != kNoBar;
        if (hidden && reached) {
          action = new QAction(caption, this);
          addAction(action);
        } else {
          action = parent->addAction(caption);
        }
        action->setObjectName(entry.name);
        if (entry.flags & kPlaceholder) break;
        if (entry.shortcut[0]) action->setShortcut(QKeySequence(entry.shortcut));
        bool works = entry.handler != nullptr;
        if (entry.flags & kNeedsImport) works = works && bool(Services.ImportRecordFile);
        if (entry.flags & kNeedsLogin) works = works && bool(Services.DeveloperLogin);
        if (entry.flags & kNeedsViewer) works = works && bool(Services.SendStoredRecord);
        if (entry.flags & kNeedsBare) works = works && bool(Services.SendBareCommand);
        if (entry.flags & kNeedsReport) works = works && bool(Services.ShowControlReport);
        if (works) {
          auto* handler = entry.handler;
          const bool startsRun = entry.flags & kRefusedInRun;
          const bool refused = entry.flags & (kRefusedInRun | kHoldsRun);
          if (refused) runRefused_.insert(action, true);
          connect(action, &QAction::triggered, this, [this, handler, startsRun, refused] {
            if (refused && RunGoing()) return;
            runCommands_ += startsRun;
            ShowRunState();
            gui::Guarded([this, handler] { handler(*this); });
            runCommands_ -= startsRun;
            ShowRunState();
            // What the command told in the status bar has ended with it.
            ClearSettingsStatus();
            if (!RunGoing()) ClearRunStatus();
          });
        } else {
          action->setEnabled(false);
        }
        if (entry.flags & kCheckable) action->setCheckable(true);
        if (hidden && !reached) action->setVisible(false);
        actions_.insert(entry.name, action);
        break;
      }
    }
    for (const ToolPlace& place : entry.tools)
      if (place.bar != kNoBar) placed.push_back({&place, action, menu});
  }
  NView = menus.value("NView");
  NLanguage = menus.value("NLanguage");
  // A language reads the record kinds again and asks for a restart in a box.
  runRefused_.insert(NLanguage->menuAction(), true);

  ToolBarMain->setMovable(false);
  ToolBarDocum->setMovable(false);
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.place->bar != b.place->bar ? a.place->bar < b.place->bar
                                        : a.place->order < b.place->order;
  });
  for (const Placed& p : placed) {
    QToolBar* toolBar = p.place->bar == kMainBar ? ToolBarMain : ToolBarDocum;
    auto* button = new QToolButton(toolBar);
    button->setObjectName(p.place->button);
    button->setAutoRaise(true);
    // SetButtonSize gives the button and its action the picture of the image set.
    button->setProperty("picture", QString(p.place->picture));
    if (p.action) {
      button->setDefaultAction(p.action);
    } else {
      // A menu's button opens the menu.
      button->setMenu(p.menu);
      button->setPopupMode(QToolButton::InstantPopup);
    }
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QAction* inBar = toolBar->addWidget(button);
    // Hidden buttons take their place in the bar only when shown.
    if (p.place->hidden) {
      button->setVisible(false);
      inBar->setVisible(false);
    }
  }
  SetButtonSize(1);
}

void TFormMain::ShowRunState() {
  const bool going = RunGoing();
  if (going == runShown_) return;
  runShown_ = going;
  for (auto it = runRefused_.begin(); it != runRefused_.end(); ++it)
    it.key()->setEnabled(!going && it.value());
  if (!going) ClearRunStatus();
}

void TFormMain::EnableItem(QAction* item, bool enabled) {
  if (runRefused_.contains(item)) runRefused_[item] = enabled;
  if (!runShown_ || !runRefused_.contains(item)) item->setEnabled(enabled);
}

}  // namespace forms
