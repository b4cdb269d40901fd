#pragma once
// The control report: a one-page inspection report over the records of one record kind:
// a head the operator fills in, the kind's title and its selection, the table of the
// selected records, a conclusion and a signature line. The window has a database
// connection and lists of its own, so the main grid's selection and columns stay as they
// are; nothing typed into it is stored.
#include <QDialog>
#include <memory>
#include <string>

#include "config/TablesConfig.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPrinter;

namespace gui {
class Panel;
}  // namespace gui

namespace forms {

class GridModel;
class MainDatabase;
class RecordGridView;

class TFormOtchet : public QDialog {
  Q_OBJECT
 public:
  // location: the database the main window works on (with the user of "Database.cfg").
  explicit TFormOtchet(const std::string& location, QWidget* parent = nullptr);
  ~TFormOtchet() override;

  // The kinds of "Tables.cfg" the database holds and the reported kind's fields, which
  // carry the report's selection. Loaded by LoadReportKind; emptied by FormClose.
  TTypeList& ReportTypesList();
  TFieldList& ReportFieldList();
  bool ListsLoaded = false;
  // Loads both lists for the kind at the position of the main window's kind list.
  void LoadReportKind(const std::string& tablesFile, int position, bool developerMode);

  // kindTitle: the main window's kind selector text; kindPosition: its CurrentType.
  void FormShow(const std::string& kindTitle, int kindPosition);
  void FormClose();
  // Builds and runs the report query (every value bound) and the selection text.
  void BuildReportQuery();
  void NExitClick();
  void NPrintClick();
  // The window's client area on one page. False when nothing was printed.
  bool PrintReport(QPrinter& printer);

  gui::Panel* PaneOtchetlHead;
  QLabel* LabelOtctet;
  QLineEdit* EditOtctet;
  QLabel* LabelDate;
  QLabel* LabelOper;
  QLineEdit* EditOper;
  QLabel* LabelComment;
  QPlainTextEdit* MemoComment;
  gui::Panel* PanelOtchetTable;
  gui::Panel* PanelOtchetTableName;
  QLabel* LabelTableName;
  QLabel* LabelVibor;
  RecordGridView* DBGrid;
  gui::Panel* PanelOtchetEnd;
  gui::Panel* PanelOtchetItogHead;
  QLabel* LabelItogHead;
  QPlainTextEdit* MemoItog;
  gui::Panel* PanelItogPodpis;
  QLabel* LabelItogPodpis;
  QMenuBar* MainMenu;
  QAction* NExit;
  QAction* NPrint;

 private:
  std::unique_ptr<MainDatabase> database_;
  std::unique_ptr<GridModel> model_;
  QWidget* client_;
};

}  // namespace forms
