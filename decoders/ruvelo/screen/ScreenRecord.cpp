/*
 * Reads and writes the record information of instrument records. A table maps each item code to
 * the form its value takes in the stream and to the RecordInfo field that holds it, and
 * scr_read_info_item and scr_write_info_item dispatch on that form. The layout depends on the
 * version: version 0 is a fixed list of codes, version 1 a fixed sequence after the name and flags
 * word, and version 2 and above code-tagged items ended by a zero code. Codes read are appended to
 * info.codes, which the version-2 writer replays in order. Short and SPS report blocks reuse this
 * for each entry, and scr_load_record_blocks resets the renderer state and reads a record through
 * handlers built from the record-type table.
 */
#include "decoders/ruvelo/screen/ScreenRecord.h"

#include <algorithm>
#include <cstring>

#include "decoders/ruvelo/screen/ScannerZones.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsSection.h"
#include "decoders/ruvelo/screen/ChannelStore.h"
#include "decoders/ruvelo/screen/TofdRecords.h"
#include "decoders/ruvelo/screen/EddyCurrent.h"
#include "decoders/ruvelo/screen/Thickness.h"
#include "decoders/ruvelo/screen/VideoFrame.h"
#include "platform/TextCodec.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

using Field = std::span<std::uint8_t>;
using ConstField = std::span<const std::uint8_t>;

// Views any object's storage as writable bytes of its sizeof, so table rows can point at
// RecordInfo members of any type.
template <typename T>
Field BytesOf(T& value) {
  return Field(reinterpret_cast<std::uint8_t*>(&value), sizeof value);
}

// Always copies 4 bytes, so the field must hold at least 4; a 16-bit value is widened and stored
// as a full word.
void StoreWord(Field field, std::uint32_t value) { std::memcpy(field.data(), &value, 4); }
// Reads 4 bytes in host order; the Bytes2 writer truncates the result back to 16 bits.
std::uint32_t LoadWord(ConstField field) {
  std::uint32_t v;
  std::memcpy(&v, field.data(), 4);
  return v;
}

// The text of a field: up to its zero byte or the field's end.
std::string_view FieldText(ConstField field) {
  return platform::FixedText(field.data(), field.size());
}

// Once kInfoCodeLimit codes are held, further codes are dropped, so the version-2 writer will not
// emit them; a repeated code is appended again.
void Record(RecordInfo& info, std::uint32_t code) {
  if (info.codeCount < kInfoCodeLimit) info.codes[info.codeCount++] = code;
}

// How an item's value is stored in the record.
enum class Form {
  // The code carries no value bytes; reading it only records the code.
  Nothing,
  // A 16-bit value widened into a 32-bit field.
  Bytes2,
  Bytes4,
  Words3,      // three u32
  Counted,     // counted text
  CountedOr12, // counted text; 12 bytes in version 0 and below
  // A tag byte, then a text: 12 fixed bytes in version 0 and below, counted otherwise.
  Tagged,
  // One counted text in the slot's 52-byte short-text window.
  Short,
  // Two counted texts: the short text, then the pair caption.
  Double,
  // Version 1: tagged text plus a caption named by the tag; other versions: short text.
  Object,      // 0xC0010000
};

// One row of the code table; field gives the destination bytes inside a RecordInfo, and is null
// only for Nothing rows.
struct InfoItem {
  std::uint32_t code;
  Form form;
  Field (*field)(RecordInfo&);
};

// A captureless lambda, so it converts to the row's function pointer.
#define KL_FIELD(member) [](RecordInfo& i) { return Field(BytesOf(i.member)); }
#define KL_WORD(index) [](RecordInfo& i) { return Field(BytesOf(i.words[index])); }

