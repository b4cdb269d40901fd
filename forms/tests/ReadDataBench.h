#pragma once
// The main window on a new database with the built viewer library and the NR58 and NR240
// decoders, the import window over it, the ports of KL_SERIAL_PORTS and a bulk-link
// transport: what the end-to-end tests of the import window share.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>

#include "config/DeviceTypes.h"
#include "config/RecordKinds.h"
#include "device/bulk/BulkLink.h"
#include "device/sim/BulkInstrumentSim.h"
#include "device/sim/InstrumentSim.h"
#include "forms/FormReadData.h"
#include "forms/tests/MainWithViewer.h"
#include "gui/Prompts.h"
#include "gui/Widgets.h"
#include "platform/FileIO.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"
#include "testsupport/NoUsbInstrument.h"
#include "testsupport/SimRecords.h"
#include "testsupport/TempDir.h"

namespace formstest {

using device::BulkInstrumentSim;
using forms::TFormReadData;

// The main window with the import window, the ports of KL_SERIAL_PORTS and a bulk-link
// transport while it lives.
struct Bench {
  ScopedPrompts prompts;
  NoUsbInstrument noUsb;
  std::unique_ptr<BulkInstrumentSim> bulk;
  MainWithViewer main{{"Pexlor.so"}};

  explicit Bench(const std::string& ports = "") {
    ClearDictionary();
    gui::RouteMessagesToPrompts();
    ::setenv("KL_SERIAL_PORTS", ports.c_str(), 1);
    device::bulk_set_transport(&noUsb);
  }
  ~Bench() {
    device::bulk_close();
    device::bulk_set_transport(nullptr);
    ::unsetenv("KL_SERIAL_PORTS");
  }
  void Plug(BulkSimKind kind) {
    device::bulk_set_transport(nullptr);
    bulk = std::make_unique<BulkInstrumentSim>(BulkSimOptions(kind));
    device::bulk_set_transport(bulk.get());
  }
  TFormReadData& Window() { return *main.window->FormReadData; }
  // Opens the window on a page and prepares it as the main window's command would.
  TFormReadData& Open(QWidget* (*page)(TFormReadData&)) {
    TFormReadData& w = Window();
    w.Wait = [](int) {};
    w.PageControlReadData->setCurrentWidget(page(w));
    w.FormShow();
    return w;
  }
  std::vector<std::string> Column(const std::string& table, const std::string& column) {
    QSqlQuery q(main.window->Database().Connection().Db());
    std::vector<std::string> values;
    if (!q.exec(QString::fromStdString("SELECT " + column + " FROM " + table + " ORDER BY NUMBER")))
      return {"query failed"};
    while (q.next()) values.push_back(q.value(0).toByteArray().toStdString());
    return values;
  }
  int GridRows() {
    main.window->ReloadRecordGrid();
    return main.window->DBGrid->Model()->rowCount();
  }
  // The main window on the screen; what it told while it started is no concern here.
  bool Start() {
    const bool started = main.Start(0);
    prompts->boxes.clear();
    return started;
  }
  // The "DATA" of the record with that number.
  std::string DataOf(std::int32_t number) {
    QSqlQuery q(main.window->Database().Connection().Db());
    q.prepare("SELECT DATA FROM REPORT_NR58 WHERE NUMBER = ?");
    q.addBindValue(number);
    return q.exec() && q.next() ? q.value(0).toByteArray().toStdString() : "none";
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : prompts->boxes) texts.push_back(box.text);
    return texts;
  }
};

inline QWidget* DevicePage(TFormReadData& w) { return w.TabSheetReadDevice; }
inline QWidget* WritePage(TFormReadData& w) { return w.TabSheetWriteDevice; }
inline QWidget* FilePage(TFormReadData& w) { return w.TabSheetLoadFiles; }
inline QWidget* DbPage(TFormReadData& w) { return w.TabSheetReadDb; }

inline void TickAllKinds(TFormReadData& w) {
  for (int i = 0; i < w.CheckListBoxDeviceTypeZap->count(); ++i)
    w.CheckListBoxDeviceTypeZap->item(i)->setCheckState(Qt::Checked);
}

inline int ViewerWindows() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FormView" && w->isVisible()) ++n;
  return n;
}

inline void CloseViewerWindows() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FormView") w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline std::vector<std::string> SimReports() {
  std::vector<std::string> bytes;
  for (const auto& [name, record] : SimDataRecords()) bytes.push_back(record);
  return bytes;
}

}  // namespace formstest
