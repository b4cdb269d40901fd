/*
 * Implements the record viewer window (TFormView) and the entry point that opens it. The
 * constructor builds the controls and loads the command into record_ through load_record_view. It
 * then builds the form view: the form description model, filled Parameter elements, pictures,
 * tables and, for record type 20997, the statistics graph. The root panel is placed in a scroll
 * page beneath the note panel. The save button sends an answer to the owning Trelvo through
 * send_reply. Changing the YRT item, the view or the graph box opens a new window over the same
 * Trelvo and closes this one. Whenever the Trelvo is handed on, owner_ is cleared before close(),
 * because closeEvent destroys any Trelvo still held in owner_.
 */
#include "viewer/window/ViewForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cstdio>

#include "config/CfgFile.h"
#include "gui/Prompts.h"
#include "gui/Widgets.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "platform/TextCodec.h"
#include "runtime/KLResources.h"
#include "viewer/HeaderFieldExport.h"
#include "viewer/LibraryFolder.h"
#include "viewer/Trelvo.h"
#include "viewer/ViewerConfig.h"
#include "viewer/ViewerServices.h"
#include "viewer/forms/FormDescription.h"
#include "viewer/forms/ViewBuilder.h"
#include "viewer/forms/ViewWidgets.h"
#include "viewer/window/RecordDocument.h"
#include "viewer/window/StatisticsGraph.h"
#include "viewer/window/ViewPrint.h"

