/*
 * Builds the main window's side of the viewer link: MainViewerLink fills one set of hooks with
 * lambdas over the window, then creates the command sender and builds the answer savers, the
 * import session and the device record files over it and those hooks. Each run over files gets a
 * new FileRunProgress from a factory, tied to the window's ImportGoOn flag. AddViewerServices
 * exposes the link to the window's services through a holder that may still be empty when they are
 * called.
 */
#include "forms/ViewerWiring.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "forms/FormMain.h"
#include "forms/FormMessage.h"
#include "forms/FormViborGlobal.h"
#include "forms/GridModel.h"
#include "gui/FormProgress.h"
#include "gui/Translate.h"
#include "gui/Widgets.h"

namespace forms {
namespace {

// A fresh progress window for one run over files.
class FileRunProgress : public imports::ImportProgress {
 public:
  // A run started in a modal window (the import window) shows its progress over it, where
  // Cancel takes clicks.
  FileRunProgress(TFormMain& main, bool& goOn, QWidget* owner)
      : main_(main), window_(goOn, gui::OwnerDuringModalRun(owner)) {
    gui::TranslateForm(&window_);
    // Construction and destruction bracket the run: GridRunStarted here and GridRunEnded in the
    // destructor, so the grid's run ends whenever the progress object goes.
    main_.GridRunStarted();
  }
  ~FileRunProgress() override { main_.GridRunEnded(); }

  void Start(const std::string& caption, const std::string& head, int count) override {
    window_.setWindowTitle(QString::fromStdString(caption));
    window_.LabelHead->setText(QString::fromStdString(head));
    window_.LabelByte->hide();
    window_.LabelText->hide();
    window_.CGauge->show();
    window_.PanelButtons->show();
    window_.LabelFrom->show();
    // A count of zero or less gives the range 0 to 1, so count 0 shows an empty bar.
    window_.CGauge->setRange(0, count > 0 ? count : 1);
    window_.CGauge->setValue(0);
    window_.LabelNum->setText("0");
    window_.LabelNum->show();
    window_.show();
    window_.repaint();
  }
  void StartCounted(const std::string& caption, const std::string& head,
                    const std::string& counter, int count) override {
    // Reuses Start, then swaps the file line for the counter label: counter "Records" shows
    // "Records -", and the window is resized to fit the texts.
    Start(caption, head, count);
    window_.LabelFrom->hide();
    window_.LabelText->setText(QString::fromStdString(counter + " -"));
    window_.LabelText->show();
    window_.FitToTexts();
  }
  void StartUpload(const std::string& caption, const std::string& head,
                   std::uint64_t bytes) override {
    // An upload counts as one item: the gauge is hidden and the number label shows the byte count
    // instead.
    Start(caption, head, 1);
    window_.CGauge->hide();
    window_.LabelNum->setText(QString::number(bytes));
    window_.repaint();
  }
  void ShowFile(const std::string& path) override {
    window_.LabelFrom->setText(QString::fromStdString(path));
  }
  void ItemDone() override {
    // The count of files handled, the one done now included.
    window_.LabelNum->setText(QString::number(window_.CGauge->value() + 1));
    window_.ItemDone();
  }
  // Unlike ItemDone, the number label keeps its value; only the window is told, with
  // ItemDone(false).
  void ItemKept() override { window_.ItemDone(false); }
  void Waiting(const std::string& text) override {
    window_.ShowWaiting(QString::fromStdString(text));
  }

 private:
  TFormMain& main_;  // its grid shows the records of the run
  gui::TFormProgress window_;
};

}  // namespace

imports::ImportProgressFactory RunProgressFactory(TFormMain& window, QWidget* owner) {
  // The flag is looked up once, so every progress window the factory makes works on this same
  // ImportGoOn.
  bool& goOn = window.ImportState.ImportGoOn;
  // The window and flag are captured by reference: the window must outlive the factory.
  return [&window, &goOn, owner]() -> std::unique_ptr<imports::ImportProgress> {
    return std::make_unique<FileRunProgress>(window, goOn, owner);
  };
}

// The duplicate question goes to the main window's message window.
class MainViewerLink::Question : public records::DuplicateQuestion {
 public:
  explicit Question(TFormMain& window) : window_(window) {}
  int AskDuplicateAction(const std::string& title, const std::string& text,
                         bool showToAll) override {
    // The message window's answer is returned unchanged as the duplicate action.
    return window_.FormMessage->Ask(title, text, showToAll);
  }

