/*
 * Reads and writes the three multi-channel record types through the shared channel store, and
 * draws their frames. A list header read (1024 or 5123) refills the channel list and resets the
 * block counter, so the blocks that follow fill slots 0 to 4 in the order they arrive. The 1027
 * header and block fill the current settings and then copy them into the current slot. The bind
 * function attaches writers that send the same layouts back out of the store. The pass functions
 * set up and redraw the protocol screen, and the wheel pass calls the hooks given to
 * scr_set_wheel_hooks.
 */
#include "decoders/ruvelo/screen/ChannelStore.h"

#include <algorithm>

#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsRecalc.h"
#include "decoders/ruvelo/screen/SettingsSection.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

constexpr int kOverviewBlank = 425;  // a channel frame is blank from this column on
constexpr std::uint32_t kWhite = 0xFFFFFF;

ChannelStore& Store() { return Screen().channels; }

WheelHooks& Hooks() {
  // There is one hook set for the process, and its hooks start out null; each call site checks a
  // hook before it calls it.
  static WheelHooks hooks;
  return hooks;
}

bool ValidNumber(std::uint32_t number) { return number >= 1 && number <= kChannelLimit; }

// A channel name: a counted text kept to 9 bytes (the read moves past all of it).
void ReadName(DeviceSettings& channel, ByteReader& in) {
  // Only the first 9 bytes of the field take the text, and byte 9 is then zeroed, so the name
  // always ends inside its 10-byte field.
  scr_read_counted_text(std::span<std::uint8_t>(channel.channelName).first(kChannelNameLimit), in);
  channel.channelName[kChannelNameLimit] = 0;
}

// Rows 1 to 3 of 1024 and 5123: the counts and the channel entries (with the zone counts
// of 5123). Channel counts above 5 count as 5; an entry of a channel number outside 1 to
// 5 is read and ignored.
void ReadChannelList(ByteReader& in, bool zoneCounts) {
  ChannelStore& c = Store();
  // The channel count is capped at 5 but the stored count is not; the loop reads the smaller of
  // the two, so stored 7 with count 3 reads 3 entries.
  c.count = std::min<std::uint32_t>(in.U8(), kChannelLimit);
  c.stored = in.U8();
  const std::uint32_t entries = std::min(c.stored, c.count);
  for (std::uint32_t i = 0; i < entries; ++i) {
    DeviceSettings scratch;
    const std::uint32_t number = in.U8();
    // An entry whose number is outside 1 to 5 is read into a scratch copy, so the reader stays in
    // step with the entries after it while slot i keeps its old contents.
    DeviceSettings& channel = ValidNumber(number) ? c.channels[i] : scratch;
    channel.channelNumber = number;
    ReadName(channel, in);
    const std::uint32_t zones = zoneCounts ? in.U32() : 0;
    if (zoneCounts && ValidNumber(number)) c.zoneCounts[number - 1] = zones;
  }
  // Slots from the stored count up to the channel count lose the in-use flag: count 4 with stored
  // 2 clears it in slots 2 and 3.
  for (std::uint32_t i = c.stored; i < c.count; ++i) c.channels[i].flagsA &= ~kFlagChannelInUse;
  c.current = 0;
  // With the counter reset, the blocks that follow this header fill the slots again from slot 0.
  c.blockCounter = 0;
}

void WriteChannelList(ByteWriter& out, bool zoneCounts) {
  const ChannelStore& c = Store();
  out.U8(static_cast<std::uint8_t>(c.count)).U8(static_cast<std::uint8_t>(c.stored));
  // This writes as many entries as the read took, and looks up each zone count by channel number.
  for (std::uint32_t i = 0; i < std::min(c.stored, c.count); ++i) {
    const DeviceSettings& channel = c.channels[i];
    out.U8(static_cast<std::uint8_t>(channel.channelNumber));
    scr_write_counted_text(out, channel.channelName);
    if (zoneCounts)
      out.U32(ValidNumber(channel.channelNumber) ? c.zoneCounts[channel.channelNumber - 1] : 0);
  }
}

