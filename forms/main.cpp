#include "forms/Program.h"
#include "viewer/protocol/ViewerProtocol.h"

int main(int argc, char** argv) {
  forms::ViewerLibrary viewer;
  viewer.Init = [](const void* command, int size, ViewerAnswerFunction callback) {
    _InitTrelvo(command, size, callback);
  };
  viewer.ReloadResource = [] { _ReloadResource(); };
  return forms::RunMainProgram(argc, argv, viewer);
}