namespace viewer {
namespace {

// The most characters the note edit takes; the record type's note field length can only lower it.
constexpr int kNoteChars = 46;
// Pixels scrolled per wheel event, whatever the size of the wheel delta.
constexpr int kWheelStep = 16;
// Height of the note panel, and how far the root panel is moved down so the note panel does not
// cover it.
constexpr int kNotePanelHeight = 25;

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString LanguageText(int n) { return Q(KLResources::instance().language_text(n)); }

void Report(const std::string& text) { report_text(text); }

// Characters, not UTF-16 units.
int CharCount(const QString& text) { return static_cast<int>(text.toUcs4().size()); }
// Example: "a😀b" with chars 2 moves past 1 unit and then the 2-unit pair, giving left(3) = "a😀". A
// high surrogate at the very end counts as one unit.
QString CharLeft(const QString& text, int chars) {
  qsizetype i = 0;
  for (int n = 0; i < text.size() && n < chars; ++n)
    i += text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
  return text.left(i);
}

// Gives 0 when Interface.cfg cannot be read or "SizeButtons" is not a whole number. The
// constructor draws large pictures only for the value 2.
int SizeButtons() {
  CfgLines lines;
  if (!CfgReadLines(LibraryFile("Interface.cfg"), lines)) return 0;
  std::size_t position = 0;
  std::string text;
  find_cfg_value(lines, position, "[Interface]", "\"SizeButtons\"", text);
  std::int32_t value = 0;
  return CfgParseInt(text, value) ? value : 0;
}

}  // namespace

// The icons are drawn, not loaded. The index follows the buttons array in the constructor: save,
// print preview, print, save picture, PDF. large switches to the blue palette.
QPixmap ToolButtonPicture(int index, bool large) {
  QPixmap picture(48, 48);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = large ? QColor(0x1f, 0x4e, 0x79) : QColor(0x30, 0x30, 0x30);
  const QColor fill = large ? QColor(0xd6, 0xe6, 0xf5) : QColor(0xf4, 0xf4, 0xf4);
  p.setPen(QPen(ink, 2));
  p.setBrush(fill);
  switch (index) {
    case 0:  // a disk
      p.drawRoundedRect(8, 8, 32, 32, 3, 3);
      p.setBrush(ink);
      p.drawRect(15, 8, 18, 10);
      p.setBrush(fill);
      p.drawRect(14, 26, 20, 14);
      break;
    case 1:  // a page under a lens
      p.drawRect(8, 6, 24, 32);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(22, 22, 14, 14);
      p.drawLine(34, 34, 42, 42);
      break;
    case 2:  // a printer
      p.drawRect(14, 6, 20, 12);
      p.drawRoundedRect(6, 18, 36, 16, 3, 3);
      p.drawRect(14, 28, 20, 14);
      break;
    case 3:  // a picture
      p.drawRect(6, 10, 36, 28);
      p.drawLine(10, 34, 20, 22);
      p.drawLine(20, 22, 28, 30);
      p.drawLine(28, 30, 38, 18);
      break;
    default:  // a document with its corner turned
      p.drawPolygon(QPolygon({QPoint(10, 4), QPoint(30, 4), QPoint(38, 12), QPoint(38, 44),
                              QPoint(10, 44)}));
      p.setFont(QFont("Arial", 9, QFont::Bold));
      p.drawText(QRect(10, 22, 28, 16), Qt::AlignCenter, "PDF");
      break;
  }
  return picture;
}

void fill_table_grid(StringGrid* grid, const TableElement& table) {
  // The rows are as wide as the table says it is (a report that carries only its entry
  // numbers is one column wide however many columns its form names); a table that names
  // no width takes the form's.
  const int columns = table.header.columns > 0 ? table.header.columns : grid->columnCount();
  // A grid is never made wider than the cells the table carries, whatever width it claims.
  const int widest = static_cast<int>(std::min<std::size_t>(table.cells.size(), INT_MAX));
  // The grid only grows. It is capped at the number of cells, so a claimed width of 3 with 9 cells
  // gives 3 columns, while a claimed width of 50 with 9 cells gives 9.
  if (columns > grid->columnCount()) grid->setColumnCount(std::min(columns, widest));
  const double fontSize = font_points(grid->font());
  // Cells arrive row by row. Row 0 of the table is not written, so the grid keeps the header row
  // the form gave it.
  int c = 0, r = 0, rowSum = 0;
  for (const CParameter& cell : table.cells) {
    // Stops when neither the table nor the grid has a width, since there would be no row to fill.
    if (columns <= 0) break;
    const QString text = Q(cell.Value());
    if (r > 0) {
      if (r >= grid->rowCount()) grid->setRowCount(r + 1);
      grid->set_cell(c, r, text);
      // Widens a column to the number of characters times the font size in points plus 2, and
      // never narrows it.
      const int wanted = static_cast<int>(CharCount(text) * fontSize * 1.0 + 2);
      if (grid->columnWidth(c) < wanted) grid->setColumnWidth(c, wanted);
    }
    rowSum += grid->columnWidth(c);
    if (++c >= columns) {
      // The grid width covers the column widths plus one pixel per grid line.
      if (grid->width() < columns + rowSum + 1) grid->resize(columns + rowSum + 1, grid->height());
      c = 0;
      rowSum = 0;
      ++r;
    }
  }
  // A partly filled last row still counts. Example: 10 cells in 3 columns end at r = 3, c = 1,
  // giving 4 rows.
  const int rows = std::max(r + (c > 0 ? 1 : 0), 1);
  grid->setRowCount(rows);
  // Each row takes the default height plus one line pixel, with one more line at the bottom; the
  // parent panel is resized to match.
  grid->resize(grid->width(), StringGrid::kDefaultRowHeight * rows + (rows + 1));
  if (QWidget* parent = grid->parentWidget()) parent->resize(grid->size());
}

TFormView::TFormView(const std::uint8_t* command, int size, const ViewMode& mode,
                     Trelvo* owner, std::uint32_t openFlags)
    : QWidget(nullptr), owner_(owner) {
  setObjectName("FormView");
  setWindowTitle("Viewer");
  resize(812, 396);
  record_.openFlags = openFlags;
  // The controls are made first, so every member control exists even when the constructor returns
  // early.
  make_controls();
  if (!LanguageTextsLoaded()) return;
  mode_ = mode;
  // The note comes from the Trelvo, so a window that replaces another starts with its note.
  record_.note = owner_ ? owner_->note() : std::string();
  // A title is the 23 characters a zero-terminated 24-byte slot of one-byte characters held.
  viewList_ = {{0, 0, "ORIGIN", platform::Utf8Left(LanguageText(kTextOriginTitle).toStdString(), 23)},
               {1, 1, "STANDART",
                platform::Utf8Left(LanguageText(kTextStandartTitle).toStdString(), 23)}};
  for (const auto& entry : viewList_) cboxFormViews_->addItem(Q(entry.viewTitle));
  // A view index outside the list falls back to the first entry.
  cboxFormViews_->setCurrentIndex(mode_.entry.viewIndex < viewList_.size() ? mode_.entry.viewIndex : 0);
  move(mode_.left, mode_.top);
  if (openFlags & kOpenStatisticsGraph) chboxViewGraph_->setChecked(true);
  const bool large = SizeButtons() == 2;
  QToolButton* buttons[] = {btnSave_, btnPrintPreview_, btnPrint_, btnSaveBmp_, btnSaveAsPdf_};
  for (int i = 0; i < 5; ++i) buttons[i]->setIcon(QIcon(ToolButtonPicture(i, large)));
  radioGroupYrt_->setToolTip(LanguageText(21));
  btnPrint_->setToolTip(LanguageText(30));
  btnPrintPreview_->setToolTip(LanguageText(31));
  btnSave_->setToolTip(LanguageText(181));
  btnSaveAsPdf_->setToolTip(LanguageText(182));
  btnSaveBmp_->setToolTip(LanguageText(183));

  LastError* error = owner_ ? &owner_->last_error() : nullptr;
  // Without a Trelvo there is nowhere to report to, and nothing is loaded.
  if (!error) return;
  if (!command || size < 1) {
    error->set_last_error_text(KLResources::instance().language_text(kTextCannotShow).c_str());
    return;
  }
  record_.command = std::span<const std::uint8_t>(command, static_cast<std::size_t>(size));
  error->clear_last_error();
  const bool loaded =
      load_record_view(record_, headerControls_, decoder_, *error, mode_, Report);
  // The save picture button stays hidden whatever the record holds.
  set_button_visible(btnSaveBmp_, false);
  if (!loaded) {
    error->set_last_error_text(KLResources::instance().language_text(kTextCannotShow).c_str());
    return;
  }
  // A note loaded from the record is the command's note as well: a window that replaces
  // this one takes its note from there.
  owner_->set_note(record_.note);
  // A field length of 0 or less leaves the note length as it was.
  if (const int column = note_field_length(record_.header.RecordType); column > 0)
    noteChars_ = std::min(kNoteChars, column);
  // A YRT value above 2 selects the last item.
  yrtItems_[std::min<int>(mode_.yrt, 2)]->setChecked(true);
  radioGroupYrt_->setVisible(headerControls_.yrtVisible);
  cboxFormViews_->setVisible(headerControls_.viewListVisible);
  chboxViewGraph_->setVisible(headerControls_.graphVisible);
  if (build_record_view() == 0) set_window_caption();
  // The field texts as first shown; read_again compares against them to find what the operator
  // typed.
  shownFields_ = field_texts();
}

TFormView::~TFormView() = default;

// The toolbar row holds five buttons, the YRT radio box, the view list and the graph box. The note
// panel is a free child of the view area rather than part of a layout; eventFilter keeps it at
// full width.
void TFormView::make_controls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  panelToolBar_ = new QWidget(this);
  panelToolBar_->setObjectName("PanelToolBar");
  panelToolBar_->setFixedHeight(73);
  auto* bar = new QHBoxLayout(panelToolBar_);
  bar->setContentsMargins(2, 2, 2, 2);
  mainToolBar_ = new QToolBar(panelToolBar_);
  mainToolBar_->setObjectName("MainToolBar");
  mainToolBar_->setIconSize(QSize(48, 48));
  auto button = [&](const char* name) {
    auto* b = new QToolButton(mainToolBar_);
    b->setObjectName(name);
    b->setFixedSize(64, 65);
    b->setAutoRaise(true);
    b->setIconSize(QSize(48, 48));
    mainToolBar_->addWidget(b);
    return b;
  };
  btnSave_ = button("TBtnSave");
  btnSaveAsPdf_ = button("TBtnSaveAsPDF");
  btnSaveBmp_ = button("TBtnSaveBMP");
  btnPrintPreview_ = button("TBtnPrintPreview");
  btnPrint_ = button("TBtnPrint");
  bar->addWidget(mainToolBar_);
  radioGroupYrt_ = new QGroupBox("YRT", panelToolBar_);
  radioGroupYrt_->setObjectName("RadioGroupYRT");
  QFont arial("Arial");
  arial.setPixelSize(15);
  radioGroupYrt_->setFont(arial);
  auto* radios = new QHBoxLayout(radioGroupYrt_);
  const char* items[] = {"Y", "R", "T"};
  for (int i = 0; i < 3; ++i) {
    yrtItems_[i] = new QRadioButton(items[i], radioGroupYrt_);
    radios->addWidget(yrtItems_[i]);
    // Each radio button passes its own index, which RadioGroupYRTClick compares with mode_.yrt.
    connect(yrtItems_[i], &QRadioButton::clicked, this, [this, i] { RadioGroupYRTClick(i); });
  }
  yrtItems_[0]->setChecked(true);
  bar->addWidget(radioGroupYrt_);
  panelFormView_ = new QWidget(panelToolBar_);
  panelFormView_->setObjectName("PanelFormView");
  auto* views = new QVBoxLayout(panelFormView_);
  cboxFormViews_ = new QComboBox(panelFormView_);
  cboxFormViews_->setObjectName("CBoxFormViews");
  QFont arial19("Arial");
  arial19.setPixelSize(19);
  cboxFormViews_->setFont(arial19);
  chboxViewGraph_ = new QCheckBox("График статистики", panelFormView_);
  chboxViewGraph_->setObjectName("ChBoxViewGraph");
  QFont arial13("Arial");
  arial13.setPixelSize(13);
  chboxViewGraph_->setFont(arial13);
  chboxViewGraph_->hide();
  views->addWidget(cboxFormViews_);
  views->addWidget(chboxViewGraph_);
  bar->addWidget(panelFormView_);
  bar->addStretch(1);
  layout->addWidget(panelToolBar_);

