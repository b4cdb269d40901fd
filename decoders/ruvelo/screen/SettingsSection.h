#pragma once
// The settings section with which every flaw-detector record begins its data block: the
// common section (probe, object, material, gates, sweep, gain, time-corrected gain) and
// the DGS section that follows it in the settings and protocol records. The readers fill
// a DeviceSettings and return the position after what they read; they never fail: a
// text is cut to its field and the position moves past all of it, a point count above
// 64 keeps 64 points and skips the rest, and nothing is read past the data block (reads
// there give 0). The writers are their exact inverse.
//
// The layout depends on the record's layout version V (V <= 0 fixed-length texts, V >= 1
// counted texts, V >= 2 the settings title and a counted probe number text) and on the
// device kind of the record being read (kind 3 carries the two channel bytes).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/ruvelo/screen/DeviceSettings.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "platform/ByteReader.h"

// Fourteen 32-bit values stored in order (56 bytes): the echo results and point tables
// of the protocol records.
using PointTable = std::array<std::uint32_t, 14>;

// The device kind whose records carry the sender and receiver channel bytes.
constexpr std::uint8_t kDeviceKindChannels = 3;

// The settings' values derived at load: attenuation in nepers and the areas.
constexpr float kNeperDb = 8.685f;
constexpr float kSectionPi = 3.1415925f;

std::size_t ReadSettingsSection(DeviceSettings& settings, platform::ByteReader& in,
                                std::int32_t version);
std::size_t ReadDgsSection(DeviceSettings& settings, platform::ByteReader& in,
                           std::int32_t version);
// The DGS section as the TOFD settings carry it (layout version 0, without E23 and E24).
std::size_t ReadTofdDgsPart(DeviceSettings& settings, platform::ByteReader& in);
void WriteTofdDgsPart(platform::ByteWriter& out, const DeviceSettings& settings);
// Rows from probe value P1 to the synchronisation frequency.
std::size_t ReadProbeBlock(DeviceSettings& settings, platform::ByteReader& in,
                           std::int32_t version);
std::size_t ReadDgsSetup(DgsSetup& setup, platform::ByteReader& in, std::int32_t version);
std::size_t ReadPointTable(PointTable& table, platform::ByteReader& in);

// The device kind of the record being read (the renderer's record prefix).
std::uint8_t scr_device_kind();

void WriteSettingsSection(platform::ByteWriter& out, const DeviceSettings& settings,
                          std::int32_t version);
void WriteDgsSection(platform::ByteWriter& out, const DeviceSettings& settings,
                     std::int32_t version);
void WriteProbeBlock(platform::ByteWriter& out, const DeviceSettings& settings,
                     std::int32_t version);
void WriteDgsSetup(platform::ByteWriter& out, const DgsSetup& setup, std::int32_t version);
void WritePointTable(platform::ByteWriter& out, const PointTable& table);

// The header-and-data reader of the settings records 256 and 257 and its writer (from the
// current settings, in the layout of their header's version).
void scr_read_settings_record(const DeviceRecordHeader& header, std::string_view data);
void scr_write_settings_record(platform::ByteWriter& out);

// Binds the readers and writers of 256 and 257 to their rows of the record type table.
void scr_bind_settings_records(std::vector<RuveloRecordType>& rows);