// Looked up linearly by code. 0x800B0000 and 0xC00B0000 share defectCode, and 0xC0120000 and
// 0xC01A0000 share slotC0120000, so whichever of a pair is read later wins.
const InfoItem kInfoItems[] = {
    {0x40010000, Form::Counted, KL_FIELD(text40010000)},
    {0x40020000, Form::Counted, KL_FIELD(text40020000)},
    {0x40030000, Form::Counted, KL_FIELD(text40030000)},
    {0x80010000, Form::Counted, KL_FIELD(defectNumber)},
    {0x80020000, Form::Bytes2, KL_FIELD(word80020000)},
    {0x80040000, Form::Bytes4, KL_FIELD(defectOrientation)},
    {0x80050000, Form::Bytes4, KL_FIELD(defectLength)},
    {0x80060000, Form::Bytes4, KL_FIELD(defectHeight)},
    {0x80070000, Form::Bytes4, KL_FIELD(defectWidth)},
    {0x800B0000, Form::CountedOr12, KL_FIELD(defectCode)},
    {0xC00B0000, Form::CountedOr12, KL_FIELD(defectCode)},
    {0x80200000, Form::Tagged, KL_FIELD(slot80200000)},
    {0x80210000, Form::Tagged, KL_FIELD(slot80210000)},
    {0x80220000, Form::Tagged, KL_FIELD(slot80220000)},
    {0x80240000, Form::Tagged, KL_FIELD(slot80240000)},
    {0x80230000, Form::Bytes4, KL_FIELD(word80230000)},
    {0x80250000, Form::Short, KL_FIELD(slot80250000)},
    {0x80260000, Form::Counted, KL_FIELD(text80260000)},
    {0xC0010000, Form::Object, KL_FIELD(object)},
    {0xC0020000, Form::Tagged, KL_FIELD(neck)},
    {0xC0030000, Form::Nothing, nullptr},
    {0xC0050000, Form::Nothing, nullptr},
    {0xC0140000, Form::Nothing, nullptr},
    {0xC0150000, Form::Nothing, nullptr},
    {0xC0040000, Form::Tagged, KL_FIELD(crown)},
    {0xC0060000, Form::Counted, KL_FIELD(objectNumberText)},
    {0xC0070000, Form::Counted, KL_FIELD(meltNumber)},
    {0xC0080000, Form::Counted, KL_FIELD(plant)},
    {0xC0090000, Form::Counted, KL_FIELD(year)},
    {0xC00A0000, Form::Tagged, KL_FIELD(side)},
    {0xC00C0000, Form::Double, KL_FIELD(freePair1)},
    {0xC00D0000, Form::Double, KL_FIELD(freePair2)},
    {0xC00E0000, Form::Tagged, KL_FIELD(slotC00E0000)},
    {0xC0100000, Form::Tagged, KL_FIELD(objectNameSlot)},
    {0xC0110000, Form::CountedOr12, KL_FIELD(objectNumber)},
    {0xC0120000, Form::Tagged, KL_FIELD(slotC0120000)},
    {0xC01A0000, Form::Tagged, KL_FIELD(slotC0120000)},
    {0xC0130000, Form::Words3, KL_FIELD(positionBlock)},
    {0xC0160000, Form::Bytes4, KL_FIELD(xKm)},
    {0xC0170000, Form::Bytes4, KL_FIELD(yKm)},
    {0xC0180000, Form::Bytes4, KL_FIELD(wordC0180000)},
    {0xC0190000, Form::Counted, KL_FIELD(wheelNumber)},
    {0xC01B0000, Form::Counted, KL_FIELD(textC01B0000)},
    {0xC01C0000, Form::Counted, KL_FIELD(textC01C0000)},
    {0xC0200000, Form::Tagged, KL_FIELD(slotC0200000)},
    {0xC0290000, Form::Tagged, KL_FIELD(slotC0290000)},
    {0xC02A0000, Form::Tagged, KL_FIELD(slotC02A0000)},
    {0xC0210000, Form::Bytes4, KL_FIELD(wordC0210000)},
    {0xC0230000, Form::Bytes4, KL_WORD(0)},
    {0xC0240000, Form::Bytes4, KL_WORD(1)},
    {0xC0250000, Form::Bytes4, KL_WORD(2)},
    {0xC0220000, Form::Bytes4, KL_WORD(3)},
    {0xC0260000, Form::Bytes4, KL_WORD(4)},
    {0xC0270000, Form::Bytes4, KL_WORD(5)},
    {0xC0280000, Form::Bytes4, KL_WORD(6)},
};

