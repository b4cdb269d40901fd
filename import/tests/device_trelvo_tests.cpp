// Instrument record files imported end to end: read from the simulated instrument over
// either link, decoded by the built viewer library and NR58 decoder, stored in the
// thickness-report table with the instrument's bytes.
#include <gtest/gtest.h>

#include "device/bulk/BulkLink.h"
#include "device/com/RUV_USB_DEVICE.h"
#include "device/sim/BulkInstrumentSim.h"
#include "device/sim/InstrumentSim.h"
#include "import/DeviceFiles.h"
#include "import/tests/TrelvoWorld.h"
#include "testsupport/SimRecords.h"

using namespace link_test;

namespace {

struct DeviceImportWorld : TrelvoWorld {
  imports::DeviceLinkState linkState;
  device::RUV_USB_DEVICE connection;
  imports::DeviceRecordFiles files{parts->commands, state, linkState, recorder.Hooks()};
  // The COM connection is used only through this pointer. The bulk test does not need it, but it
  // sets the link state instead.
  DeviceImportWorld() { linkState.DeviceConnection = &connection; }
  // Returns the DATA column of the thickness-report table in record number order, so a test
  // compares the stored bytes with the instrument's record.
  std::vector<std::string> Data() {
    std::vector<std::string> data;
    for (const auto& row : t.Rows("SELECT DATA FROM REPTH ORDER BY NUMBER")) data.push_back(row[0]);
    return data;
  }
};

TEST(DeviceImportTrelvo, NR58ReportOverTheBulkLink) {
  DeviceImportWorld w;
  // Declared after the world, so the link is closed and the transport cleared below, before the
  // simulator is destroyed.
  device::BulkInstrumentSim sim(BulkSimOptions(BulkSimKind::NR58));
  device::bulk_set_transport(&sim);
  ASSERT_EQ(device::bulk_open(), device::BULK_OK);
  w.linkState.BulkLinkInUse = true;
  ASSERT_EQ(device::bulk_get_device_id(&w.linkState.DeviceId), device::BULK_OK);
  w.files.ImportDeviceFile("NR58:/REPORTS/105001", true);
  device::bulk_close();
  device::bulk_set_transport(nullptr);
  EXPECT_TRUE(w.messages.texts.empty()) << w.messages.texts.front();
  EXPECT_EQ(w.Data(), std::vector<std::string>{SimDataRecords().at("105001")});
}

TEST(DeviceImportTrelvo, NR58ReportOverTheComLink) {
  DeviceImportWorld w;
  device::InstrumentSim::Options options;
  // The simulator serves the same records the comparison expects. Over COM the record is named by
  // its bare six-digit name, after the directory is listed.
  options.records = SimDataRecords();
  device::InstrumentSim sim(options);
  w.connection.portName = sim.PortName();
  w.connection.link.SetPortTimeout(5000);
  ASSERT_TRUE(w.connection.ListDeviceDirectory("/tmp/data"));
  w.files.ImportDeviceFile("105001", true);
  EXPECT_TRUE(w.messages.texts.empty()) << w.messages.texts.front();
  EXPECT_EQ(w.Data(), std::vector<std::string>{SimDataRecords().at("105001")});
}

}  // namespace
