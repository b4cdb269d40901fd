/*
 * The installer's wizard window: the constructor builds the form, and the Next and Back buttons
 * move a step counter from 0 to 3 whose page ShowInstallStep shows. A page that does not apply
 * passes itself over in the direction of the last button press. The install page holds the main
 * program's lock, copies the payload through CopyProgramFiles, and has a callback finish the new
 * tree before it takes the install folder's place; registration follows. Memo's text is kept in
 * memoLines_ by SetMemo and AddMemo, and progress_ drives the gauge through its changed callback.
 * Every failure ends in EndWithError, which leaves only the exit button working.
 */
#include "installer/Mainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "config/FormsConfig.h"
#include "gui/Prompts.h"
#include "gui/Widgets.h"
#include "installer/SetupConfig.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "records/Backup.h"
#include "records/Database.h"
#include "records/InstallTemplates.h"

namespace installer {
namespace {

using gui::Named;

// The gauge's range, so that a 64-bit byte share fits an int: 3 GB copied of 12 GB shows 2500.
constexpr int kGaugeSteps = 10000;

const char kCopyFailed[] = "Не удалось скопировать необходимые файлы.";
const char kMergeFailed[] = "Не удалось прописать новое ПО в системе";
const char kGoOn[] = "Для продолжения установки нажмите \"Далее\".";
const char kLeave[] = "Для выхода без установки нажмите \"Выход\".";

// Converts exactly s.size() bytes of UTF-8, so the string's own length is used, not a terminating
// nul.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Puts '\n' between lines, with none after the last: {"a", "b"} gives "a\nb", and an empty vector
// gives "".
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

// The hourglass for the time of a step's work.
class WaitCursor {
 public:
  // The cursor is restored when the object goes out of scope, including on an early return or an
  // exception.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Keeps every message shown while it lives, for the step's own report; each is shown as
// it would be without it (a failure's as an error).
class MessageLog {
 public:
  // Each handler records the text, then passes it on to the handler it replaced, or to stderr when
  // there was none. The error handler falls back to the plain handler before stderr.
  MessageLog() {
    previous_ = platform::SetMessageHandler([this](const std::string& text) {
      texts.push_back(text);
      if (previous_)
        previous_(text);
      else
        std::fprintf(stderr, "%s\n", text.c_str());
    });
    previousError_ = platform::SetErrorMessageHandler([this](const std::string& text) {
      texts.push_back(text);
      if (previousError_)
        previousError_(text);
      else if (previous_)
        previous_(text);
      else
        std::fprintf(stderr, "%s\n", text.c_str());
    });
  }
  // Puts both earlier handlers back, so messages are recorded only while the object is in scope.
  ~MessageLog() {
    platform::SetMessageHandler(previous_);
    platform::SetErrorMessageHandler(previousError_);
  }
  // Plain and error messages, in the order they arrived.
  std::vector<std::string> texts;

