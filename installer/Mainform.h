#pragma once
// The install wizard of SetLodex: one window, four steps - welcome, the notice about a
// database of an earlier installation, its backup copy, and the installation (copy of the
// payload, merge of the setup configuration, schema upgrade, forms and templates files).
#include <QWidget>
#include <string>
#include <vector>

#include "config/CfgFile.h"
#include "config/TemplatesConfig.h"
#include "installer/InstallFiles.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace installer {

class TFormMain : public QWidget {
  Q_OBJECT
 public:
  // sourceFolder: the folder that holds the payload ("KorvanLodex", "Db") and
  // "SetLodex.cfg" - the installer's own folder.
  TFormMain(InstallPlace place, std::string sourceFolder, QWidget* parent = nullptr);
  ~TFormMain() override;

  void ButtonNextClick();
  void ButtonBackClick();
  void ButtonExitClick();
  void ShowInstallStep(int step);

  int CurrentStep() const { return step_; }
  const std::string& InstallFolder() const { return place_.installFolder; }
  const std::string& BackupFileName() const { return backupName_; }
  const CopyProgress& Progress() const { return progress_; }

  // The controls, named as the window's objects.
  QFrame* PanelMain;
  QFrame* PanelImage;
  QLabel* ImageKorvan;
  QPlainTextEdit* Memo;
  QFrame* PanelBackUp;
  QCheckBox* CheckBoxBackUp;
  QFrame* PanelText;
  QPlainTextEdit* MemoText;
  QFrame* PanelPath;
  QProgressBar* CGauge;
  QFrame* PanelButtons;
  QPushButton* ButtonBack;
  QPushButton* ButtonNext;
  QPushButton* ButtonExit;

 protected:
  // Return and Enter press the button that has the focus.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum Direction { Forward, Backward };
  void PassOver();
  // A "Database.cfg" of the installation that cannot be read names no database, and its
  // defaults name one the workstation does not use: the wizard ends with the file's name
  // and why, as KorvanLodex refuses it at its start, before any database is looked at,
  // backed up or upgraded. True when it did.
  bool SettingsRefused();
  void ShowWelcome();
  void ShowOldDatabase();
  void RunBackup();
  void RunInstall();
  // Ends a step that stopped: the failure lines with the reason, only "Выход" enabled.
  void EndWithError(const std::string& reason, const std::vector<std::string>& details);
  // Writes the files of the forms and templates into a program folder; false with *error.
  bool WriteViewerFiles(const std::string& folder, std::string* error);
  void ShowProgress();
  void SetMemo(QPlainTextEdit* memo, const std::vector<std::string>& lines);
  void AddMemo(const std::vector<std::string>& lines);

  static constexpr int kLastStep = 3;
  int step_ = 0;
  Direction direction_ = Forward;
  InstallPlace place_;
  std::string sourceFolder_;
  std::string backupName_;
  bool oldDatabase_ = false;
  CopyProgress progress_;
  std::vector<std::string> memoLines_;  // what Memo shows
};

}  // namespace installer
