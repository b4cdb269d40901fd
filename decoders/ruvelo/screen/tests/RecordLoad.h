#pragma once
// Loads a record built from its parts into the renderer, and gives the data block that a
// record type's writer makes of the state as it is.
#include <string>
#include <utility>
#include <vector>

#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "testsupport/DeviceRecordFixture.h"

inline int LoadRecord(std::uint16_t type, std::uint8_t version, std::uint8_t kind,
                      const std::string& data, std::vector<BlockSpec> blocks = {}) {
  DeviceRecordSpec spec;
  spec.recordType = type;
  spec.flags = static_cast<std::uint32_t>(kind) << 24;
  spec.version[0] = version;
  spec.data = data;
  spec.blocks = std::move(blocks);
  scr_set_record(BuildDeviceRecord(spec));
  return scr_load_record_blocks();
}

inline std::string WrittenData(std::int32_t type) {
  platform::ByteWriter out;
  scr_record_type(type)->writeHeaderAndData(out);
  return out.Take();
}
