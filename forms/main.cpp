#include "forms/Program.h"
#include "viewer/TrelvoApi.h"

int main(int argc, char** argv) {
  forms::ViewerLibrary viewer;
  viewer.Init = [](const void* command, int size, records::ViewerAnswerFunction callback) {
    _InitTrelvo(command, size, callback);
  };
  viewer.ReloadResource = [] { _ReloadResource(); };
  return forms::RunMainProgram(argc, argv, viewer);
}
