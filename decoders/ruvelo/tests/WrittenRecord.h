#pragma once
// Ruvelo records whose data block and blocks the renderer's own writers make from a state
// the caller sets up (in the test program's copy of the renderer).
#include <array>
#include <string>
#include <vector>

#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/tests/HalvineHost.h"
#include "platform/ByteReader.h"

// A record of the type, kind and layout whose state `setup` makes.
// blocks: the numbers of the blocks to write (0: one block of number 0).
template <typename Setup>
inline std::string WrittenRecord(std::uint16_t type, std::uint8_t kind, std::uint8_t layout,
                                 Setup setup, const std::vector<int>& blocks = {0}) {
  scr_reset_state();
  setup(Screen());
  RuveloRecordSpec spec = Spec(type, kind, layout);
  RuveloRecordType* row = scr_record_type(type);
  platform::ByteWriter data;
  if (row && row->writeHeaderAndData) row->writeHeaderAndData(data);
  spec.data = data.Take();
  if (row && row->writeBlock) {
    for (int number : blocks) {
      platform::ByteWriter block;
      row->writeBlock(block, number);
      const std::string bytes = block.Take();
      spec.blocks.push_back(BlockSpec{static_cast<std::uint32_t>(number) << 8,
                                      static_cast<std::uint32_t>(bytes.size()), bytes});
    }
  }
  scr_reset_state();
  return RuveloRecord(spec);
}

// A wheel-set protocol (5123) or multi-channel settings (1024) of three channels named K1,
// K2 and K3 with the channel numbers given (a channel's scanner is its number less one),
// whose scanners hold the defect zones given.
inline std::string WheelRecord(std::uint16_t type, std::array<std::uint32_t, 3> numbers = {1, 2, 3},
                               std::array<std::uint32_t, 3> zones = {0, 2, 1},
                               std::uint8_t kind = 4, std::uint8_t layout = 2) {
  return WrittenRecord(
      type, kind, layout,
      [&](RendererState& s) {
        s.channels.header.layoutVersion = layout;
        s.channels.protocolHeader.layoutVersion = layout;
        s.channels.count = 3;
        s.channels.stored = 3;
        for (std::uint32_t i = 0; i < 3; ++i) {
          s.channels.channels[i].channelNumber = numbers[i];
          s.channels.channels[i].channelName = {'K', static_cast<std::uint8_t>('1' + i)};
          s.channels.zoneCounts[i] = zones[i];
          s.channels.zoneStores[i].assign(kZoneStoreBytes, 0);
        }
      },
      {1, 2, 3});
}
