#pragma once
// The record files that the instrument simulators keep in "/tmp/data" unless told
// otherwise: three NR58 thickness reports, "105001" to "105003".
#include <map>
#include <string>

#include "device/com/ComTypes.h"
#include "device/sim/BulkInstrumentSim.h"
#include "testsupport/NR240Fixture.h"
#include "testsupport/NR58Fixture.h"

inline std::map<std::string, std::string> SimDataRecords() {
  std::map<std::string, std::string> records;
  for (std::uint32_t i = 1; i <= 3; ++i) {
    ReportSpec report;
    report.recordNumber = i;
    report.objectNumber = "A-" + std::to_string(16 + i);
    records["10500" + std::to_string(i)] = NR58Record(report);
  }
  return records;
}

// The bulk-link instruments of the simulator: the NR58 with the three reports above in
// "NR58:/REPORTS/" and an empty firmware folder, the NR240 (serial 4512) with the protocol
// "NR:/PROTOCOLS/10312_045.xml" and its picture "10312_045.bmp" and the report
// "NR:/REPORTS/10412_003.xml" of three entries, and the instrument of device type 7 with "info.dat" in "NR:".
enum class BulkSimKind { NR58, NR240, Type7 };

inline device::BulkInstrumentSim::Options BulkSimOptions(BulkSimKind kind) {
  device::BulkInstrumentSim::Options o;
  switch (kind) {
    case BulkSimKind::NR58:
      o.deviceId = 0xAC000601;
      for (const auto& [name, bytes] : SimDataRecords()) o.files["NR58:/REPORTS/" + name] = bytes;
      o.folders = {"NR58:/FIRMWARE"};
      break;
    case BulkSimKind::NR240:
      o.deviceId = 0xAC000800;
      o.serial = 4512;
      o.folders = {"NR:/PROTOCOLS", "NR:/REPORTS"};
      o.files["NR:/PROTOCOLS/10312_045.xml"] = NR240ProtocolText();
      o.files["NR:/PROTOCOLS/10312_045.bmp"] = BuildNR240Picture({});
      o.files["NR:/REPORTS/10412_003.xml"] = NR240ReportSpec().description;
      break;
    case BulkSimKind::Type7: {
      o.deviceId = 0xAC000700;
      device::DEVICE_INFO info;
      info.identity = (7u << 24) | 2345u;
      info.version = 0x00020001;
      unsigned char block[device::kDeviceInfoSize];
      device::PackDeviceInfo(info, block);
      o.files["NR:/info.dat"] = std::string(reinterpret_cast<char*>(block), sizeof block);
      o.folders = {"NR:/USERDATA"};
      break;
    }
  }
  return o;
}