 private:
  platform::MessageHandler previous_, previousError_;
};

// Painted at run time; its 343x66 size matches the fixed size of ImageKorvan.
QPixmap Logo() {
  QPixmap pixmap(343, 66);
  QPainter p(&pixmap);
  QLinearGradient fill(0, 0, 343, 66);
  fill.setColorAt(0, QColor(0, 0, 128));
  fill.setColorAt(1, QColor(40, 90, 170));
  p.fillRect(pixmap.rect(), fill);
  p.setPen(Qt::white);
  QFont font("Arial");
  font.setPixelSize(30);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(16, 4, 327, 42), Qt::AlignLeft | Qt::AlignVCenter, "KorvanLodex");
  font.setPixelSize(12);
  font.setBold(false);
  p.setFont(font);
  p.drawText(QRect(18, 42, 320, 20), Qt::AlignLeft | Qt::AlignVCenter,
             "Установка программы");
  return pixmap;
}

// A fixed height keeps the panel out of the extra room, which the main layout gives to Memo
// (stretch 1).
QFrame* BottomPanel(QWidget* parent, const char* name, int height) {
  QFrame* panel = Named(new gui::Panel(parent), name);
  panel->setFixedHeight(height);
  return panel;
}

// Read-only and never focused, so Return always reaches a button. Its base colour is the parent's
// window colour, so it reads as text on the form. A pixelSize of 0 keeps the inherited font size.
QPlainTextEdit* MemoControl(QWidget* parent, const char* name, int pixelSize) {
  auto* memo = Named(new QPlainTextEdit(parent), name);
  memo->setReadOnly(true);
  memo->setFrameShape(QFrame::NoFrame);
  memo->setFocusPolicy(Qt::NoFocus);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QFont font = memo->font();
  font.setFamily("Arial");
  font.setBold(true);
  if (pixelSize > 0) font.setPixelSize(pixelSize);
  memo->setFont(font);
  QPalette palette = memo->palette();
  palette.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
  memo->setPalette(palette);
  return memo;
}

}  // namespace

// oldDatabase_ is read only here, after the welcome page is shown; the welcome page does not use
// it.
TFormMain::TFormMain(InstallPlace place, std::string sourceFolder, QWidget* parent)
    : QWidget(parent), place_(std::move(place)), sourceFolder_(std::move(sourceFolder)) {
  setObjectName("FormMain");
  setWindowTitle("Установка ПО KorvanLodex");
  QFont font("Arial");
  setFont(font);
  setFixedSize(428, 342);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  PanelMain = Named(new gui::Panel(this), "PanelMain");
  outer->addWidget(PanelMain);
  auto* main = new QVBoxLayout(PanelMain);
  main->setContentsMargins(15, 15, 15, 15);
  main->setSpacing(0);

  PanelImage = Named(new gui::Panel(PanelMain), "PanelImage");
  PanelImage->setFixedHeight(79);
  auto* imageLayout = new QHBoxLayout(PanelImage);
  ImageKorvan = Named(new QLabel(PanelImage), "ImageKorvan");
  ImageKorvan->setPixmap(Logo());
  ImageKorvan->setFixedSize(343, 66);
  imageLayout->addWidget(ImageKorvan, 0, Qt::AlignCenter);
  main->addWidget(PanelImage);

  Memo = MemoControl(PanelMain, "Memo", 13);
  main->addWidget(Memo, 1);

  PanelBackUp = BottomPanel(PanelMain, "PanelBackUp", 36);
  CheckBoxBackUp = Named(new QCheckBox("Произвести резервное копирование базы данных",
                                       PanelBackUp),
                         "CheckBoxBackUp");
  // Ticked by default: the backup runs unless the operator clears the box.
  CheckBoxBackUp->setChecked(true);
  auto* backUpLayout = new QHBoxLayout(PanelBackUp);
  backUpLayout->addWidget(CheckBoxBackUp);
  main->addWidget(PanelBackUp);

  PanelText = BottomPanel(PanelMain, "PanelText", 58);
  MemoText = MemoControl(PanelText, "MemoText", 0);
  auto* textLayout = new QHBoxLayout(PanelText);
  textLayout->setContentsMargins(2, 2, 2, 2);
  textLayout->addWidget(MemoText);
  main->addWidget(PanelText);

  PanelPath = BottomPanel(PanelMain, "PanelPath", 25);
  CGauge = Named(new QProgressBar(PanelPath), "CGauge");
  CGauge->setRange(0, kGaugeSteps);
  CGauge->setValue(0);
  CGauge->setTextVisible(false);
  QPalette gaugePalette = CGauge->palette();
  gaugePalette.setColor(QPalette::Highlight, QColor(0, 0, 128));
  CGauge->setPalette(gaugePalette);
  auto* pathLayout = new QHBoxLayout(PanelPath);
  pathLayout->setContentsMargins(2, 2, 2, 2);
  pathLayout->addWidget(CGauge);
  // Hidden until the backup or install step shows it.
  CGauge->hide();
  main->addWidget(PanelPath);

  PanelButtons = BottomPanel(PanelMain, "PanelButtons", 40);
  PanelButtons->setFrameShape(QFrame::NoFrame);
  auto* line = new QFrame(PanelButtons);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  auto* buttonsColumn = new QVBoxLayout(PanelButtons);
  buttonsColumn->setContentsMargins(0, 0, 0, 0);
  buttonsColumn->addWidget(line);
  auto* buttons = new QHBoxLayout();
  buttonsColumn->addLayout(buttons);
  buttons->addStretch(1);
  const auto button = [&](const char* name, const char* caption) {
    QPushButton* b = Named(new QPushButton(caption, PanelButtons), name);
    b->setFixedSize(85, 27);
    buttons->addWidget(b);
    return b;
  };
  ButtonBack = button("ButtonBack", "Назад");
  ButtonNext = button("ButtonNext", "Далее");
  ButtonExit = button("ButtonExit", "Выход");
  main->addWidget(PanelButtons);

  connect(ButtonNext, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
  connect(ButtonBack, &QPushButton::clicked, this, [this] { ButtonBackClick(); });
  connect(ButtonExit, &QPushButton::clicked, this, [this] { ButtonExitClick(); });

  // Centred on the primary screen; the window stays where it is when there is none.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  ButtonBack->setEnabled(false);
  ShowInstallStep(0);
  ButtonNext->setFocus();
  oldDatabase_ = OldDatabaseExists(place_.installFolder);
}

TFormMain::~TFormMain() = default;

// The step never goes past kLastStep, and Next is disabled on reaching it. The direction is
// recorded so that a page that passes itself over keeps going the same way.
void TFormMain::ButtonNextClick() {
  if (step_ < kLastStep) {
    ++step_;
    ButtonBack->setEnabled(true);
    if (step_ == kLastStep) ButtonNext->setEnabled(false);
  }
  direction_ = Forward;
  ShowInstallStep(step_);
}

void TFormMain::ButtonBackClick() {
  if (step_ > 0) {
    --step_;
    ButtonNext->setEnabled(true);
    if (step_ == 0) ButtonBack->setEnabled(false);
  }
  direction_ = Backward;
  ShowInstallStep(step_);
}

void TFormMain::ButtonExitClick() { close(); }

// Only an enabled, visible push button with the focus is clicked; every other key, or Return
// elsewhere, gets the default handling.
void TFormMain::keyPressEvent(QKeyEvent* event) {
  auto* button = qobject_cast<QPushButton*>(focusWidget());
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && button &&
      button->isEnabled() && button->isVisible()) {
    button->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

// With no earlier database, Next on the welcome page goes to step 1, which passes on to step 2,
// which passes on to step 3, so installation starts at once. Back from step 2 lands on step 1,
// which passes back to step 0.
void TFormMain::PassOver() {
  if (direction_ == Forward)
    ButtonNextClick();
  else
    ButtonBackClick();
}

// An exception from any page ends the wizard with its message instead of leaving the window half
// updated.
void TFormMain::ShowInstallStep(int step) {
  try {
    switch (step) {
      case 0: ShowWelcome(); break;
      case 1: ShowOldDatabase(); break;
      case 2: RunBackup(); break;
      case 3: RunInstall(); break;
      default: break;
    }
  } catch (const std::exception& e) {
    EndWithError(e.what(), {});
  } catch (...) {
    EndWithError("неизвестная ошибка", {});
  }
}

void TFormMain::ShowWelcome() {
  SetMemo(Memo, {"", "Сейчас будет произведена установка и настройка программы KorvanLodex.", ""});
  SetMemo(MemoText, {"Для начала установки нажмите \"Далее\"."});
  PanelText->show();
  CGauge->hide();
  PanelBackUp->hide();
  PanelPath->hide();
  ButtonNext->setFocus();
}

// The first line is the reason and the rest are its details. The backup panel is hidden so the
// operator cannot start a backup from the failure page.
bool TFormMain::SettingsRefused() {
  const std::vector<std::string> refused = DatabaseSettingsRefusal(place_.installFolder);
  if (refused.empty()) return false;
  PanelBackUp->hide();
  EndWithError(refused[0], {refused.begin() + 1, refused.end()});
  return true;
}

void TFormMain::ShowOldDatabase() {
  SetMemo(Memo, {});
  CGauge->hide();
  if (SettingsRefused()) return;
  // Memo was cleared above, so a page passed over leaves no old text behind.
  if (!oldDatabase_) return PassOver();
  // A database on a server is not this computer's to copy: the page says who backs it up
  // and offers no copy, and the backup step passes itself over.
  const std::string database = InstalledDatabase(place_.installFolder);
  const bool server = records::IsServerDatabasePath(database);
  SetMemo(Memo, {"Обнаружена база данных установленная ранее.",
                 "Рекомендуется перед установкой программы провести",
                 "резервное копирование текущей базы данных.", "",
                 server ? "Резервную копию базы данных на сервере делает администратор сервера:"
                        : "Укажите надо или нет создавать резервную копию базы."});
  if (server) AddMemo({"\"" + database + "\""});
  SetMemo(MemoText, {kGoOn, kLeave});
  // No backup choice is offered for a server database.
  PanelBackUp->setVisible(!server);
  PanelText->show();
  PanelPath->hide();
  ButtonNext->setFocus();
}

void TFormMain::RunBackup() {
  if (SettingsRefused()) return;
  // The database path is read again from "Database.cfg", so a server database is skipped even with
  // the box ticked.
  if (!oldDatabase_ || !CheckBoxBackUp->isChecked() ||
      records::IsServerDatabasePath(InstalledDatabase(place_.installFolder)))
    return PassOver();
  {
    // The block ends the wait cursor before the focus is set.
    WaitCursor wait;
    PanelBackUp->hide();
    PanelPath->show();
    CGauge->show();
    PanelText->show();
    SetMemo(MemoText, {""});
    ButtonExit->setText("Стоп");
    ButtonNext->hide();
    ButtonBack->hide();
    // The backup runs on the GUI thread without returning to the event loop, so the new layout is
    // painted now, before the backup starts.
    repaint();

    std::string error;
    // Each pass through this step makes a new copy, and the name shown is that pass's name, even
    // when the copy fails.
    backupName_.clear();
    const bool ok =
        BackupDatabaseFile(place_.installFolder, QDate::currentDate(), &backupName_, &error);
    // Filled to the end whatever the outcome.
    CGauge->setValue(kGaugeSteps);
    if (ok) {
      SetMemo(Memo, {"Резервное копирование базы данных", "успешно завершено !!!", "",
                     "При желании старую базу можно восстановить из файла -",
                     "\"" + backupName_ + "\""});
    } else {
      SetMemo(Memo, {"Резервное копирование базы данных",
                     "завершено с сообщением об ошибке времени ожидания ???", "", error});
      // Shown as a box as well as in Memo, so the operator has to acknowledge it.
      gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, "Установка ПО KorvanLodex", error);
    }
    PanelPath->hide();
    SetMemo(MemoText, {kGoOn, kLeave});
    ButtonExit->setText("&Выход");
    ButtonNext->show();
    ButtonBack->show();
  }
  ButtonNext->setFocus();
}

void TFormMain::RunInstall() {
  if (SettingsRefused()) return;
  WaitCursor wait;
  SetMemo(Memo, {"Установка программы KorvanLodex и ее компонентов.", "", "Копирование файлов."});
  SetMemo(MemoText, {""});  // no button leads on while the files are copied
  PanelBackUp->hide();
  PanelText->show();
  PanelPath->show();
  CGauge->show();
  // The buttons stay disabled from here on: EndWithError and the success branch re-enable only
  // Exit.
  ButtonNext->setEnabled(false);
  ButtonBack->setEnabled(false);
  ButtonExit->setEnabled(false);
  Memo->repaint();

  // KorvanLodex holds its database while it runs: nothing is touched until it is closed,
  // and it cannot start until the installation has ended.
  std::string reason;
  // The lock is held until this method returns, so it covers the copy and the registration.
  const auto lock = LockMainProgram(place_.installFolder, "установку", &reason);
  if (!lock) return EndWithError(reason, {});

  // Collects what CopyProgramFiles and the merge report, for the failure page's details.
  MessageLog messages;
  std::string detail;
  std::vector<std::string> notes;
  // Starts a fresh count, so a gauge from an earlier run does not carry over.
  progress_ = CopyProgress();
  progress_.changed = [this] { ShowProgress(); };
  // The settings, the database and the viewer files are made ready in the new tree, so
  // that a failure of any of them leaves the old installation as it was.
  const auto complete = [&](const std::string& tree) {
    AddMemo({"Идет регистрация в системе."});
    if (MergeSetupConfig(platform::JoinPath(sourceFolder_, "SetLodex.cfg"), tree, &detail, {},
                         place_.installFolder) &&
        WriteViewerFiles(tree, &detail))
      return true;
    reason = kMergeFailed;
    return false;
  };
  // notes collects what CopyProgramFiles found left beside the install folder by a stopped
  // installation.
  bool ok = CopyProgramFiles(sourceFolder_, place_.installFolder, &progress_, complete, &notes);
  if (!ok && reason.empty()) reason = kCopyFailed;
  if (ok) {
    // Registration happens only after the new tree is in place; its lines join the notes.
    const std::vector<std::string> registered = RegisterProgram(place_);
    notes.insert(notes.end(), registered.begin(), registered.end());
  }
  // Dropped so the callback, which captures this, fires no more.
  progress_.changed = nullptr;
  SetMemo(MemoText, {"Для выхода нажмите \"Выход\"."});
  SetMemo(Memo, {});
  if (ok) {
    // The notes on the device rules take the room of the gauge and of the lines above.
    PanelPath->hide();
    // With no notes, three blank lines push the closing line down into the gauge's room; with
    // notes, one line above leaves room for them.
    if (notes.empty())
      AddMemo({"", "", "", "Установка завершена."});
    else
      AddMemo({"", "Установка завершена.", ""});
    AddMemo(notes);
    ButtonExit->setText("Выход");
    ButtonExit->setEnabled(true);
    ButtonExit->setFocus();
  } else {
    // Details are listed as notes, then logged messages, then detail, unless detail was already
    // the last logged message.
    std::vector<std::string> details = notes;
    details.insert(details.end(), messages.texts.begin(), messages.texts.end());
    if (!detail.empty() && (details.empty() || details.back() != detail))
      details.push_back(detail);
    EndWithError(reason, details);
  }
}

// Writes "Forms.cfg" with the folder's "Tables.cfg", then reads "Templ.cfg", adds the standard
// templates to it and saves it. The first failure stops the work.
bool TFormMain::WriteViewerFiles(const std::string& folder, std::string* error) {
  if (!WriteFormsConfig(platform::JoinPath(folder, "Forms.cfg"),
                        platform::JoinPath(folder, "Tables.cfg"), error))
    return false;
  const std::string templ = platform::JoinPath(folder, "Templ.cfg");
  TTemplateList templates;
  const platform::ReadStatus read = LoadTemplatesConfig(templ, templates);
  if (!read) {
    *error = CannotReadLine(templ) + ": " + read.text;
    return false;
  }
  records::EnsureStandardTemplates(templates);
  // The write's reason names the file.
  return records::SaveTemplatesConfig(templ, templates, error);
}

// Next and Back are shown again, since the backup step may have hidden them, but they stay
// disabled.
void TFormMain::EndWithError(const std::string& reason, const std::vector<std::string>& details) {
  SetMemo(MemoText, {"Для выхода нажмите \"Выход\"."});
  SetMemo(Memo, {"ОШИБКА !!!", "", reason});
  // The messages of the work an empty line below the reason, which they explain.
  if (!details.empty()) AddMemo({""});
  AddMemo(details);
  AddMemo({"Установка прекращена.", "За помощью обратитесь в фирму-разработчик."});
  PanelPath->hide();
  ButtonNext->show();
  ButtonBack->show();
  ButtonNext->setEnabled(false);
  ButtonBack->setEnabled(false);
  ButtonExit->setText("Выход");
  ButtonExit->setEnabled(true);
  ButtonExit->setFocus();
}

// A maximum of 0 shows 0, and a position past the maximum is held at full: 750 of 1000 gives 7500.
// repaint draws at once because the copy does not return to the event loop.
void TFormMain::ShowProgress() {
  const double share = progress_.maximum == 0
                           ? 0.0
                           : static_cast<double>(progress_.position) /
                                 static_cast<double>(progress_.maximum);
  CGauge->setValue(static_cast<int>(std::min(1.0, share) * kGaugeSteps));
  CGauge->repaint();
}

// Memo alone is backed by memoLines_, so AddMemo can append to it later; MemoText is given its
// text directly.
void TFormMain::SetMemo(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
  if (memo == Memo) memoLines_.clear();
  memo->clear();
  if (memo == Memo)
    AddMemo(lines);
  else
    memo->setPlainText(Q(Join(lines)));
}

// Rebuilds Memo's whole text from the kept lines each time. It is meant only for Memo.
void TFormMain::AddMemo(const std::vector<std::string>& lines) {
  memoLines_.insert(memoLines_.end(), lines.begin(), lines.end());
  Memo->setPlainText(Q(Join(memoLines_)));
}

}  // namespace installer