#undef KL_FIELD
#undef KL_WORD

// Returns the first matching row, or null for a code the table does not hold.
const InfoItem* FindInfoItem(std::uint32_t code) {
  for (const InfoItem& item : kInfoItems)
    if (item.code == code) return &item;
  return nullptr;
}

// The TEXT text that the tag of a version-1 object slot names.
int ObjectKindText(std::uint32_t tag) {
  // Tags 0 to 15 index this array (tag 3 gives 915); tag 100 gives 916; any other tag gives 921,
  // the same as tag 0.
  static const int kTexts[] = {921, 922, 920, 915, 917, 912, 911, 913,
                               914, 918, 919, 923, 924, 925, 926, 910};
  if (tag < std::size(kTexts)) return kTexts[tag];
  if (tag == 100) return 916;
  return 921;
}

void SetText(Field field, std::string_view text) {
  // Zero-filling first means a shorter text ends in a zero; a text as long as the field keeps
  // none, and FieldText then stops at the field's end.
  std::fill(field.begin(), field.end(), 0);
  std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

}  // namespace

// ---------------------------------------------------------------- value forms

void scr_copy_bytes(std::span<std::uint8_t> field, std::size_t count, ByteReader& in) {
  // What the data block holds of the bytes is copied; a text longer than what is left
  // ends the reading there (the reads after it give 0), never restarts inside the text.
  const std::string_view bytes = in.View(std::min(count, in.Remaining()));
  // Bytes past the field's size are consumed but not stored. With count 10 and 6 bytes left, 6 are
  // viewed, copied, and the remaining 4 are skipped.
  std::copy_n(bytes.begin(), std::min(bytes.size(), field.size()), field.begin());
  if (bytes.size() < count) in.Skip(count - bytes.size());
}

void scr_read_counted_text(std::span<std::uint8_t> field, ByteReader& in) {
  // The length counts the trailing zero that scr_write_counted_text emits, so that zero is copied
  // back too.
  const std::uint16_t n = in.U16();
  std::fill(field.begin(), field.end(), 0);
  scr_copy_bytes(field, n, in);
}

void scr_read_tagged_text(std::span<std::uint8_t> slot, ByteReader& in, std::int32_t version) {
  const std::uint8_t tag = in.U8();
  std::fill(slot.begin(), slot.end(), 0);
  // The tag stays in byte 0; the text starts at kSlotTextOffset.
  slot[0] = tag;
  const Field text = slot.subspan(kSlotTextOffset);
  if (version <= 0)
    scr_copy_bytes(text, 12, in);
  else
    scr_read_counted_text(text, in);
}

void scr_read_short_text(std::span<std::uint8_t> slot, ByteReader& in) {
  // Only the 52-byte window and byte 4 change; the rest of the slot keeps what it held.
  scr_read_counted_text(slot.subspan(kShortTextOffset, 52), in);
  slot[4] = 0;
}

void scr_read_double_text(std::span<std::uint8_t> slot, ByteReader& in) {
  scr_read_counted_text(slot.subspan(kShortTextOffset, 52), in);
  // The pair caption is read into its own 52-byte window after the short text, in stream order.
  scr_read_counted_text(slot.subspan(kPairCaptionOffset, 52), in);
  slot[4] = 0;
}

void scr_read_name(std::span<std::uint8_t> name, ByteReader& in, std::int32_t version) {
  // scr_read_record_info calls this only for versions above 0; the 4-byte form serves other
  // callers.
  if (version <= 0) {
    std::fill(name.begin(), name.end(), 0);
    scr_copy_bytes(name.first(4), 4, in);
  } else {
    scr_read_counted_text(name, in);
  }
}

void scr_read_12_bytes(std::span<std::uint8_t> field, ByteReader& in) {
  std::fill(field.begin(), field.end(), 0);
  // Always consumes 12 bytes, or what is left of the block.
  scr_copy_bytes(field, 12, in);
}

void scr_read_trace320(std::span<std::uint32_t, kTrace320> trace, ByteReader& in) {
  // Each 16-bit sample is widened to 32 bits; the writer truncates it back.
  for (std::uint32_t& v : trace) v = in.U16();
}

