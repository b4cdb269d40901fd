#pragma once
// The main() of a test program whose tests all run on a display of its own with a window
// manager: the application object the tests share is made on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/OwnDisplay.h"

namespace owndisplay {

// The display the tests of the program run on; none outside RunAllTestsOnOwnDisplay.
inline OwnDisplay*& TheDisplay() {
  static OwnDisplay* display = nullptr;
  return display;
}

// Runs every test of the program on a new X server with a screen of that size ("1024x600")
// and openbox managing its windows; 1 when they cannot be started.
inline int RunAllTestsOnOwnDisplay(int argc, char** argv, const std::string& size) {
  ::testing::InitGoogleTest(&argc, argv);
  OwnDisplay display(size);
  if (!display.Started()) {
    std::fprintf(stderr, "no display with a window manager:\n%s\n", display.Said().c_str());
    return 1;
  }
  ::setenv("DISPLAY", display.Name().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  TheDisplay() = &display;
  const int result = RUN_ALL_TESTS();
  TheDisplay() = nullptr;
  return result;
}

}  // namespace owndisplay