// The next channel block, or none after the fifth.
DeviceSettings* NextChannel() {
  ChannelStore& c = Store();
  // Each call hands out the next slot in turn; once five slots are out, the call returns null and
  // the block is dropped.
  if (c.blockCounter >= kChannelLimit) return nullptr;
  return &c.channels[c.blockCounter++];
}

std::int32_t Version(const DeviceRecordHeader& header) { return static_cast<std::int32_t>(header.layoutVersion); }

// The narrow window 0 of the wheel frames, with its redraw requests.
void NarrowWindow() {
  RendererState& s = Screen();
  scr_window_narrow(0);
  s.windowFlags |= kRequestPen | kRequestAfterDraw;
  PenRecord& pen = s.protocol.pen;
  // Both pen labels are cut at the narrowed window's right edge.
  pen.label1.x1 = pen.label2.x1 = scr_window(0).area.x1;
}

}  // namespace

void scr_set_wheel_hooks(const WheelHooks& hooks) { Hooks() = hooks; }

namespace {
template <std::size_t I>
std::span<const std::uint8_t> ChannelName() {
  const auto& text = Store().channels[I].channelName;
  return {text.data(), text.size()};
}
}  // namespace

const ScreenItem* scr_channel_item(int index) {
  // These tables are built once, but each value reads its slot's name when it is shown, so a later
  // channel list read changes what the item displays.
  static const ValueItem kValues[kChannelLimit] = {
      {kValueText, ChannelName<0>}, {kValueText, ChannelName<1>}, {kValueText, ChannelName<2>},
      {kValueText, ChannelName<3>}, {kValueText, ChannelName<4>}};
  static const ScreenItem kItems[kChannelLimit] = {
      {0, 1592, nullptr, &kValues[0]}, {0, 1592, nullptr, &kValues[1]}, {0, 1592, nullptr, &kValues[2]},
      {0, 1592, nullptr, &kValues[3]}, {0, 1592, nullptr, &kValues[4]}};
  if (index < 0 || index >= kChannelLimit) return nullptr;
  return &kItems[index];
}

// ---------------------------------------------------------------- 1024

void scr_read_channels_header(const DeviceRecordHeader& header, std::string_view data) {
  Store().header = header;
  ByteReader in(data);
  ReadChannelList(in, false);
}

void scr_read_channels_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block) {
  const std::uint32_t k = block.Number();
  // The block number only filters here. It must be 1 to 5 and no more than the channel count, but
  // the block fills the next free slot, not slot k - 1, so blocks 1 and 3 alone land in slots 0
  // and 1.
  if (k < 1 || k > kChannelLimit || k - 1 >= Store().count) return;
  DeviceSettings* channel = NextChannel();
  if (!channel) return;
  ByteReader in(block.bytes);
  ReadDgsSection(*channel, in, Version(header));
}

// ---------------------------------------------------------------- 1027

void scr_read_channel_protocol(const DeviceRecordHeader& header, std::string_view data) {
  RendererState& s = Screen();
  ChannelStore& c = s.channels;
  c.protocolHeader = header;
  ByteReader in(data);
  s.settings.channelNumber = in.U8();
  ReadName(s.settings, in);
  scr_read_record_info(s.info, in, Version(header));
  // The extra 16-bit word is present only in layouts before version 2, and WriteInfoTail mirrors
  // this.
  if (Version(header) < 2) s.info.word80020000 = in.U16();
  s.info.defectPresence = in.U16();
  c.arcLength = in.F32();
  c.angleFi = in.F32();
  // Only bit 0 of the last byte is kept, and it becomes bit 2 (direction) of the state flags; the
  // other bits are left as they were.
  c.stateFlags = (c.stateFlags & ~0x4u) | ((in.U8() & 1u) << 2);
}

