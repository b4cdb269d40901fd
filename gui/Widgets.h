#pragma once
// Small widgets that stand for controls of the original forms which Qt has no exact
// counterpart for. Each is its own class, so the translation walk can tell them apart.
#include <QFrame>
#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QEvent;
class QObject;
class QVBoxLayout;

namespace gui {

// A control given its name (the key of its caption in the dictionary).
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// A panel: a frame whose caption, when it has one, is drawn in its middle.
class Panel : public QFrame {
  Q_OBJECT
 public:
  explicit Panel(QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};

// A bar that holds tool bars and panels side by side.
class CoolBar : public QFrame {
  Q_OBJECT
 public:
  explicit CoolBar(QWidget* parent = nullptr);
};

// One page of a page control.
class TabSheet : public QWidget {
  Q_OBJECT
 public:
  explicit TabSheet(QWidget* parent = nullptr) : QWidget(parent) {}
};

// A group of radio buttons with a caption: one item is chosen at a time.
class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  explicit RadioGroup(QWidget* parent = nullptr);
  // Replaces the items; none is chosen afterwards.
  void SetItems(const QStringList& items);
  int Count() const;
  QString Item(int index) const;
  // The chosen item; -1 for none.
  int ItemIndex() const;
  // Chooses an item (-1: none) without reporting a click.
  void SetItemIndex(int index);

 signals:
  // The operator chose an item.
  void Clicked(int index);

 private:
  QButtonGroup* buttons_;
  QVBoxLayout* layout_;
};

// While a modal window runs it alone takes input, and the operator works in it: a window
// opened then must stand over it. The modal window running, or owner when none runs.
QWidget* OwnerDuringModalRun(QWidget* owner);

// Lets a window of its own (no owner) take input when it opens during a modal run: it
// stands over the modal window. Nothing happens when no modal window runs.
void StandOverModalRun(QWidget* window);

// A command waits, a bounded time in slices: between two slices the window is painted at
// once, then the application processes what is pending, in which every window is painted
// where it needs it, what a window closed a moment ago covered included. takeInput: the
// operator's keys and clicks are taken too (a run's Cancel); otherwise they wait for the
// end of the command.
void PaintWhileWaiting(QWidget& window, bool takeInput);

// These two place a window not shown yet by the frame the window manager will give it,
// and tell the window manager that the frame goes there.

// Puts a window's frame over the middle of its owner's frame (its parent, when shown),
// else of the screen.
void CentreOverOwner(QWidget* window);

// Puts a window's frame over the middle of the screen of its owner (its own screen when it
// has none), wholly on the screen: what does not fit sticks out at the right and the
// bottom, the title bar stays on the screen.
void CentreOnScreen(QWidget* window);

// Sizes and moves a window, shown or not yet, so that its frame lies wholly on the free
// area of its screen: a window too large for it shrinks (down to its minimum size), one
// that reaches beyond an edge moves in. A window whose platform window is made but not
// framed yet is only sized (by the frame it is likely to get): it is moved once it is
// framed (FitAsShown). A maximized or full-screen window is left as it is. Every top-level
// window is fitted so wherever its size or place is set.
void FitOnScreen(QWidget* window);

// Keeps the frame of every top-level window on the screen it opens on, given every event
// the application delivers (those of other kinds are passed over): the program's showing of
// a window fits it (FitOnScreen), and so does the window manager's first framing of it
// after that, when the edges of the frame are known (a window shown before it had ever been
// framed could only be fitted by a guess of them). Where the operator moves or sizes a shown
// window later is left alone.
void FitAsShown(QObject* receiver, const QEvent& event);

// Takes a control out of its window at once (hidden, out of its parent and layout) and
// deletes it once the event being handled has finished, so that a control may be dropped
// from its own click.
void DropLater(QWidget* widget);

}  // namespace gui