void scr_write_counted_text(ByteWriter& out, std::span<const std::uint8_t> field) {
  const std::string_view text = FieldText(field);
  // The length is the text up to its first zero plus one. "AB" gives length 3, then A, B and 0; an
  // empty field gives length 1 and a single zero.
  out.U16(static_cast<std::uint16_t>(text.size() + 1)).Bytes(text).U8(0);
}

void scr_write_tagged_text(ByteWriter& out, std::span<const std::uint8_t> slot,
                           std::int32_t version) {
  out.U8(slot[0]);
  const ConstField text = slot.subspan(kSlotTextOffset);
  // The 12 raw bytes are written whether or not they hold a zero, matching the 12 bytes the reader
  // consumes.
  if (version <= 0)
    out.Bytes(text.data(), 12);
  else
    scr_write_counted_text(out, text);
}

void scr_write_12_bytes(ByteWriter& out, std::span<const std::uint8_t> field) {
  // The field must hold at least 12 bytes.
  out.Bytes(field.data(), 12);
}

void scr_write_trace320(ByteWriter& out, std::span<const std::uint32_t, kTrace320> trace) {
  // Values above 0xFFFF lose their high bits.
  for (std::uint32_t v : trace) out.U16(static_cast<std::uint16_t>(v));
}

void scr_write_short_text(ByteWriter& out, std::span<const std::uint8_t> slot) {
  // Only the 52-byte window is written; byte 4 and the rest of the slot are not stored.
  scr_write_counted_text(out, slot.subspan(kShortTextOffset, 52));
}

void scr_write_double_text(ByteWriter& out, std::span<const std::uint8_t> slot) {
  scr_write_counted_text(out, slot.subspan(kShortTextOffset, 52));
  scr_write_counted_text(out, slot.subspan(kPairCaptionOffset, 52));
}

void scr_write_name(ByteWriter& out, std::span<const std::uint8_t> name, std::int32_t version) {
  if (version <= 0)
    out.Bytes(name.data(), 4);
  else
    scr_write_counted_text(out, name);
}

// ---------------------------------------------------------------- record information

void scr_read_info_item(RecordInfo& info, ByteReader& in, std::uint32_t code,
                        std::int32_t version) {
  const InfoItem* item = FindInfoItem(code);
  // An unknown code is neither recorded nor consumed: the reader stays at the bytes that follow
  // the code.
  if (!item) return;
  // Only Nothing rows have no accessor, and they never touch the empty field.
  const Field field = item->field ? item->field(info) : Field();
  switch (item->form) {
    case Form::Nothing: break;
    case Form::Bytes2: StoreWord(field, in.U16()); break;
    case Form::Bytes4: StoreWord(field, in.U32()); break;
    case Form::Words3:
      // Three consecutive words; the field, positionBlock in the table, must hold 12 bytes.
      for (int i = 0; i < 3; ++i) StoreWord(field.subspan(4 * i, 4), in.U32());
      break;
    case Form::Counted: scr_read_counted_text(field, in); break;
    case Form::CountedOr12:
      if (version <= 0)
        scr_read_12_bytes(field, in);
      else
        scr_read_counted_text(field, in);
      break;
    case Form::Tagged: scr_read_tagged_text(field, in, version); break;
    case Form::Short: scr_read_short_text(field, in); break;
    case Form::Double: scr_read_double_text(field, in); break;
    case Form::Object:
      // The tagged read is limited to the first 56 bytes of the object field.
      if (version == 1) {
        scr_read_tagged_text(field.first(56), in, version);
        // Everything from kShortTextOffset on is then replaced by the TEXT text that the tag
        // names, so the shown kind follows the tag.
        SetText(field.subspan(kShortTextOffset), scr_text(ObjectKindText(field[0])));
      } else {
        // Non-1 versions hold a plain short text.
        scr_read_short_text(field, in);
      }
      break;
  }
  // Every known code is recorded after its value, Nothing rows included; this order is what the
  // version-2 writer replays.
  Record(info, code);
}