void scr_read_channel_protocol_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block) {
  if (block.Number() != 1) return;
  RendererState& s = Screen();
  ByteReader in(block.bytes);
  ReadDgsSection(s.settings, in, Version(header));
  scr_read_echo(s.settings.gateResult, in);
  scr_read_echo(s.settings.traceResult, in);
  // The trace is read first and then the envelope, each as 320 unsigned 16-bit samples.
  for (std::int32_t& v : s.settings.trace) v = in.U16();
  for (std::int32_t& v : s.settings.envelope) v = in.U16();
  s.settings.flagsC |= kFlagOwnResults;
  // The recomputation runs once results and traces are in. The whole settings are then copied into
  // the current slot, clamped so that a current index above 4 writes slot 4.
  scr_recalc_settings();
  s.channels.channels[std::min<std::uint32_t>(s.channels.current, kChannelLimit - 1)] = s.settings;
}

// ---------------------------------------------------------------- 5123

void scr_read_wheel_protocol(const DeviceRecordHeader& header, std::string_view data) {
  RendererState& s = Screen();
  s.channels.protocolHeader = header;
  ByteReader in(data);
  ReadChannelList(in, true);
  scr_read_record_info(s.info, in, Version(header));
  if (Version(header) < 2) s.info.word80020000 = in.U16();
  s.info.defectPresence = in.U16();
  // This must follow scr_read_record_info, because wheelH comes from the info just read.
  s.channels.wheelH = s.info.wordC0180000;
}

void scr_read_wheel_protocol_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block) {
  ChannelStore& c = Store();
  const std::uint32_t k = block.Number();
  ByteReader in(block.bytes);
  if (k == 6) {
    // The buffer is zeroed first, so any bytes the copy does not fill stay 0.
    c.extra.fill(0);
    scr_copy_bytes(c.extra, kExtraBlockBytes, in);
    return;
  }
  if (k < 1 || k > kChannelLimit) return;
  DeviceSettings* channel = NextChannel();
  if (!channel) return;  // a sixth channel block
  ReadDgsSection(*channel, in, Version(header));
  if (ValidNumber(channel->channelNumber)) {
    std::vector<std::uint8_t>& zones = c.zoneStores[channel->channelNumber - 1];
    // The store is sized to the full 135160 bytes before the copy. A channel with an invalid
    // number reads no zone store.
    zones.assign(kZoneStoreBytes, 0);
    scr_copy_bytes(zones, kZoneStoreBytes, in);
  }
  channel->flagsC |= kFlagOwnResults;
}

// ---------------------------------------------------------------- passes

void scr_channel_pass() {
  scr_setup_protocol_screen();
  scr_redraw_protocol_screen();
}

void scr_wheel_pass(int channel, int zone) {
  RendererState& s = Screen();
  ChannelStore& c = s.channels;
  // Values above 5 or below -1 do nothing. For 0 to 5, the zone to load comes from the current
  // channel's number, not from this argument.
  if (channel > kChannelLimit || channel < -1) return;
  if (channel == -1) {
    for (std::uint32_t i = 0; i < c.count; ++i) {
      const std::uint32_t number = c.channels[i].channelNumber;
      // Only valid channel numbers set their shown entry, and nothing here clears one.
      if (ValidNumber(number)) c.shown[number - 1] = 1;
    }
    if (Hooks().colours) Hooks().colours();
    NarrowWindow();
    c.stateFlags |= 0x3;
    c.frameMode = kFrameOverview;
    // The whole frame is cleared to white before the overview hook draws on it.
    scr_fill_rect_with(Rect{0, 0, kFrameWidth - 1, kFrameHeight - 1}, kWhite);
    if (Hooks().overview) Hooks().overview();
    return;
  }
  c.frameMode = kFrameChannel;
  c.stateFlags = (c.stateFlags & ~0x1u) | 0x2u;
  const std::uint32_t number = c.channels[std::min<std::uint32_t>(c.current, kChannelLimit - 1)].channelNumber;
  // The zone loader runs before the screen set-up and gets scanner index number - 1, so channel
  // number 2 gives 1 and number 0 gives -1.
  if (Hooks().loadZone) Hooks().loadZone(static_cast<int>(number) - 1, zone);
  scr_setup_protocol_screen();
  NarrowWindow();
  scr_redraw_protocol_screen();
  // After the redraw, columns 425 to the frame's right edge are filled with window 0's background,
  // which covers anything drawn there.
  scr_fill_rect_with(Rect{kOverviewBlank, 0, kFrameWidth - 1, kFrameHeight - 1}, scr_window(0).background);
}