  viewArea_ = new QWidget(this);
  viewArea_->setObjectName("ViewArea");
  layout->addWidget(viewArea_, 1);
  panelOperNote_ = new QFrame(viewArea_);
  static_cast<QFrame*>(panelOperNote_)->setFrameShape(QFrame::Box);
  panelOperNote_->setObjectName("PanelOperNote");
  panelOperNote_->setAutoFillBackground(true);
  auto* note = new QHBoxLayout(panelOperNote_);
  note->setContentsMargins(4, 1, 4, 1);
  labelOperNote_ = new QLabel("Примечание:", panelOperNote_);
  labelOperNote_->setObjectName("LabelOperNote");
  editOperNote_ = new QLineEdit(panelOperNote_);
  editOperNote_->setObjectName("EditOperNote");
  note->addWidget(labelOperNote_);
  note->addWidget(editOperNote_, 1);
  panelOperNote_->setGeometry(0, 0, 812, kNotePanelHeight);

  connect(btnSave_, &QToolButton::clicked, this, [this] { TBtnSaveClick(); });
  connect(btnSaveAsPdf_, &QToolButton::clicked, this, [this] { TBtnSaveAsPDFClick(); });
  connect(btnPrint_, &QToolButton::clicked, this, [this] { TBtnPrintClick(); });
  connect(btnPrintPreview_, &QToolButton::clicked, this, [this] { TBtnPrintPreviewClick(); });
  connect(cboxFormViews_, &QComboBox::activated, this, [this](int i) { CBoxFormViewsSelect(i); });
  connect(chboxViewGraph_, &QCheckBox::clicked, this, [this](bool c) { ChBoxGraphViewClick(c); });
  connect(editOperNote_, &QLineEdit::textChanged, this,
          [this](const QString& t) { EditOperNoteChange(t); });
  viewArea_->installEventFilter(this);
}