void scr_write_info_item(ByteWriter& out, const RecordInfo& info, std::uint32_t code,
                         std::int32_t version) {
  const InfoItem* item = FindInfoItem(code);
  if (!item) return;
  // The accessor only forms a span; the const_cast lets the read table serve the writer, which
  // only loads from it.
  const ConstField field = item->field ? item->field(const_cast<RecordInfo&>(info)) : ConstField();
  switch (item->form) {
    case Form::Nothing: break;
    // Keeps the low 16 bits, the inverse of the widening on read.
    case Form::Bytes2: out.U16(static_cast<std::uint16_t>(LoadWord(field))); break;
    case Form::Bytes4: out.U32(LoadWord(field)); break;
    case Form::Words3:
      for (int i = 0; i < 3; ++i) out.U32(LoadWord(field.subspan(4 * i, 4)));
      break;
    case Form::Counted: scr_write_counted_text(out, field); break;
    case Form::CountedOr12:
      if (version <= 0)
        scr_write_12_bytes(out, field);
      else
        scr_write_counted_text(out, field);
      break;
    case Form::Tagged: scr_write_tagged_text(out, field, version); break;
    case Form::Short: scr_write_short_text(out, field); break;
    case Form::Double: scr_write_double_text(out, field); break;
    case Form::Object:
      // Only the tagged text is written; the kind caption is not stored and is rebuilt from the
      // tag on the next read.
      if (version == 1)
        scr_write_tagged_text(out, field.first(56), version);
      else
        scr_write_short_text(out, field);
      break;
  }
}

namespace {

// The version-0 layout: these codes in this order, with no code words in the stream. It matches
// scr_read_fixed_info minus its trailing 16-bit word.
constexpr std::uint32_t kVersion0Items[] = {0xC0130000, 0xC0160000, 0xC0170000, 0x80050000,
                                            0xC0110000};

// A string_view made from a literal excludes its terminator, so a zero byte is never in the set.
bool IsIn(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// Version 1 carries the neck as a recorded item only when the name's second byte is 0, 1, 2, 3 or
// 7.
bool Version1RecordsNeck(const RecordInfo& info) { return IsIn(static_cast<char>(info.name[1]), "01237"); }
bool Version1RecordsCrown(const RecordInfo& info) {
  // The crown is a recorded item for a second byte of 0, 5 or 8, or for "90" in bytes 1 and 2.
  return IsIn(static_cast<char>(info.name[1]), "058") || (info.name[1] == '9' && info.name[2] == '0');
}

// The neck and crown texts are always in the stream. When the name does not select them they are
// still read into their fields, but their codes are not recorded.
void ReadVersion1(RecordInfo& info, ByteReader& in) {
  scr_read_info_item(info, in, 0xC0010000, 1);
  scr_read_info_item(info, in, 0xC0060000, 1);
  if (Version1RecordsNeck(info))
    scr_read_info_item(info, in, 0xC0020000, 1);
  else
    scr_read_tagged_text(info.neck, in, 1);
  if (Version1RecordsCrown(info)) {
    // 0xC0030000 and 0xC0050000 carry no bytes; they are only marked present around the crown.
    Record(info, 0xC0030000);
    scr_read_info_item(info, in, 0xC0040000, 1);
    Record(info, 0xC0050000);
  } else {
    scr_read_tagged_text(info.crown, in, 1);
  }
  for (std::uint32_t code : {0xC0070000u, 0xC0080000u, 0xC0090000u, 0xC00A0000u})
    scr_read_info_item(info, in, code, 1);
}

}  // namespace

void scr_read_record_info(RecordInfo& info, ByteReader& in, std::int32_t version) {
  // Only the code list is reset here; the other fields keep earlier values unless the caller
  // cleared them, as scr_load_record_blocks does.
  info.codeCount = 0;
  if (version == 0) {
    for (std::uint32_t code : kVersion0Items) scr_read_info_item(info, in, code, 0);
    return;
  }
  // Negative versions skip the name, read the flags word and fall into the code loop, where each
  // form picks its version-0 layout.
  if (version > 0) scr_read_name(info.name, in, version);
  info.flagsWord = in.U16();
  if (version == 1) {
    ReadVersion1(info, in);
    return;
  }
  for (;;) {
    const std::uint32_t code = in.U32();
    // Ends at a zero code or as soon as the reader fails; failure is checked after the code is
    // read.
    if (!in.Ok() || code == 0) return;
    scr_read_info_item(info, in, code, version);
  }
}

// The inverse of scr_read_record_info in the layout of a version; version 2 and above
// writes the codes present of the given classes (bits 30, 31 of the mask).
void scr_write_record_info_version(ByteWriter& out, const RecordInfo& info, std::int32_t version,
                                   std::uint32_t classMask) {
  if (version == 0) {
    for (std::uint32_t code : kVersion0Items) scr_write_info_item(out, info, code, 0);
    return;
  }
  // The same sequence as the reader: the name only above version 0, then the 16-bit flags word.
  if (version > 0) scr_write_name(out, info.name, version);
  out.U16(static_cast<std::uint16_t>(info.flagsWord));
  if (version == 1) {
    // Version 1 always writes the neck and crown, matching the reader, which always consumes them.
    for (std::uint32_t code : {0xC0010000u, 0xC0060000u, 0xC0020000u, 0xC0040000u, 0xC0070000u,
                               0xC0080000u, 0xC0090000u, 0xC00A0000u})
      scr_write_info_item(out, info, code, 1);
    return;
  }
  // Replays the recorded codes in read order, capped at the limit.
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(info.codeCount, kInfoCodeLimit); ++i) {
    const std::uint32_t code = info.codes[i];
    // Keeps a code only if bit 30 or 31 is set in both the code and the mask: with mask
    // 0x80000000, 0xC0010000 is kept and 0x40010000 is dropped.
    if ((code & classMask & 0xC0000000u) == 0) continue;
    out.U32(code);
    scr_write_info_item(out, info, code, version);
  }
  // The zero code that ends the reader's loop.
  out.U32(0);
}

