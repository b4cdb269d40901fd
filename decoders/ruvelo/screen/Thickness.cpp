/*
 * Reads and writes the thickness records and builds the texts of their report. The settings
 * records 512 and 513 and the report 517 carry the common settings section followed by the
 * thickness values. The report also carries a measurement count, which caps how many entries of
 * the table block are read or written. scr_depth_statistics then derives the extremes, mean,
 * spread and status from the table. scr_thickness_cell formats one cell by copying a measurement
 * field into a cell member, which the column's ValueItem reads through the THICK accessors.
 */
#include "decoders/ruvelo/screen/Thickness.h"

#include <algorithm>
#include <cmath>

#include "decoders/ruvelo/screen/ItemTests.h"
#include "decoders/ruvelo/screen/ScreenItems.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "decoders/ruvelo/screen/SettingsSection.h"
#include "platform/NumberFormat.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

ThicknessSettings& Thick() { return Screen().thickness; }

template <typename T>
std::span<const std::uint8_t> ConstBytes(const T& value) {
  return {reinterpret_cast<const std::uint8_t*>(&value), sizeof value};
}

// Each accessor returns the member's bytes when the item is formatted, so items always show the
// current cell and setting values.
#define THICK(member) [] { return ConstBytes(Screen().thickness.member); }

const IntFormat kPlainInt{};
const IntFormat kNumberWidth{"3"};
const FloatFormat kMagnitude{};
const FlagFormat kGainBlockFlag{kThicknessGainBlock, 2040, 2041, 2040, 2041};
const FlagFormat kMeasureTypeFlag{kThicknessMeasureType, 2040, 2041, 2040, 2041};
const FlagFormat kDepthHandFlag{kThicknessDepthHand, 2040, 2041, 2040, 2041};
const FlagFormat kWithinFlag{1, 2040, 2041, 2040, 2041};
constexpr int kMillimetres = 33;

// The report's columns.
const ValueItem vNumber{kValueInt, THICK(cellNumber), &kNumberWidth};
const ValueItem vX{kValueInt, THICK(cellX), &kPlainInt, 0, 157};
const ValueItem vY{kValueInt, THICK(cellY), &kPlainInt, 0, 157};
const ValueItem vClock{kValueInt, THICK(cellClock), &kPlainInt};
const ValueItem vThick{kValueFloat, THICK(cellThickness), &kMagnitude, 0, 157};
const ValueItem vDeviation{kValueFloat, THICK(cellDeviation), &kMagnitude, 0, 157};
const ValueItem vWithin{kValueFlag, THICK(cellWithin), &kWithinFlag};
std::string_view CaptionX() { return "X"; }
std::string_view CaptionY() { return "Y"; }
const ScreenItem kNumberItem{0, 132, nullptr, &vNumber};
const ScreenItem kDateItem{0, 152};
const ScreenItem kTimeItem{0, 169};
const ScreenItem kXItem{1, -1, CaptionX, &vX};
const ScreenItem kYItem{1, -1, CaptionY, &vY};
const ScreenItem kClockItem{0, 150, nullptr, &vClock};
const ScreenItem kThickItem{0, 168, nullptr, &vThick};
// The deviation needs a nominal thickness, the within-limits mark a limit.
const ScreenItem kDeviationItem{0, 155, nullptr, &vDeviation, scr_test_no_nominal};
const ScreenItem kWithinItem{0, 156, nullptr, &vWithin, scr_test_no_limits};

struct Column {
  const ScreenItem* item;
  int position, captionPosition;
};
// Any column index outside 0–7, including negative ones, selects the row-number column.
const Column kNumberColumn{&kNumberItem, 1, 1};
// Each entry gives the column's text position and caption position. Its index is the case number
// in scr_thickness_cell.
const Column kColumns[] = {
    {&kDateItem, 6, 6},   {&kTimeItem, 17, 17},      {&kXItem, 28, 34},      {&kYItem, 36, 40},
    {&kClockItem, 43, 46}, {&kThickItem, 52, 54}, {&kDeviationItem, 60, 62}, {&kWithinItem, 67, 69},
};