QWidget* TFormView::root_panel() const { return builder_ ? builder_->root_panel() : nullptr; }

// Returns 1 when the form has no description file, the description does not load, or no scroll box
// is built; returns 0 once the whole layout is done. The constructor sets the caption only on 0.
int TFormView::build_record_view() {
  const std::string formName =
      record_form_name(static_cast<std::uint16_t>(record_.recordType), record_.deviceKind,
                       mode_.entry.viewKey);
  FormLoadOptions options;
  options.parameters = &record_.recordParameters;
  options.document = &document_;
  // For record type 20997, the picture section is dropped unless the statistics graph was asked
  // for.
  options.dropPictureSection = record_.recordType == 20997 && !chboxViewGraph_->isChecked();
  formFile_ = form_description_file(formName);
  model_ = formFile_.empty() ? nullptr
                             : load_form_description(formFile_, options, owner_->last_error());
  if (!model_) return 1;
  // Reads the section again for each key asked for, and returns false when Interface.cfg cannot be
  // read.
  const FirmaReader firma = [](const std::string& key, std::string& value) {
    CfgLines section;
    if (!read_cfg_section(LibraryFile("Interface.cfg"), "Interface", section)) return false;
    value = cfg_section_value(section, key);
    return true;
  };
  fill_parameter_elements(record_, *model_, firma, Report);
  if (!builder_) builder_ = std::make_unique<ViewBuilder>();
  scrollBox_ = builder_->build_view(model_.get(), viewArea_, owner_->last_error());
  if (!scrollBox_) return 1;
  scrollViewport_ = scrollBox_->viewport();
  scrollViewport_->installEventFilter(this);
  scrollBox_->installEventFilter(this);

  if (record_.hasPicture) {
    // Whole frames only; bytes beyond the last full frame are ignored.
    const std::size_t frames = record_.pictureBuffer.size() / kFrameBytes;
    const int type = record_.recordType;
    if (is_frame_sequence(type))
      for (std::size_t f = 0; f < frames; ++f)
        show_frame(record_.pictureBuffer.data() + f * kFrameBytes);
    // A type other than 20997 with at least one frame also puts the first frame into the next
    // picture control, after any frames of a sequence.
    if (type != 20997 && frames > 0) show_frame(record_.pictureBuffer.data());
  }
  if (record_.hasSerialized) {
    fill_next_table();
    if (record_.recordType == 13827 || record_.recordType == 30211) fill_next_table();
  }
  // The graph uses the grid that fill_next_table filled last and the picture control next_image
  // gives after the frames have had theirs.
  if (record_.recordType == 20997)
    draw_statistics_graph(currentGrid_, builder_->next_image(),
                          record_.recordParameters);
  QWidget* root = builder_->root_panel();
  ViewBuilder::fit_width(root);
  root->resize(root->width() + 10, root->height());
  fit_window_width();
  // The scroll box places its widget at its own top, so the root panel lies 25 px down in
  // a page of its own: the note panel covers that strip, not the view's first line.
  scrollBox_->takeWidget();
  scrollPage_ = new QWidget;
  scrollPage_->setObjectName("ScrollPage");
  scrollPage_->setAutoFillBackground(true);
  scrollPage_->setPalette(root->palette());
  root->setParent(scrollPage_);
  root->move(root->x(), root->y() + kNotePanelHeight);
  root->show();
  root->installEventFilter(this);
  scrollBox_->setWidget(scrollPage_);
  panelOperNote_->raise();
  // fit_height runs before and after restack_panels, so the root height matches the panels where
  // they end up.
  ViewBuilder::fit_height(root);
  ViewBuilder::restack_panels(root);
  ViewBuilder::fit_height(root);
  root->resize(root->width(), root->height() + 10);
  // The minimum size keeps the scroll page from squeezing the root panel; scroll bars appear
  // instead.
  root->setMinimumSize(root->size());
  fit_scroll_page();
  // As tall as the view, its frame on the screen all the same: the scroll bars reach the rest.
  resize(width(), panelToolBar_->height() + scrollPage_->height() +
                      scrollBox_->horizontalScrollBar()->sizeHint().height());
  gui::FitOnScreen(this);
  // Signals are blocked so that setting the loaded note does not run EditOperNoteChange, which
  // would show the save button.
  editOperNote_->blockSignals(true);
  editOperNote_->setText(CharLeft(Q(record_.note), noteChars_));
  editOperNote_->blockSignals(false);
  return 0;
}

