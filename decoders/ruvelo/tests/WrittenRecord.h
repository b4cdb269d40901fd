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

// A wheel-set protocol (5123) or multi-channel settings (1024) of up to five channels,
// named K1, K2, ..., with the channel numbers given (a channel's scanner is its number less
// one), whose scanners hold the defect zones given (one count a channel, in channel order).
inline std::string WheelRecordOf(std::uint16_t type, const std::vector<std::uint32_t>& numbers,
                                 const std::vector<std::uint32_t>& zones, std::uint8_t kind = 4,
                                 std::uint8_t layout = 2) {
  const auto count = static_cast<std::uint32_t>(numbers.size());
  std::vector<int> blocks;
  for (std::uint32_t i = 0; i < count; ++i) blocks.push_back(static_cast<int>(i) + 1);
  return WrittenRecord(
      type, kind, layout,
      [&](RendererState& s) {
        s.channels.header.layoutVersion = layout;
        s.channels.protocolHeader.layoutVersion = layout;
        s.channels.count = count;
        s.channels.stored = count;
        for (std::uint32_t i = 0; i < count; ++i) {
          s.channels.channels[i].channelNumber = numbers[i];
          s.channels.channels[i].channelName = {'K', static_cast<std::uint8_t>('1' + i)};
          s.channels.zoneCounts[i] = zones[i];
          s.channels.zoneStores[i].assign(kZoneStoreBytes, 0);
        }
      },
      blocks);
}

// The same of three channels.
inline std::string WheelRecord(std::uint16_t type, std::array<std::uint32_t, 3> numbers = {1, 2, 3},
                               std::array<std::uint32_t, 3> zones = {0, 2, 1},
                               std::uint8_t kind = 4, std::uint8_t layout = 2) {
  return WheelRecordOf(type, {numbers.begin(), numbers.end()}, {zones.begin(), zones.end()}, kind,
                       layout);
}
