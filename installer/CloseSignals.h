#pragma once
// SIGTERM, SIGINT and SIGHUP end the installer the way "Выход" does, on every step. The
// database engine puts handlers of its own on them once the wizard has attached a
// database; so the signals are blocked before any thread starts (every thread inherits
// the mask) and read through a signal descriptor by the event loop.
class QWidget;

namespace installer {

// Blocks the three signals in the calling thread; called first thing in main().
void BlockCloseSignals();

// Closes the window at each of the blocked signals, read in its event loop. False when
// the signal descriptor cannot be had.
bool CloseOnSignals(QWidget& window);

}  // namespace installer