 private:
  TFormMain& window_;
};

MainViewerLink::MainViewerLink(TFormMain& window, records::ViewerEntry entry)
    : question_(std::make_unique<Question>(window)) {
  records::ViewerLinkHooks hooks;
  hooks.LogTestLine = [&window](const std::string& line) { window.LogTestLine(line); };
  hooks.SetStatusText = [&window](int panel, const std::string& text) {
    window.SetLinkStatusText(panel, QString::fromStdString(text));
  };
  hooks.ClearStatusText = [&window](int panel, const std::string& text) {
    // Only panel 0 is cleared; the call does nothing for other panels.
    if (panel == 0) window.ClearStatusOf({QString::fromStdString(text)});
  };
  hooks.ReloadRecordGrid = [&window] { window.RefreshRecordGrid(); };
  hooks.RecordStored = [&window](const std::string& table, long long number) {
    window.NoteStoredRecord(table, number);
  };
  hooks.CommitRetaining = [&window] { window.Database().CommitRetaining(); };
  hooks.CloseMainWindow = [&window] { window.close(); };
  hooks.BringToFront = [&window] { window.BringToFront(); };
  hooks.UpdateGlobalOperNote = [&window](const std::string& table, int number,
                                         const std::string& note) {
    // The global view may not exist, so this hook and the raise hook below check it first.
    if (window.FormViborGlobal) window.FormViborGlobal->UpdateGlobalOperNote(table, number, note);
  };
  hooks.RaiseGlobalView = [&window] {
    if (window.FormViborGlobal) window.FormViborGlobal->raise();
  };
  hooks.SelectedTemplate = [&window] { return window.ComboBoxShablon->currentIndex(); };
  // Each busy call pushes an override cursor and each non-busy call pops one, so calls must come
  // in pairs.
  hooks.SetBusyCursor = [](bool busy) {
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  hooks.RunGoing = [&window] { return window.RunGoing(); };
  hooks.Closing = [&window] { return window.ClosingBegun(); };
  hooks.WindowAnswerEnded = [&window] {
    // The run status is kept while a run still goes.
    if (!window.RunGoing()) window.ClearRunStatus();
  };
  hooks.WaitingForWorkstation = [&window](const std::string& text) { window.TellWaiting(text); };
  // The hooks keep a raw pointer to question_, which is declared first and so is destroyed after
  // every part that holds the hooks.
  hooks.Question = question_.get();
  MainDatabase& database = window.Database();
  // entry is moved into the command sender.
  commands_ = std::make_unique<records::ViewerCommands>(std::move(entry), window.UiState, hooks);
  // The savers, the session and the device files are all built over *commands_, so each must go
  // before it.
  savers_ = std::make_unique<records::AnswerSavers>(
      *commands_, database.Connection(), database.Catalog(), window.Grid().State, window.UiState,
      window.ImportState.Answers, hooks);
  // Session and device files each get their own factory, with the main window as the progress
  // owner.
  session_ = std::make_unique<imports::ImportSession>(*commands_, database.Connection(),
                                                      window.ImportState, hooks,
                                                      RunProgressFactory(window, &window));
  deviceFiles_ = std::make_unique<imports::DeviceRecordFiles>(
      *commands_, window.ImportState, window.Device, hooks, RunProgressFactory(window, &window));
}

MainViewerLink::~MainViewerLink() {
  // The savers leave the command sender before it goes.
  deviceFiles_.reset();
  session_.reset();
  savers_.reset();
  commands_.reset();
}

void AddViewerServices(MainServices& services, std::unique_ptr<MainViewerLink>& holder,
                       const ViewerLibrary& library) {
  // Each service checks holder when it is called, so a call made before the link is set gives
  // false or does nothing.
  services.ImportRecordFile = [&holder](const std::string& path, bool showMessages) {
    return holder && holder->Session().ImportRecordFile(path, showMessages);
  };
  services.ImportSaveList = [&holder] {
    if (holder) holder->Session().ImportSaveList();
  };
  services.ImportFileList = [&holder](std::vector<std::string>& paths) {
    if (holder) holder->Session().ImportFileList(paths);
  };
  services.ViewRecordFile = [&holder](const std::string& path) {
    return holder && holder->Session().ViewRecordFile(path);
  };
  // Null while no link exists.
  services.DeviceFiles = [&holder]() -> imports::DeviceRecordFiles* {
    return holder ? &holder->DeviceFiles() : nullptr;
  };
  services.SendStoredRecord = [&holder](const QSqlRecord& row, bool useTemplate,
                                        std::uint8_t code) {
    if (holder) holder->Savers().SendStoredRecord(row, useTemplate, code);
  };
  services.SendTableRecord = [&holder](const std::string& table, const QSqlRecord& row,
                                       std::uint8_t code) {
    // A table record is always sent with the template flag false.
    return holder && holder->Savers().SendTableRecord(table, row, false, code);
  };
  services.SendBareCommand = [&holder](std::uint8_t code) {
    if (holder) holder->Commands().SendBareCommand(code);
  };
  // Without a reload function from the library, ReloadViewerTexts keeps whatever it held.
  if (library.ReloadResource) services.ReloadViewerTexts = library.ReloadResource;
}

}  // namespace forms