// The settings items of the thickness keys.
const ValueItem vMeasureType{kValueFlag, THICK(flags), &kMeasureTypeFlag};
const ValueItem vBackWall{kValueInt, THICK(backWall), &kPlainInt};
const ValueItem vReferenceDepth{kValueFloat, THICK(referenceDepth), &kMagnitude, 0, kMillimetres};
const ValueItem vGainBlock{kValueFlag, THICK(flags), &kGainBlockFlag};
const ValueItem vDepthHand{kValueFlag, THICK(flags), &kDepthHandFlag};
const ValueItem vDepthSize{kValueInt, THICK(depthSize), &kPlainInt};
const ValueItem vNominal{kValueFloat, THICK(nominal), &kMagnitude, 0, kMillimetres};
const ValueItem vLower{kValueFloat, THICK(lowerLimit), &kMagnitude, 0, kMillimetres};
const ValueItem vUpper{kValueFloat, THICK(upperLimit), &kMagnitude, 0, kMillimetres};
// The report's measurement count and its statistics (scr_depth_statistics).
const ValueItem vCount{kValueInt, THICK(count), &kPlainInt};
const ValueItem vMinimum{kValueFloat, THICK(minimum), &kMagnitude, 0, kMillimetres};
const ValueItem vMaximum{kValueFloat, THICK(maximum), &kMagnitude, 0, kMillimetres};
const ValueItem vMean{kValueFloat, THICK(mean), &kMagnitude, 0, kMillimetres};
const ValueItem vSpread{kValueFloat, THICK(deviation), &kMagnitude, 0, kMillimetres};
// The version item: the variant text of the settings section the thickness records carry.
const ValueItem vVariant{kValueText, [] { return ConstBytes(Screen().settings.variantText); }};
const ScreenItem kVersionItem{0, 1590, nullptr, &vVariant};
// Mutable: the availability tests are attached to them.
ScreenItem kSettingsItems[] = {
    {0, 1386, nullptr, &vMeasureType}, {0, 1381, nullptr, &vBackWall},
    {0, 1377, nullptr, &vReferenceDepth}, {0, 1379, nullptr, &vGainBlock},
    {0, 1378, nullptr, &vDepthHand}, {0, 1384, nullptr, &vDepthSize},
    {0, 1383, nullptr, &vNominal}, {0, 1382, nullptr, &vLower},
    {0, 1380, nullptr, &vUpper},
    {0, 20, nullptr, &vCount}, {0, 1372, nullptr, &vMinimum},
    {0, 1371, nullptr, &vMaximum}, {0, 1370, nullptr, &vMean},
    {0, 1373, nullptr, &vSpread},
};

#undef THICK

// Rows 1 to 9: the settings section's common part and the thickness values.
void ReadSettingsRows(ByteReader& in, std::int32_t version) {
  ThicknessSettings& t = Thick();
  // The common section comes first and the thickness values follow in this order.
  // WriteSettingsRows mirrors the order, and the back wall takes a single byte.
  ReadSettingsSection(Screen().settings, in, version);
  t.backWall = in.U8();
  t.flags = in.U32();
  t.valueZ = in.U32();
  t.depthSize = in.U32();
  t.referenceDepth = in.F32();
  t.nominal = in.F32();
  t.lowerLimit = in.F32();
  t.upperLimit = in.F32();
}

void WriteSettingsRows(ByteWriter& out, std::int32_t version) {
  const ThicknessSettings& t = Thick();
  WriteSettingsSection(out, Screen().settings, version);
  out.U8(static_cast<std::uint8_t>(t.backWall)).U32(t.flags).U32(t.valueZ).U32(t.depthSize);
  out.F32(t.referenceDepth).F32(t.nominal).F32(t.lowerLimit).F32(t.upperLimit);
}

bool WithinLimits(float t) {
  const ThicknessSettings& s = Thick();
  // Being below the lower limit always fails. An upper limit of 0 means no upper bound: with
  // limits 5 and 0, a thickness of 7 is within.
  if (t < s.lowerLimit) return false;
  return !(s.upperLimit != 0 && t > s.upperLimit);
}

}  // namespace