void scr_write_record_info(ByteWriter& out, const RecordInfo& info, std::uint32_t classMask) {
  scr_write_record_info_version(out, info, 2, classMask);
}

void scr_read_fixed_info(ByteReader& in) {
  RecordInfo& info = Screen().info;
  // A fixed layout with no code words and no recorded codes.
  for (std::uint32_t& w : info.positionBlock) w = in.U32();
  info.xKm = in.U32();
  info.yKm = in.U32();
  info.defectLength = in.U32();
  scr_read_12_bytes(info.objectNumber, in);
  info.word80020000 = in.U16();
}

void scr_write_fixed_info(ByteWriter& out) {
  const RecordInfo& info = Screen().info;
  for (std::uint32_t w : info.positionBlock) out.U32(w);
  out.U32(info.xKm).U32(info.yKm).U32(info.defectLength);
  scr_write_12_bytes(out, info.objectNumber);
  out.U16(static_cast<std::uint16_t>(info.word80020000));
}

// ---------------------------------------------------------------- short report

void scr_read_short_report_header(const DeviceRecordHeader& header, std::string_view data) {
  ShortReport& report = Screen().shortReport;
  ByteReader in(data);
  // The header's data holds only the 16-bit entry count; the entries arrive in the report block.
  report.entryCount = in.U16();
  report.currentEntry = 1;
  // The header is kept so the type-4 writer can use its layout version later.
  report.header = header;
}

