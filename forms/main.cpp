/*
 * Program entry: blocks the shutdown signals, points the engine lock at the program's own folder,
 * wraps the viewer library's three entry points as callables returning void* and runs the main
 * program with them.
 */
#include "forms/Program.h"
#include "gui/ShutdownSignals.h"
#include "records/EngineLock.h"
#include "viewer/protocol/ViewerProtocol.h"

int main(int argc, char** argv) {
  // Before any thread exists: every thread, the database engine's included, inherits it.
  gui::BlockShutdownSignals();
  records::UseOwnEngineLockFolder();
  forms::ViewerLibrary viewer;
  viewer.Init = [](const void* command, int size, ViewerAnswerFunction callback) {
    return static_cast<void*>(_InitTrelvoInPlace(command, size, callback));
  };
  viewer.InitTaking = [](void* command, int size, ViewerAnswerFunction callback) {
    return static_cast<void*>(_InitTrelvoTaking(command, size, callback));
  };
  viewer.ReloadResource = [] { _ReloadResource(); };
  return forms::RunMainProgram(argc, argv, viewer);
}