void scr_read_thickness_settings(const DeviceRecordHeader& header, std::string_view data) {
  // The header is kept so the bound writer reuses its layout version.
  Thick().header = header;
  ByteReader in(data);
  ReadSettingsRows(in, static_cast<std::int32_t>(header.layoutVersion));
}

void scr_read_thickness_report(const DeviceRecordHeader& header, std::string_view data) {
  ThicknessSettings& t = Thick();
  RecordInfo& info = Screen().info;
  t.protocolHeader = header;
  const auto version = static_cast<std::int32_t>(header.layoutVersion);
  ByteReader in(data);
  ReadSettingsRows(in, version);
  // Two info items, a 16-bit word and the 16-bit count follow the settings rows. The report writer
  // emits them in the same order.
  scr_read_info_item(info, in, 0xC0100000, version);
  scr_read_info_item(info, in, 0xC0110000, version);
  info.word80020000 = in.U16();
  // The table holds 100 measurements: a larger count counts as 100.
  t.count = std::min<std::uint32_t>(in.U16(), kMeasurementLimit);
}

void scr_read_thickness_table(const DeviceRecordHeader&, const DeviceRecordBlock& block) {
  ThicknessSettings& t = Thick();
  ByteReader in(block.bytes);
  // The count is capped again here, so a count set elsewhere still cannot pass the 100 entries.
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(t.count, kMeasurementLimit); ++i) {
    Measurement& m = t.table[i];
    // Each entry is cleared first. Its layout is a float thickness, three 32-bit values and six
    // bytes, with the year stored as an offset from 2000.
    m = Measurement{};
    if (!in.Has(kMeasurementBytes)) continue;  // the block ends: the entry stays clear
    m.thickness = in.F32();
    m.x = in.U32();
    m.y = in.U32();
    m.clock = in.U32();
    m.hour = in.U8();
    m.minute = in.U8();
    m.second = in.U8();
    m.day = in.U8();
    m.month = in.U8();
    m.year = 2000 + in.U8();
  }
}

void scr_write_thickness_settings(ByteWriter& out, std::int32_t version) {
  WriteSettingsRows(out, version);
}

void scr_write_thickness_report(ByteWriter& out, std::int32_t version) {
  const RecordInfo& info = Screen().info;
  WriteSettingsRows(out, version);
  scr_write_info_item(out, info, 0xC0100000, version);
  scr_write_info_item(out, info, 0xC0110000, version);
  out.U16(static_cast<std::uint16_t>(info.word80020000));
  out.U16(static_cast<std::uint16_t>(Thick().count));
}

void scr_write_thickness_table(ByteWriter& out) {
  const ThicknessSettings& t = Thick();
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(t.count, kMeasurementLimit); ++i) {
    const Measurement& m = t.table[i];
    out.F32(m.thickness).U32(m.x).U32(m.y).U32(m.clock);
    // The year goes back as its offset from 2000. Each of the six values is cut to 8 bits.
    for (std::int32_t v : {m.hour, m.minute, m.second, m.day, m.month, m.year - 2000})
      out.U8(static_cast<std::uint8_t>(v));
  }
}

void scr_depth_statistics() {
  ThicknessSettings& s = Thick();
  // Everything is reset first, so an empty table leaves zero statistics and status 0.
  s.minimum = s.maximum = s.mean = s.deviation = 0;
  s.cellDeviation = 0;
  s.status = 0;
  const std::uint32_t n = std::min<std::uint32_t>(s.count, kMeasurementLimit);
  if (n == 0) return;  // no thickness: every value stays 0
  // The extremes start at the first entry, so the loop compares only from the second entry on.
  s.minimum = s.maximum = s.table[0].thickness;
  float sum = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const float t = s.table[i].thickness;
    if (i > 0) {
      if (t < s.minimum) s.minimum = t;
      if (t > s.maximum) s.maximum = t;
    }
    sum += t;
  }
  s.mean = sum / static_cast<float>(n);
  float squares = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Each square is added in double precision and then stored back as a float.
    const double d = static_cast<double>(s.table[i].thickness) - static_cast<double>(s.mean);
    squares = static_cast<float>(static_cast<double>(squares) + d * d);
  }
  // One measurement has no spread.
  s.deviation = n > 1 ? static_cast<float>(std::sqrt(static_cast<double>(squares) / (n - 1))) : 0.0f;
  // Status 2 means the minimum and maximum lie within the limits; a limit of 0 drops that side's
  // check.
  if ((s.minimum >= s.lowerLimit || s.lowerLimit == 0) && (s.upperLimit >= s.maximum || s.upperLimit == 0))
    s.status = 2;
}

