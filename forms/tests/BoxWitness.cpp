// A style for the built program started by a test (QT_STYLE_OVERRIDE=klboxwitness, with
// this plug-in's folder on QT_PLUGIN_PATH): it draws as Fusion does and writes what the
// operator would see into the file named by KL_BOX_WITNESS: each box as the line "box"
// followed by its text and a line of its own holding "--", then the line "icon" and the
// number of its icon (1 information, 2 warning, 3 critical, 4 question) and the line
// "buttons" and the texts of its buttons, each followed by "|"; and each window as it shows as
// the line "window" and its object name, for a main window after the line "menus" and the
// titles of its menu bar, each followed by "|". A box is answered with its default button once
// written, as the operator would, unless KL_BOX_WITNESS_KEEP is set: then it stays open
// for whatever the test does to the program meanwhile. When the file named by
// KL_CLOSE_WINDOW appears, the shown main window gets a close from the window system, as a
// click on its close box (or Alt+F4) gives it, and the file is removed; the line
// "close FormMain" is written, or "close blocked" when a modal window blocks the main
// window (the window system's close does not reach it then). A key named in the file
// ("F4") is pressed on the main window first. When KL_ANSWER_QUESTION is set, the
// program's question window ("FormMessage") is answered once it shows, as the operator
// answers it: "close" closes it from the window system (its close box), "Escape" presses
// that key on it, any other value clicks the button of that name; then the line "answered"
// and the value is written.
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QWindow>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStylePlugin>
#include <QTimer>

namespace {

void Witness(const QByteArray& entry) {
  QFile file(qEnvironmentVariable("KL_BOX_WITNESS"));
  if (file.open(QIODevice::Append)) file.write(entry);
}

class WitnessStyle : public QProxyStyle {
 public:
  WitnessStyle() : QProxyStyle("Fusion") {
    qApp->installEventFilter(this);
    if (qEnvironmentVariableIsSet("KL_CLOSE_WINDOW")) {
      auto* watch = new QTimer(qApp);
      QObject::connect(watch, &QTimer::timeout, [] { CloseOnRequest(); });
      watch->start(10);
    }
  }

  static void CloseOnRequest() {
    const QString request = qEnvironmentVariable("KL_CLOSE_WINDOW");
    if (!QFile::exists(request)) return;
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "FormMain" && w->isVisible() && w->windowHandle()) main = w;
    if (!main) return;
    QFile file(request);
    const QByteArray key = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    file.close();
    if (!key.isEmpty()) {
      // The key reaches the active window, and works on the grid's current row.
      auto* grid = main->findChild<QAbstractItemView*>("DBGrid");
      if (!grid || !grid->model() || grid->model()->rowCount() == 0) return;
      if (QApplication::activeWindow() != main) {
        main->activateWindow();
        return;
      }
      Witness("key " + key + "\n");
      const QKeyCombination combination = QKeySequence::fromString(QString::fromLatin1(key))[0];
      QTest::keyClick(main, combination.key(), combination.keyboardModifiers());
    }
    QFile::remove(request);
    QWindow* modal = QGuiApplication::modalWindow();
    if (modal && modal != main->windowHandle()) {
      Witness("close blocked\n");
      return;
    }
    Witness("close FormMain\n");
    // The platform window's close: delivered as the window system delivers a close.
    main->windowHandle()->close();
  }

  static void Answer(QWidget* question) {
    if (!question->isVisible()) return;
    const QString how = qEnvironmentVariable("KL_ANSWER_QUESTION");
    if (how == "close") {
      question->windowHandle()->close();
    } else if (how == "Escape") {
      QTest::keyClick(question, Qt::Key_Escape);
    } else if (auto* button = question->findChild<QPushButton*>(how)) {
      QTest::mouseClick(button, Qt::LeftButton);
    }
    Witness("answered " + how.toUtf8() + "\n");
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
      QByteArray buttons = "buttons ";
      for (QAbstractButton* button : box->buttons()) buttons += button->text().toUtf8() + "|";
      Witness("box\n" + box->text().toUtf8() + "\n--\nicon " +
              QByteArray::number(static_cast<int>(box->icon())) + "\n" + buttons + "\n");
      if (qEnvironmentVariableIsSet("KL_BOX_WITNESS_KEEP")) return false;
      QTimer::singleShot(0, box, [box] {
        if (QAbstractButton* button = box->defaultButton()) button->click();
        else box->reject();
      });
    } else {
      // The menus first: a reader that sees the window sees them.
      if (auto* main = qobject_cast<QMainWindow*>(widget)) {
        QByteArray menus = "menus ";
        for (QAction* menu : main->menuBar()->actions()) menus += menu->text().toUtf8() + "|";
        Witness(menus + "\n");
      }
      Witness("window " + widget->objectName().toUtf8() + "\n");
      if (widget->objectName() == "FormMessage" &&
          qEnvironmentVariableIsSet("KL_ANSWER_QUESTION"))
        QTimer::singleShot(0, widget, [widget] { Answer(widget); });
    }
    return false;
  }
};

}  // namespace

class BoxWitnessPlugin : public QStylePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "BoxWitness.json")
 public:
  QStyle* create(const QString& key) override {
    return key.compare("klboxwitness", Qt::CaseInsensitive) == 0 ? new WitnessStyle : nullptr;
  }
};

#include "BoxWitness.moc"