void TFormView::fit_scroll_page() {
  QWidget* root = root_panel();
  if (!scrollPage_ || !root) return;
  // The page reaches the root panel's bottom right corner, including the 25 px offset below the
  // note panel.
  scrollPage_->resize(root->x() + root->width(), root->y() + root->height());
}

void TFormView::fit_window_width() {
  QWidget* root = root_panel();
  if (!root) return;
  resize(root->width() + 33, height());
  gui::FitOnScreen(this);
}

// frame must point to kFrameBytes bytes. build_record_view passes only whole frames of the picture
// buffer.
void TFormView::show_frame(const std::uint8_t* frame) {
  PictureBox* box = builder_->next_image();
  if (!box) return;
  // The frame is shown where it lies in the picture buffer, which lives as long as the
  // window shows it: a record of many frames takes no second copy of them.
  const QImage bitmap(frame, 640, 480, 640 * 4, QImage::Format_RGB32);
  QRect target(0, 0, 480, 360);
  const int type = record_.recordType;
  // Types 1539 and 8 are drawn at 640 x 480. Types 13827 and 30211 are drawn from y = -160, which
  // moves the image up by 160 pixels; the rest use 480 x 360.
  if (type == 1539 || type == 8) target = QRect(0, 0, 640, 480);
  if (type == 13827 || type == 30211) target = QRect(QPoint(0, -160), QPoint(639, 479));
  box->set_picture(bitmap, box->size().isEmpty() ? QSize(1, 1) : box->size(), target);
}

void TFormView::fill_next_table() {
  // A grid control is taken even when there is no serialized buffer, so each call moves on to the
  // next grid of the form.
  StringGrid* grid = builder_->next_grid();
  if (!grid) return;
  if (!record_.serializedBuffer.empty()) {
    // No table where the next one should be: the control stays as the form made it.
    TableElement table;
    if (!next_serialized_table(record_, table)) return;
    fill_table_grid(grid, table);
    currentGrid_ = grid;
  }
  fit_table_columns(grid);
  grid->viewport()->installEventFilter(this);
  grid->setProperty("klResizeTable", true);
}

// Each column is set to its widest text plus 10, the header included. A column with nothing below
// its header but empty or " " cells is removed by shifting the columns after it left. c is not
// advanced then, so the shifted column is measured next. Example: with A used, B empty and C used,
// B is removed and C is measured at index 1.
void TFormView::fit_table_columns(StringGrid* grid) {
  const QFontMetrics metrics(grid->font());
  const int line = grid->showGrid() ? 1 : 0;
  int width = line;
  int c = 0;
  while (c < grid->columnCount()) {
    int columnWidth = metrics.horizontalAdvance(grid->cell(c, 0)) + 10;
    bool used = false;
    for (int r = 1; r < grid->rowCount(); ++r) {
      const QString text = grid->cell(c, r);
      if (text.isEmpty() || text == " ") continue;
      used = true;
      columnWidth = std::max(columnWidth, metrics.horizontalAdvance(text) + 10);
    }
    if (used) {
      grid->setColumnWidth(c, columnWidth);
      width += columnWidth + line;
      ++c;
      continue;
    }
    for (int k = c; k + 1 < grid->columnCount(); ++k)
      for (int r = 0; r < grid->rowCount(); ++r) grid->set_cell(k, r, grid->cell(k + 1, r));
    grid->setColumnCount(grid->columnCount() - 1);
    // Stops once a single column is left.
    if (grid->columnCount() <= 1) break;
  }
  grid->resize(width, grid->height());
  if (QWidget* parent = grid->parentWidget()) parent->resize(grid->width(), parent->height());
}

