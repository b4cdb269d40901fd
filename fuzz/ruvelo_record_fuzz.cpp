// Feeds arbitrary bytes as a Ruvelo device record to the renderer's record reading, with
// readers that take record information from the data block (settings type 257) and the
// fixed form from blocks (type 256) besides the short report and the settings section
// (type 256), recomputes the settings and measures the trace as the decoder does, draws
// the screens of the flaw-detector types, selects a scan, draws the scan window and loads
// wheel zones, then looks every item and settings row up.
#include <cstdint>
#include <string>

#include "decoders/ruvelo/screen/ChannelStore.h"
#include "decoders/ruvelo/screen/EchoMeasure.h"
#include "decoders/ruvelo/screen/EddyCurrent.h"
#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScanWindow.h"
#include "decoders/ruvelo/screen/ScreenFrame.h"
#include "decoders/ruvelo/screen/ScreenItems.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"
#include "decoders/ruvelo/screen/Thickness.h"
#include "decoders/ruvelo/screen/WheelZones.h"

namespace {

void Readers() {
  static bool set = false;
  if (set) return;
  set = true;
  scr_record_type(257)->readHeaderAndData = [](const DeviceRecordHeader& h, std::string_view data) {
    platform::ByteReader in(data);
    scr_read_record_info(Screen().info, in, static_cast<std::int32_t>(h.layoutVersion));
  };
  scr_record_type(256)->readBlock = [](const DeviceRecordHeader&, const DeviceRecordBlock& b) {
    platform::ByteReader in(b.bytes);
    scr_read_fixed_info(in);
  };
}

// The screens and values the decoder takes from a record of the type read.
void Render() {
  switch (Screen().header.recordType) {
    case 259:
    case 4355:
    case 1027:
      scr_render_protocol_frame();
      break;
    case 771:
      scr_render_eddy();
      Screen().eddy.view ^= 1;
      scr_render_eddy();
      break;
    case 517: {
      scr_depth_statistics();
      std::string text;
      for (int row = -1; row < static_cast<int>(Screen().thickness.count); ++row)
        for (int column = -1; column < 8; ++column) scr_thickness_cell(row, column, text);
      break;
    }
    case 1283:
    case 5379:
      Screen().settings.displayState |= kDisplayTofd;
      scr_recalc_settings();
      scr_render_protocol_frame();
      break;
    case 5123:
      scr_wheel_pass(-1, 0);
      scr_wheel_pass(0, 0);
      break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Readers();
  scr_reset_state();
  scr_reset_device_settings();
  scr_set_record(std::string_view(reinterpret_cast<const char*>(data), size));
  scr_load_record_blocks();
  scr_recalc_settings();
  scr_update_gate_results();
  // What the scanner screens take from the record: the scan, its picture, the zones.
  scr_select_scan();
  scr_render_svk();
  for (int zone = 0; zone < 3; ++zone) scr_load_zone_trace(zone, zone * 50);
  Render();
  scr_parse_record_prefix(data, size);
  for (const SettingsItemRow& row : scr_settings_items()) (void)scr_item_value(*row.item);
  for (int yrt = 0; yrt < 3; ++yrt) {
    Screen().yrt = yrt;
    for (const ItemRow& row : scr_item_table()) {
      const ItemDescriptor& d = scr_find_item(row.code);
      if (!d.item) continue;
      const ScreenItem item = *d.item;
      (void)scr_item_caption(item);
      (void)scr_item_value(item);
      (void)scr_item_unit(item);
      if (item.test) (void)item.test();
    }
  }
  scr_set_presence_text();
  platform::ByteWriter out;
  scr_write_record_info(out, Screen().info, 0xC0000000u);
  scr_record_type(4)->writeBlock(out, 0);
  return 0;
}
