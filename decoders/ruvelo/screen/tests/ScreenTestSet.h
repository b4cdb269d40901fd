#pragma once
// A small screen resource set for the renderer's tests, made with the resource tool's
// code in a temporary program folder: COLOR n = 0x00A00000 | n (a pixel names its
// entry), TEXT n = "T<n>" (file 0) and "E<n>" (file 1), a box font (7 rows, glyphs 4
// pixels wide) for styles 0 to 21 and a 5-row box font for style 19. Tests change the set
// before writing it, or overwrite single files after.
#include <string>

#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "platform/FileIO.h"
#include "runtime/KLResources.h"
#include "testsupport/ScreenResourceSet.h"
#include "testsupport/TempDir.h"
#include "tools/screenres/ScreenResFormat.h"

class ScreenTestSet {
 public:
  static constexpr int kBoxRows = 7, kBoxWidth = 4, kSmallRows = 5, kSmallWidth = 3;

  ScreenTestSet() : set(TestScreenResourceSet()) {}
  ~ScreenTestSet() {
    KLResources::set_folder("");
    scr_reset_state();
  }

  std::string ResourceFolder() const { return dir_.Path() + "RESOURCE/"; }
  void Write() { WriteScreenResourceSet(dir_.Path(), set); }
  void WriteFile(const std::string& name, const std::string& bytes) {
    platform::WriteFileAtomic(ResourceFolder() + name, bytes);
  }
  void RemoveFile(const std::string& name) { std::remove((ResourceFolder() + name).c_str()); }
  // A fresh renderer state started on the set as it is on disk.
  int Init(int language = 0) {
    scr_reset_state();
    KLResources::set_folder(dir_.Path());
    return scr_init(language);
  }

  screenres::ResourceSet set;

 private:
  TempDir dir_;
};
