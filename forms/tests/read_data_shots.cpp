// A picture of the import window's instrument page after the search, on a real display
// (run by hand under Xvfb): the identity, the kinds found and the files of the kinds
// ticked. In Russian, or in English with KL_SHOT_LANGUAGE=GBR.
//   KL_SHOT_FILE=<png> [KL_SHOT_LANGUAGE=GBR] read_data_shots
#include <stdlib.h>

#include <QCheckBox>
#include <string>

#include "config/Language.h"
#include "forms/tests/ReadDataBench.h"
#include "gui/Translate.h"

using namespace formstest;
using device::InstrumentSim;

TEST(ReadDataShots, InstrumentPageAfterTheSearch) {
  InstrumentSim::Options options;
  options.deviceType = 3;
  options.deviceNumber = 291;
  for (const char* name : {"103001", "103002", "110012", "102007", "101005", "1xy005"})
    options.records[name] = "record";
  for (const auto& [name, bytes] : SimDataRecords()) options.records[name] = bytes;
  InstrumentSim sim(options);
  Bench b(sim.PortName());
  ASSERT_TRUE(b.Start());
  ASSERT_TRUE(LoadLanguageTexts(KL_TEST_DIST_DIR "/Languages.txt"));
  const char* language = ::getenv("KL_SHOT_LANGUAGE");
  SetCurrentLanguage(language && std::string(language) == "GBR" ? 2 : 1);
  TFormReadData& w = b.Window();
  gui::TranslateForm(&w);
  b.Open(DevicePage);
  TickAllKinds(w);
  w.ListBoxDeviceFiles->item(0)->setSelected(true);
  w.show();
  WaitFor([] { return false; }, 500);
  const char* file = ::getenv("KL_SHOT_FILE");
  EXPECT_TRUE(w.grab().save(file ? file : "read_data_instrument.png"));
  w.hide();
  w.FormClose();
}
