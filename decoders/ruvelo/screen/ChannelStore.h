#pragma once
// Multi-channel records: the settings of up to five channels (record type 1024), the
// A-scan protocol of one channel with its traces (1027) and the wheel-set B protocol with
// up to five scanners and their zone stores (5123); the channel store they fill and the
// two pass callbacks through which the decoder renders their frames.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "decoders/common/DeviceRecord.h"
#include "decoders/ruvelo/screen/DeviceSettings.h"
#include "platform/ByteReader.h"

constexpr int kChannelLimit = 5;
constexpr std::size_t kChannelNameLimit = 9;
constexpr std::size_t kZoneStoreBytes = 135160;  // a 360-byte scanner header, 100 zones of 1,348
constexpr std::size_t kExtraBlockBytes = 360;
// Flags word A of a channel block: the channel is in use.
constexpr std::uint32_t kFlagChannelInUse = 0x40000;

enum FrameMode : int { kFrameChannel = 1, kFrameOverview = 2 };

struct ChannelStore {
  DeviceRecordHeader header;          // type 1024
  DeviceRecordHeader protocolHeader;  // types 1027 and 5123
  std::uint32_t count = 0;   // N, at most 5
  std::uint32_t stored = 0;  // M
  int frameMode = 0;
  std::uint32_t current = 0;       // the current channel index
  std::uint32_t blockCounter = 0;  // the next channel block to fill
  std::array<DeviceSettings, kChannelLimit> channels{};
  // By channel number 1 to 5.
  std::array<std::uint32_t, kChannelLimit> zoneCounts{};
  std::array<std::uint32_t, kChannelLimit> shown{};
  std::array<std::vector<std::uint8_t>, kChannelLimit> zoneStores;  // empty: none read
  std::array<std::uint8_t, kExtraBlockBytes> extra{};
  float arcLength = 0;   // L of the current zone
  float angleFi = 0;     // Fi of the current zone
  std::uint32_t stateFlags = 0;  // bits 0, 1 overview state; bit 2 direction
  std::uint32_t wheelH = 0;
};

// What the wheel-set screens add to the 5123 frames: the zone trace loader (scanner,
// zone), the wheel view's colours and the overview drawings.
struct WheelHooks {
  void (*loadZone)(int scanner, int zone) = nullptr;
  void (*colours)() = nullptr;
  void (*overview)() = nullptr;
};
void scr_set_wheel_hooks(const WheelHooks& hooks);

void scr_read_channels_header(const DeviceRecordHeader& header, std::string_view data);
void scr_read_channels_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block);
void scr_read_channel_protocol(const DeviceRecordHeader& header, std::string_view data);
void scr_read_channel_protocol_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block);
void scr_read_wheel_protocol(const DeviceRecordHeader& header, std::string_view data);
void scr_read_wheel_protocol_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block);

// The pass callbacks: type 1027 (the current settings' protocol screen) and type 5123
// (channel a: -1 the overview, 0 to 5 a channel frame of zone z; above 5 nothing).
void scr_channel_pass();
void scr_wheel_pass(int channel, int zone);

// The channel item (caption 1592) of channel index 0 to 4, showing that channel's name;
// null outside them.
struct ScreenItem;
const ScreenItem* scr_channel_item(int index);

struct RuveloRecordType;
void scr_bind_channel_records(std::vector<RuveloRecordType>& rows);