// Runs when a mouse button is released over a marked grid, so the grid and its panel take the size
// its rows and columns now have, and the window width follows.
void TFormView::ResizeTable(StringGrid* grid) {
  const int line = grid->showGrid() ? 1 : 0;
  int height = line, width = line;
  for (int r = 0; r < grid->rowCount(); ++r) height += grid->rowHeight(r) + line;
  for (int c = 0; c < grid->columnCount(); ++c) width += grid->columnWidth(c) + line;
  grid->resize(width, height);
  if (QWidget* parent = grid->parentWidget()) parent->resize(width, height);
  if (QWidget* root = root_panel()) {
    ViewBuilder::fit_width(root);
    root->resize(root->width() + 10, root->height());
    fit_window_width();
  }
}

void TFormView::set_window_caption() {
  caption_ = Q(window_caption(record_));
  setWindowTitle(caption_);
}

// QToolBar::addWidget puts the button behind an action, so the action is switched as well as the
// widget.
void TFormView::set_button_visible(QToolButton* button, bool visible) {
  for (QAction* action : mainToolBar_->actions())
    if (mainToolBar_->widgetForAction(action) == button) action->setVisible(visible);
  button->setVisible(visible);
}

// The editable view shows save and hides the note panel. The read-only view hides save until the
// note changes, and shows the note panel except for record type 8.
void TFormView::apply_opening_view() {
  if (!read_only_view()) {
    set_button_visible(btnSave_, true);
    panelOperNote_->hide();
  } else {
    set_button_visible(btnSave_, false);
    panelOperNote_->setVisible(record_.recordType != 8);
  }
}

void TFormView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (scrollBox_) scrollBox_->setFocus();
}

bool TFormView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewArea_ && event->type() == QEvent::Resize) {
    panelOperNote_->setGeometry(0, 0, viewArea_->width(), kNotePanelHeight);
    return false;
  }
  if (watched == root_panel() && event->type() == QEvent::Resize) {
    fit_scroll_page();
    return false;
  }
  // Wheel scrolling is done by hand and the event is consumed. Scrolling down hides the note
  // panel. Scrolling up shows it again only at the very top, in the read-only view, and not for
  // record type 8.
  if (scrollBox_ && (watched == scrollViewport_ || watched == scrollBox_) &&
      event->type() == QEvent::Wheel) {
    QScrollBar* bar = scrollBox_->verticalScrollBar();
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    if (delta < 0) {
      bar->setValue(bar->value() + kWheelStep);
      panelOperNote_->hide();
    } else if (delta > 0) {
      bar->setValue(bar->value() - kWheelStep);
      if (bar->value() == 0 && read_only_view() && record_.recordType != 8)
        panelOperNote_->show();
    }
    return true;
  }
  // Only grid viewports marked by fill_next_table react to the release.
  if (event->type() == QEvent::MouseButtonRelease) {
    if (auto* viewport = qobject_cast<QWidget*>(watched))
      if (auto* grid = qobject_cast<StringGrid*>(viewport->parentWidget()))
        if (grid->property("klResizeTable").toBool()) ResizeTable(grid);
  }
  return QWidget::eventFilter(watched, event);
}

void TFormView::EditOperNoteChange(const QString& text) {
  // Setting the shortened text runs this method again with that text.
  if (CharCount(text) > noteChars_) editOperNote_->setText(CharLeft(text, noteChars_));
  // Save is offered only while the text differs from the stored note.
  set_button_visible(btnSave_, text != Q(record_.note));
}

void TFormView::TBtnSaveAsPDFClick() {
  const std::string file = choose_pdf_file();
  if (file.empty()) return;
  // The index of the checked YRT item is used only when the YRT box is shown.
  int yrt = 0;  // the unit shown; none shown: 0
  for (int i = 0; i < 3 && headerControls_.yrtVisible; ++i)
    if (yrtItems_[i]->isChecked()) yrt = i;
  save_record_document(record_, formFile_, yrt, 0, file, Report);
}

