#pragma once
// The record viewer window: one record of one view command, shown in a read-only view
// ("ORIGIN") or an editable one ("STANDART"), with the tool bar of save, print and preview,
// the YRT choice, the view list and the operator note. A switch of view, YRT unit or graph
// builds a new window for the same command at the old place and closes the old one.
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "decoders/common/DecoderHost.h"
#include "viewer/ViewerWindowHost.h"
#include "viewer/window/RecordView.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QToolBar;
class QToolButton;

namespace viewer {

class StringGrid;
class Trelvo;
class ViewBuilder;
class FormPrintWindow;

class TFormView : public QWidget, public ViewerWindow {
  Q_OBJECT
 public:
  TFormView(const std::uint8_t* command, int size, const ViewMode& mode, Trelvo* owner,
            std::uint32_t openFlags);
  ~TFormView() override;

  void close_from_trelvo() override;

  // What the window holds, for its tests and the print code.
  const RecordData& record() const { return record_; }
  const ViewMode& view_mode() const { return mode_; }
  Trelvo* owner() const { return owner_; }
  QWidget* root_panel() const;
  QScrollArea* scroll_box() const { return scrollBox_; }
  const QString& caption_text() const { return caption_; }
  const std::string& form_file() const { return formFile_; }
  ParameterQueue& record_parameters() { return record_.recordParameters; }

  void TBtnSaveClick();
  void TBtnSaveAsPDFClick();
  void TBtnPrintClick();
  void TBtnPrintPreviewClick();
  void RadioGroupYRTClick(int item);
  void CBoxFormViewsSelect(int item);
  void ChBoxGraphViewClick(bool checked);
  void EditOperNoteChange(const QString& text);
  void ResizeTable(StringGrid* grid);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend ViewerWindow* OpenViewerWindow(const std::uint8_t*, int, const ViewMode&, Trelvo*,
                                        std::uint32_t);
  void make_controls();
  void apply_opening_view();
  int build_record_view();
  void show_frame(const std::uint8_t* frame);
  void fill_next_table();
  void fit_table_columns(StringGrid* grid);
  void fit_window_width();
  void fit_scroll_page();
  void set_window_caption();
  void reopen_view();
  void switch_view();
  void release_record();
  // The texts of the editable view's fields, by name.
  std::map<QString, QString> field_texts() const;
  // Shows the record read again (offered) in place of this window, with the note and the
  // fields the operator typed; the old command and this window end.
  void read_again(Trelvo* offered, const std::string& note);
  void take_typed(const std::string& note, const std::map<QString, QString>& fields);
  void set_button_visible(QToolButton* button, bool visible);
  bool read_only_view() const { return mode_.entry.editable != 1; }

  Trelvo* owner_ = nullptr;
  ViewMode mode_;
  std::vector<ViewListEntry> viewList_;
  RecordData record_;
  HeaderControls headerControls_;
  DecoderHost decoder_;
  std::unique_ptr<CRecordModel> model_;
  pugi::xml_document document_;
  std::unique_ptr<ViewBuilder> builder_;
  QString caption_;
  std::string formFile_;  // the file of "xml/" the view was built from
  std::map<QString, QString> shownFields_;  // the editable view's fields as shown
  bool closed_ = false;
  int noteChars_ = 46;  // what the note box takes: no more than the note column holds

  QWidget* panelToolBar_ = nullptr;
  QToolBar* mainToolBar_ = nullptr;
  QToolButton* btnSave_ = nullptr;
  QToolButton* btnSaveAsPdf_ = nullptr;
  QToolButton* btnSaveBmp_ = nullptr;
  QToolButton* btnPrintPreview_ = nullptr;
  QToolButton* btnPrint_ = nullptr;
  QGroupBox* radioGroupYrt_ = nullptr;
  QRadioButton* yrtItems_[3] = {};
  QWidget* panelFormView_ = nullptr;
  QComboBox* cboxFormViews_ = nullptr;
  QCheckBox* chboxViewGraph_ = nullptr;
  QWidget* viewArea_ = nullptr;
  QWidget* panelOperNote_ = nullptr;
  QLabel* labelOperNote_ = nullptr;
  QLineEdit* editOperNote_ = nullptr;
  QScrollArea* scrollBox_ = nullptr;
  QWidget* scrollViewport_ = nullptr;
  QWidget* scrollPage_ = nullptr;  // the scroll box's widget, holding the root panel
  FormPrintWindow* printForm_ = nullptr;
  StringGrid* currentGrid_ = nullptr;  // the table filled last
};

// One table of the serialized record into a grid: the rows after the first (the header
// row keeps the form's captions), each column widened to its longest text at the font's
// size, the grid and its panel as high as the rows.
void fill_table_grid(StringGrid* grid, const TableElement& table);

// The opener the command dispatch calls: null without an application object (after
// answering "Record viewer window is not available"), or after the window reported why it
// cannot show the record.
ViewerWindow* OpenViewerWindow(const std::uint8_t* command, int size, const ViewMode& mode,
                               Trelvo* owner, std::uint32_t openFlags);

// What Trelvo.so does when it is loaded: the program folder is the library's own folder,
// the opener is installed and the library's own message boxes reach the operator through
// the prompts of the GUI (standard error without an application object).
void InstallViewerWindow();

// The tool-bar picture of a button (0 save, 1 preview, 2 print, 3 picture, 4 PDF), 48 x 48,
// of the normal or the large style.
QPixmap ToolButtonPicture(int index, bool large);

}  // namespace viewer