namespace {

// The entries of a report block: the date, time and entry byte of each, the defect number
// and scanner-name bytes in the SPS form, then its record information.
enum class ReportForm { Short, Sps };

void ReadReportEntries(const DeviceRecordHeader& header, const DeviceRecordBlock& block,
                       ReportForm form) {
  ShortReport& report = Screen().shortReport;
  ByteReader in(block.bytes);
  // Entries past kShortReportEntries are not read.
  const std::uint32_t count = std::min<std::uint32_t>(report.entryCount, kShortReportEntries);
  for (std::uint32_t i = 0; i < count && in.Ok(); ++i) {
    RecordInfo& entry = report.entries[i];
    entry.entryDate = {};
    for (int f = 0; f < 5; ++f) entry.entryDate[f] = in.U8();
    // The sixth byte is the year counted from 2000; the writer subtracts 2000 again.
    entry.entryDate[5] = 2000 + in.U8();
    entry.entryByte = in.U8();
    if (form == ReportForm::Sps) {
      entry.defectNumberWord = in.U16();
      entry.scannerNameByte = in.U8();
    }
    // Every entry's record information uses the header's layout version.
    scr_read_record_info(entry, in, static_cast<std::int32_t>(header.layoutVersion));
  }
}

void WriteReportEntries(ByteWriter& out, std::int32_t version, ReportForm form) {
  const ShortReport& report = Screen().shortReport;
  const std::uint32_t count = std::min<std::uint32_t>(report.entryCount, kShortReportEntries);
  for (std::uint32_t i = 0; i < count; ++i) {
    const RecordInfo& entry = report.entries[i];
    for (int f = 0; f < 5; ++f) out.U8(static_cast<std::uint8_t>(entry.entryDate[f]));
    // Years outside 2000 to 2255 wrap when truncated to a byte.
    out.U8(static_cast<std::uint8_t>(entry.entryDate[5] - 2000));
    out.U8(static_cast<std::uint8_t>(entry.entryByte));
    if (form == ReportForm::Sps)
      out.U16(static_cast<std::uint16_t>(entry.defectNumberWord)).U8(entry.scannerNameByte);
    // Mask 0xC0000000 keeps every recorded code with bit 30 or 31 set.
    scr_write_record_info_version(out, entry, version, 0xC0000000u);
  }
}

}  // namespace

void scr_read_short_report_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block) {
  ReadReportEntries(header, block, ReportForm::Short);
}

void scr_read_sps_report_block(const DeviceRecordHeader& header, const DeviceRecordBlock& block) {
  ReadReportEntries(header, block, ReportForm::Sps);
}

void scr_write_short_report_header(ByteWriter& out) {
  out.U16(static_cast<std::uint16_t>(Screen().shortReport.entryCount));
}

void scr_write_short_report_block(ByteWriter& out, std::int32_t version) {
  WriteReportEntries(out, version, ReportForm::Short);
}

void scr_write_sps_report_block(ByteWriter& out, std::int32_t version) {
  WriteReportEntries(out, version, ReportForm::Sps);
}

// ---------------------------------------------------------------- reading a record

std::vector<RuveloRecordType>& scr_record_types() {
  // Built once, on the first call, with the binders applied.
  static std::vector<RuveloRecordType> table = [] {
    std::vector<RuveloRecordType> rows;
    const std::pair<std::int32_t, const char*> kRows[] = {
        {256, "SettingsUZ"},   {257, "SettingsUZ"},     {259, "ProtocolA"},
        {4355, "ProtocolB"},   {512, "SettingsUZT"},    {513, "SettingsUZT"},
        {517, "ReportUZT"},    {768, "SettingsVT"},     {769, "SettingsVT"},
        {771, "ProtocolVT"},   {1024, "SettingsUSK"},   {1027, "ProtocolA"},
        {5123, "ProtocolB_USK"}, {4, "ReportShort"},    {8, "VideoFrame"},
        {1536, "SettingsSVK"}, {1537, nullptr},         {1539, "ProtocolSVK"},
        {13824, "SettingsSPS"}, {13825, nullptr},       {13827, "ProtocolSPS"},
        {30211, "ProtocolSPS_CONTROL"}, {13828, "ReportSPS"}, {1280, "SettingsTOFD"},
        {1281, nullptr},       {1283, "ProtocolA_TOFD"}, {5379, "ProtocolB_TOFD"},
    };
    for (const auto& [type, name] : kRows) {
      RuveloRecordType row;
      row.recordType = type;
      row.name = name;
      // Types 4 and 13828 share the header reader and writer; only type 4 gets block handlers
      // here.
      if (type == 4 || type == 13828) {
        row.readHeaderAndData = scr_read_short_report_header;
        row.writeHeaderAndData = scr_write_short_report_header;
      }
      if (type == 4) {
        row.readBlock = scr_read_short_report_block;
        // The int argument is ignored; the layout version comes from the header kept when the
        // record was read.
        row.writeBlock = [](ByteWriter& out, int) {
          scr_write_short_report_block(
              out, static_cast<std::int32_t>(Screen().shortReport.header.layoutVersion));
        };
      }
      rows.push_back(std::move(row));
    }
    // Each record family binds its readers and writers to its rows here (one line each).
    scr_bind_settings_records(rows);
    scr_bind_eddy_records(rows);
    scr_bind_video_records(rows);
    scr_bind_thickness_records(rows);
    scr_bind_protocol_records(rows);
    scr_bind_channel_records(rows);
    scr_bind_scanner_records(rows);
    scr_bind_tofd_records(rows);
    return rows;
  }();
  return table;
}