void TFormView::TBtnSaveClick() {
  if (!owner_) return;
  ParameterQueue parameters;
  const std::string noteText = editOperNote_->text().toStdString();
  std::string noteBlock;
  // The editable view answers with its fields. An edit's parameter name is its object name without
  // the first two characters, and a memo's name doubles as its label. The read-only view keeps the
  // earlier edits and sends the note line as block 1.
  if (!read_only_view()) {
    for (LabeledEdit* edit : builder_ ? builder_->editFields() : std::vector<LabeledEdit*>{})
      parameters.emplace_back(edit->objectName().mid(2).toStdString(),
                              edit->editLabel() ? edit->editLabel()->text().toStdString() : "",
                              "", edit->text().toStdString());
    for (MemoField* memo : builder_ ? builder_->memoFields() : std::vector<MemoField*>{})
      parameters.emplace_back(memo->objectName().toStdString(),
                              memo->objectName().toStdString(), "", memo->text().toStdString());
  } else {
    if (record_.hasEditBlock)
      ReadParameterList(std::string_view(reinterpret_cast<const char*>(record_.editBlock.data()),
                                         record_.editBlock.size()),
                        parameters);
    noteBlock = build_note_block(noteText);
  }
  // Both views carry the typed note as the "OPERNOTE" parameter.
  set_note_parameter(parameters, noteText);
  const std::string editBlock = WriteParameterList(parameters);
  TRecordHeader header = record_.header;
  bool delivered = false;
  std::optional<std::string> refused;
  Trelvo* offered = nullptr;
  if (!read_only_view()) {
    delivered = send_reply(*owner_, vaSaveUnderNumber, header, record_.recordBlock.data(),
                           record_.recordBlock.size(), editBlock.data(), editBlock.size(),
                           &refused, &offered);
  } else {
    delivered = send_reply(*owner_, vaRewriteFields, header, noteBlock.data(), noteBlock.size(),
                           editBlock.data(), editBlock.size(), &refused, &offered);
  }
  if (!delivered) return;  // the operator keeps the button; the old note stays
  if (refused) {
    // Not stored: said in a box over this window; the button and the text typed stay for
    // another try. With the record as it is now, the box asks whether to show that instead,
    // with what was typed.
    raise();
    activateWindow();
    if (!offered) {
      gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, windowTitle().toStdString(), *refused);
    } else if (gui::CurrentPrompts().AskYesNo(windowTitle().toStdString(), *refused) && owner_) {
      read_again(offered, noteText);
    } else {
      destroy_trelvo(offered);
    }
    return;
  }
  // The header copy given to send_reply is kept, and the edits just sent become the record's
  // earlier edits.
  record_.header = header;
  record_.editBlock.assign(editBlock.begin(), editBlock.end());
  record_.hasEditBlock = true;
  // In the read-only view the saved note becomes the stored note for both the window and its
  // Trelvo, so further typing is compared against it.
  if (read_only_view()) {
    set_button_visible(btnSave_, false);
    owner_->set_note(noteText);
    record_.note = noteText;
  }
}

void TFormView::TBtnPrintClick() {
  if (QWidget* root = root_panel()) print_view_controls(root, caption_, this);
}

void TFormView::TBtnPrintPreviewClick() {
  if (!scrollBox_) return;
  QWidget* parent = scrollBox_->parentWidget();
  // The preview window is made once and reused.
  if (!printForm_) printForm_ = new FormPrintWindow(this);
  for (int i = 0; builder_ && i < builder_->grid_count(); ++i)
    if (StringGrid* grid = builder_->grid_at(i)) grid->setFrameShape(QFrame::Box);
  printForm_->show_view(scrollBox_);
  // After show_view, the scroll box is put back at full size in its former parent, and the note
  // panel is raised above it again.
  scrollBox_->setParent(parent);
  scrollBox_->setGeometry(0, 0, parent->width(), parent->height());
  scrollBox_->show();
  panelOperNote_->raise();
}

void TFormView::RadioGroupYRTClick(int item) {
  if (item == mode_.yrt) return;
  mode_.yrt = static_cast<std::uint8_t>(item);
  switch_view();
}

void TFormView::CBoxFormViewsSelect(int item) {
  if (item < 0 || item >= static_cast<int>(viewList_.size()) || item == mode_.entry.viewIndex)
    return;
  // mode_.yrt is saved and put back around the entry change, so the chosen YRT item carries over
  // to the new view.
  const std::uint8_t yrt = mode_.yrt;
  mode_.entry = viewList_[static_cast<std::size_t>(item)];
  mode_.yrt = yrt;
  switch_view();
}

void TFormView::ChBoxGraphViewClick(bool checked) {
  // Reopens only when the box differs from what this window was opened with.
  if (checked == ((record_.openFlags & kOpenStatisticsGraph) != 0)) return;
  switch_view();
}

void TFormView::switch_view() {
  // The position is saved so the new window opens where this one stood.
  mode_.left = static_cast<std::int16_t>(x());
  mode_.top = static_cast<std::int16_t>(y());
  reopen_view();
  // owner_ is cleared before close(), so closeEvent does not destroy the Trelvo the new window now
  // uses.
  owner_ = nullptr;
  close();
}

// Keyed by object name, the same key take_typed looks for.
std::map<QString, QString> TFormView::field_texts() const {
  std::map<QString, QString> texts;
  if (!builder_) return texts;
  for (LabeledEdit* edit : builder_->editFields()) texts[edit->objectName()] = edit->text();
  for (MemoField* memo : builder_->memoFields()) texts[memo->objectName()] = memo->text();
  return texts;
}

