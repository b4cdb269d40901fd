// NR240 records imported end to end: built as packages from the files of the simulated
// instrument over the bulk link, decoded by the built viewer library and NR240 decoder and
// stored with block 1 of the package as their bytes.
#include <gtest/gtest.h>

#include "device/bulk/BulkLink.h"
#include "device/com/RUV_USB_DEVICE.h"
#include "device/sim/BulkInstrumentSim.h"
#include "import/DeviceFiles.h"
#include "import/tests/TrelvoWorld.h"
#include "testsupport/NR240Fixture.h"
#include "testsupport/SimRecords.h"

using namespace link_test;

namespace {

struct NR240ImportWorld : TrelvoWorld {
  imports::DeviceLinkState linkState;
  imports::DeviceRecordFiles files{parts->commands, state, linkState, recorder.Hooks()};
  device::BulkInstrumentSim sim{BulkSimOptions(BulkSimKind::NR240)};
  NR240ImportWorld() : TrelvoWorld(true, {"Pexlor.so"}) {
    device::bulk_set_transport(&sim);
    EXPECT_EQ(device::bulk_open(), device::BULK_OK);
    linkState.BulkLinkInUse = true;
    EXPECT_EQ(device::bulk_get_device_id(&linkState.DeviceId), device::BULK_OK);
  }
  ~NR240ImportWorld() {
    device::bulk_close();
    device::bulk_set_transport(nullptr);
  }
};

TEST(DeviceImportNR240, ProtocolAndReportLandInTheirTables) {
  NR240ImportWorld w;
  w.files.ImportDeviceFile("NR:/PROTOCOLS/10312_045.xml", true);
  w.files.ImportDeviceFile("NR:/REPORTS/10412_003.xml", true);
  EXPECT_TRUE(w.messages.texts.empty()) << w.messages.texts.front();
  const auto protocols = w.t.Rows(
      "SELECT RECORD, TYPEDEVICE, NUMBERDEVICE, VERSDEVICE, DATA FROM PROTOCOL_VT");
  const std::vector<std::vector<std::string>> expected = {
      {"45", "Корван НР-240", "1234", "В1.02", BuildNR240Record(NR240RecordSpec{})}};
  EXPECT_EQ(protocols, expected);
  const auto reports = w.t.Rows("SELECT RECORD, DATA FROM REPORT_SHORT");
  EXPECT_EQ(reports, (std::vector<std::vector<std::string>>{
                         {"3", BuildNR240Record(NR240ReportSpec())}}));
}

}  // namespace