// Linear scan, first match. The pointer refers into the static vector, so growing that vector can
// invalidate it.
RuveloRecordType* scr_record_type(std::int32_t recordType) {
  for (RuveloRecordType& row : scr_record_types())
    if (row.recordType == recordType) return &row;
  return nullptr;
}

void scr_set_record(std::string_view bytes) { Screen().record.assign(bytes); }

const std::uint8_t* scr_parse_record_prefix(const std::uint8_t* record, std::size_t length) {
  RendererState& s = Screen();
  // State is reset before any check, so a failed call leaves a cleared prefix and header.
  s.readError = kRecordReadOk;
  s.prefix = {};
  s.header = {};
  if (!record) {
    s.readError = kRecordBad;
    return nullptr;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(record), length);
  DeviceRecordParts parts;
  // Both the parse and the fit check must succeed; what the parse filled in is kept even on
  // failure.
  const bool read = ParseRecordPrefix(bytes, kDataBlockLimit, parts) && DeviceRecordFits(bytes, parts);
  s.prefix = parts.prefix;
  s.header = parts.header;
  if (!read) {
    s.readError = kRecordBad;
    return nullptr;
  }
  // Points at the data block inside the caller's buffer.
  return record + parts.dataOffset;
}

int scr_load_record_blocks() { return scr_load_record_blocks(Screen().record); }

int scr_load_record_blocks(std::string_view record) {
  RendererState& s = Screen();
  // Every block a record fills starts clean: a field the record does not carry shows
  // nothing, never an earlier record's value.
  s.info = RecordInfo{};
  s.shortReport = ShortReport{};
  s.dataBlock.fill(0);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.data());
  // The prefix pass fills prefix and header and rejects a bad record before the full read.
  if (!scr_parse_record_prefix(bytes, record.size())) return 0;

  // The handlers are rebuilt on each call; they capture rows of the static table and the state by
  // reference, which stay valid while the read runs.
  std::vector<RecordTypeHandler> table;
  for (const RuveloRecordType& row : scr_record_types()) {
    RecordTypeHandler handler;
    handler.recordType = row.recordType;
    handler.readHeaderAndData = [&row, &s](const DeviceRecordHeader& header, std::string_view data) {
      // The data block is copied, truncated to the state's buffer, before the type's own reader
      // runs.
      std::copy_n(data.begin(), std::min(data.size(), s.dataBlock.size()), s.dataBlock.begin());
      if (row.readHeaderAndData) row.readHeaderAndData(header, data);
    };
    handler.readBlock = row.readBlock;
    table.push_back(std::move(handler));
  }
  DeviceRecordParts parts;
  if (!ReadDeviceRecord(record, kDataBlockLimit, table, parts)) {
    // The reader's error replaces the kRecordReadOk set by the prefix pass.
    s.readError = parts.error;
    return 0;
  }
  return 1;
}

std::size_t scr_rle_expand(std::size_t storedSize, const std::uint8_t* stored, std::uint8_t* out,
                           std::size_t unpackedSize) {
  const std::string bytes =
      ExpandRle(std::string_view(reinterpret_cast<const char*>(stored), storedSize),
                static_cast<std::uint32_t>(std::min<std::size_t>(unpackedSize, UINT32_MAX)));
  // out must have room for the returned count of bytes.
  std::copy(bytes.begin(), bytes.end(), out);
  return bytes.size();
}