void TFormView::read_again(Trelvo* offered, const std::string& note) {
  // What the operator typed: the note, and the fields changed since the window was shown.
  std::map<QString, QString> typed = field_texts();
  // Keeps a field if it is new or its text differs from what was first shown.
  std::erase_if(typed, [this](const auto& field) {
    const auto shown = shownFields_.find(field.first);
    return shown != shownFields_.end() && shown->second == field.second;
  });
  mode_.left = static_cast<std::int16_t>(x());
  mode_.top = static_cast<std::int16_t>(y());
  std::uint32_t flags = kOpenReplacesWindow;
  if (record_.recordType == 20997 && chboxViewGraph_->isChecked()) flags |= kOpenStatisticsGraph;
  // The record read before ends with this window: it is not held beside the new one.
  release_record();
  // The old Trelvo goes with this window, and the offered one takes over. With owner_ cleared,
  // close() at the end leaves both alone.
  Trelvo* old = owner_;
  owner_ = nullptr;
  old->clear_view();
  destroy_trelvo(old);
  if (auto* window = static_cast<TFormView*>(
          OpenViewerWindow(offered->data(), offered->size(), mode_, offered, flags))) {
    offered->set_view(window);
    window->take_typed(note, typed);
  } else {
    // When no window opens, the offered Trelvo is destroyed as well.
    destroy_trelvo(offered);
  }
  close();
}

// Only fields whose object names match are filled. Setting the note runs EditOperNoteChange, which
// shows save in the read-only view when the note differs.
void TFormView::take_typed(const std::string& note, const std::map<QString, QString>& fields) {
  for (LabeledEdit* edit : builder_ ? builder_->editFields() : std::vector<LabeledEdit*>{})
    if (const auto typed = fields.find(edit->objectName()); typed != fields.end())
      edit->setText(typed->second);
  for (MemoField* memo : builder_ ? builder_->memoFields() : std::vector<MemoField*>{})
    if (const auto typed = fields.find(memo->objectName()); typed != fields.end())
      memo->set_text(typed->second);
  editOperNote_->setText(Q(note));
  if (!read_only_view()) set_button_visible(btnSave_, true);
}

void TFormView::reopen_view() {
  if (!owner_) return;
  std::uint32_t flags = kOpenReplacesWindow;
  if (record_.recordType == 20997 && chboxViewGraph_->isChecked()) flags |= kOpenStatisticsGraph;
  // The new window shows the same command, which the Trelvo keeps.
  Trelvo* owner = owner_;
  // The new window decodes the record again: this one lets go of its frames first, so that
  // a large record is never held twice.
  release_record();
  ViewerWindow* window = OpenViewerWindow(owner->data(), owner->size(), mode_, owner, flags);
  if (window) {
    owner->set_view(window);
    return;
  }
  // No window holds the command any more.
  owner->clear_view();
  owner_ = nullptr;
  // If opening failed, this window was the last holder of the command, so the Trelvo is destroyed
  // here.
  destroy_trelvo(owner);
}

void TFormView::release_record() {
  // The pictures show the record's frames where they lie.
  for (PictureBox* box : findChildren<PictureBox*>()) box->set_image(QImage());
  // The pictures are cleared first because their images read the picture buffer that this reset
  // frees.
  record_ = RecordData{};
  model_.reset();
  document_.reset();
}

void TFormView::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // closed_ lets the release run once, also when OpenViewerWindow has already marked the window.
  if (closed_) return;
  closed_ = true;
  release_record();
  // A Trelvo still held here is held by no other window, so it ends with this one.
  if (Trelvo* owner = owner_) {
    owner_ = nullptr;
    owner->clear_view();
    destroy_trelvo(owner);
  }
  deleteLater();
}

// The Trelvo closing its own window keeps itself: owner_ is cleared before close() runs
// closeEvent.
void TFormView::close_from_trelvo() {
  owner_ = nullptr;
  close();
}

ViewerWindow* OpenViewerWindow(const std::uint8_t* command, int size, const ViewMode& mode,
                               Trelvo* owner, std::uint32_t openFlags) {
  // Needs a command, a size above 0 and a Trelvo. Without a QApplication there is no window, only
  // the report.
  if (!command || size <= 0 || !owner) return nullptr;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    report_text(kNoViewerWindowText);
    return nullptr;
  }
  auto* window = new TFormView(command, size, mode, owner, openFlags);
  // If the load set an error, the window is deleted with owner_ cleared and closed_ set, so the
  // Trelvo survives the failed open.
  if (owner->last_error().get_last_error() != kErrorNone) {
    report_text(owner->last_error().last_error_text());
    window->owner_ = nullptr;
    window->closed_ = true;
    delete window;
    return nullptr;
  }
  window->apply_opening_view();
  // Opened from a modal window (the import window, the global search), the window comes
  // up in front of it and takes input.
  gui::StandOverModalRun(window);
  window->show();
  window->showNormal();
  window->raise();
  window->activateWindow();
  return window;
}

// Points the program folder and the resources at the library folder and registers OpenViewerWindow
// as the opener. Messages go to a warning box when a QApplication runs, and to stderr otherwise.
void InstallViewerWindow() {
  platform::SetProgramFolderOverride(LibraryFolder());
  KLResources::set_folder(LibraryFolder());
  SetViewerWindowOpener(&OpenViewerWindow);
  platform::SetMessageHandler([](const std::string& text) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
      gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, "", text);
    else
      std::fprintf(stderr, "%s\n", text.c_str());
  });
}

}  // namespace viewer
