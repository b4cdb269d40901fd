#pragma once
// The TOFD records of the flaw detector: the settings (1280/1281) with their TOFD section,
// the A-scan (1283) and B-scan (5379) protocols, and the block readers of the trace and
// column blocks that the ordinary settings (256), A-scan (259) and B-scan (4355) records
// share with them. Copies never pass their destination: the column store takes at most
// its 5800 columns, the probe list at most its 14 x 22 table.
#include <string_view>
#include <vector>

#include "decoders/common/DeviceRecord.h"
#include "decoders/ruvelo/screen/DeviceSettings.h"
#include "platform/ByteReader.h"

void scr_read_tofd_section(DeviceSettings& settings, platform::ByteReader& in);
void scr_write_tofd_section(platform::ByteWriter& out, const DeviceSettings& settings);

void scr_read_tofd_settings(const DeviceRecordHeader& header, std::string_view data);
void scr_read_tofd_protocol_a(const DeviceRecordHeader& header, std::string_view data);
void scr_read_tofd_protocol_b(const DeviceRecordHeader& header, std::string_view data);
void scr_write_tofd_record(platform::ByteWriter& out, std::int32_t recordType);

// Block readers by the record types that share them; the block id is bits 8 to 15 of the
// block's flags word.
void scr_read_third_trace_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block);
void scr_read_ascan_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block);
void scr_read_bscan_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block);
// Writes the block of an id in the layout of a record type (256, 259 or 4355 and their
// TOFD counterparts).
void scr_write_tofd_block(platform::ByteWriter& out, std::int32_t recordType, int id);

struct RuveloRecordType;
void scr_bind_tofd_records(std::vector<RuveloRecordType>& rows);