// ---------------------------------------------------------------- writers

namespace {

void WriteInfoTail(ByteWriter& out, std::int32_t version) {
  const RecordInfo& info = Screen().info;
  // The tail follows the read order of the 1027 and 5123 headers: the record info, then the
  // pre-version-2 word, then defect presence.
  scr_write_record_info_version(out, info, version, 0xC0000000u);
  if (version < 2) out.U16(static_cast<std::uint16_t>(info.word80020000));
  out.U16(static_cast<std::uint16_t>(info.defectPresence));
}

}  // namespace

void scr_bind_channel_records(std::vector<RuveloRecordType>& rows) {
  for (RuveloRecordType& row : rows) {
    switch (row.recordType) {
      case 1024:
        row.readHeaderAndData = scr_read_channels_header;
        row.readBlock = scr_read_channels_block;
        row.writeHeaderAndData = [](ByteWriter& out) { WriteChannelList(out, false); };
        row.writeBlock = [](ByteWriter& out, int block) {
          const ChannelStore& c = Store();
          // Block numbers are clamped into 1 to 5 before indexing, so block 0 writes slot 0 and
          // block 9 writes slot 4.
          WriteDgsSection(out, c.channels[static_cast<std::size_t>(std::clamp(block - 1, 0, kChannelLimit - 1))],
                          Version(c.header));
        };
        break;
      case 1027:
        row.readHeaderAndData = scr_read_channel_protocol;
        row.readBlock = scr_read_channel_protocol_block;
        row.writeHeaderAndData = [](ByteWriter& out) {
          const RendererState& s = Screen();
          const std::int32_t version = Version(s.channels.protocolHeader);
          out.U8(static_cast<std::uint8_t>(s.settings.channelNumber));
          scr_write_counted_text(out, s.settings.channelName);
          WriteInfoTail(out, version);
          // The last byte holds only bit 2 of the state flags, written as bit 0, the reverse of
          // the read.
          out.F32(s.channels.arcLength).F32(s.channels.angleFi).U8((s.channels.stateFlags >> 2) & 1u);
        };
        row.writeBlock = [](ByteWriter& out, int) {
          const RendererState& s = Screen();
          WriteDgsSection(out, s.settings, Version(s.channels.protocolHeader));
          scr_write_echo(out, s.settings.gateResult);
          scr_write_echo(out, s.settings.traceResult);
          for (std::int32_t v : s.settings.trace) out.U16(static_cast<std::uint16_t>(v));
          for (std::int32_t v : s.settings.envelope) out.U16(static_cast<std::uint16_t>(v));
        };
        break;
      case 5123:
        row.readHeaderAndData = scr_read_wheel_protocol;
        row.readBlock = scr_read_wheel_protocol_block;
        row.writeHeaderAndData = [](ByteWriter& out) {
          WriteChannelList(out, true);
          WriteInfoTail(out, Version(Store().protocolHeader));
        };
        // Block k: channel block k - 1 with the zone store of its channel number; 6 the
        // extra block.
        row.writeBlock = [](ByteWriter& out, int block) {
          const ChannelStore& c = Store();
          if (block == 6) {
            out.Bytes(c.extra.data(), c.extra.size());
            return;
          }
          const DeviceSettings& channel = c.channels[static_cast<std::size_t>(std::clamp(block - 1, 0, kChannelLimit - 1))];
          WriteDgsSection(out, channel, Version(c.protocolHeader));
          if (!ValidNumber(channel.channelNumber)) return;
          const std::vector<std::uint8_t>& zones = c.zoneStores[channel.channelNumber - 1];
          out.Bytes(zones.data(), zones.size());
          // The store is padded with zeros to 135160 bytes, so a store that was never read goes
          // out as 135160 zero bytes.
          out.Zeros(kZoneStoreBytes - std::min(zones.size(), kZoneStoreBytes));
        };
        break;
      default: break;
    }
  }
}