int scr_thickness_cell(int row, int column, std::string& text) {
  text.clear();
  const Column& col = column >= 0 && column < static_cast<int>(std::size(kColumns))
                          ? kColumns[static_cast<std::size_t>(column)]
                          : kNumberColumn;
  // A negative row asks for the caption, which is returned with the caption position.
  if (row < 0) {
    text = scr_item_caption(*col.item);
    return col.captionPosition;
  }
  ThicknessSettings& s = Thick();
  // Rows past the table give an empty text at the column's position.
  if (row >= kMeasurementLimit) return col.position;
  const Measurement& m = s.table[static_cast<std::size_t>(row)];
  switch (column) {
    case 0:
      // The date prints as day-month-year: 5, 3 and 2021 give "05-03-2021".
      text = platform::FormatC("%02i%c%02i%c%02i", m.day, '-', m.month, '-', m.year);
      break;
    case 1: text = platform::FormatC("%02i:%02i", m.hour, m.minute); break;
    case 2:
      s.cellX = m.x;
      text = scr_item_value(*col.item);
      break;
    case 3:
      s.cellY = m.y;
      text = scr_item_value(*col.item);
      break;
    case 4:
      s.cellClock = m.clock;
      text = scr_item_value(*col.item);
      break;
    case 5:
      s.cellThickness = m.thickness;
      text = scr_item_value(*col.item);
      break;
    case 6:
      // When the item's test returns true, the cell stays empty. The deviation uses cellThickness,
      // which column 5 sets, so column 5 must be asked for first in each row.
      if (col.item->test()) break;
      s.cellDeviation = s.cellThickness - s.nominal;
      text = scr_item_value(*col.item);
      break;
    case 7:
      // This uses the same cellThickness as column 6. It stores 1 or 0 for the flag item's bit 1.
      if (col.item->test()) break;
      s.cellWithin = WithinLimits(s.cellThickness) ? 1u : 0u;
      text = scr_item_value(*col.item);
      break;
    default:
      // Row numbers shown are 1-based.
      s.cellNumber = row + 1;
      text = scr_item_value(*col.item);
      break;
  }
  return col.position;
}

void scr_bind_thickness_records(std::vector<RuveloRecordType>& rows) {
  for (RuveloRecordType& row : rows) {
    // 512 and 513 share one reader and writer. Only 517 also binds the table block.
    if (row.recordType == 512 || row.recordType == 513) {
      row.readHeaderAndData = scr_read_thickness_settings;
      row.writeHeaderAndData = [](ByteWriter& out) {
        scr_write_thickness_settings(out, static_cast<std::int32_t>(Thick().header.layoutVersion));
      };
    } else if (row.recordType == 517) {
      row.readHeaderAndData = scr_read_thickness_report;
      row.writeHeaderAndData = [](ByteWriter& out) {
        scr_write_thickness_report(out, static_cast<std::int32_t>(Thick().protocolHeader.layoutVersion));
      };
      row.readBlock = scr_read_thickness_table;
      // The block index is ignored: one table makes up the whole block.
      row.writeBlock = [](ByteWriter& out, int) { scr_write_thickness_table(out); };
    }
  }
}

void scr_bind_thickness_items(std::vector<SettingsItemRow>& rows) {
  // The settings items go to the ultrasonic family and the version item to the thickness family.
  // The rows point into these static items.
  for (const ScreenItem& item : kSettingsItems) rows.push_back({ItemFamily::Ultrasonic, item.caption, &item});
  rows.push_back({ItemFamily::Thickness, kVersionItem.caption, &kVersionItem});
}
