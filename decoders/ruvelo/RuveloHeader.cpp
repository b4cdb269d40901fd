// The nine header parameters every Ruvelo record starts with, and the device version with
// the device variant it reveals.
#include "decoders/ruvelo/CRecordRuvelo.h"
#include "decoders/common/DeviceVersions.h"
#include "decoders/ruvelo/screen/ScreenResources.h"
#include "platform/NumberFormat.h"
#include "platform/TextCodec.h"
#include "runtime/KLResources.h"

using platform::FormatC;

namespace {

// Screen texts of the device model names by device kind 0 to 8.
constexpr int kDeviceNameTexts[] = {1094, 1092, 1091, 1090, 1088, 1089, 0, 1093, 0};
// Longest device name kept in pDeviceName; the converted screen text is cut to this many with
// platform::Utf8Left.
constexpr std::size_t kDeviceNameChars = 19;

// The version screen item of the record type's screen family; null for other types.
const ScreenItem* VersionItem(std::int32_t recordType) {
  // Each family's version item is looked up by this caption text number. The protocol parameters
  // use the same number as kVariantCaption.
  constexpr int kVersionCaption = 1590;
  switch (recordType) {
    case 256: case 259: case 1027: case 4355: case 5123:
      return RuveloSettingsItem(ItemFamily::Ultrasonic, kVersionCaption);
    case 768: case 771:
      return RuveloSettingsItem(ItemFamily::EddyCurrent, kVersionCaption);
    case 13824: case 13827:
      return RuveloSettingsItem(ItemFamily::Scanner, kVersionCaption);
    case 4: case 13828:
      return RuveloSettingsItem(ItemFamily::Report, kVersionCaption);
    case 512: case 517:
      return RuveloSettingsItem(ItemFamily::Thickness, kVersionCaption);
    default: return nullptr;
  }
}

// Picks the language text that names the kind of control for the record type. 13827 takes text 200
// only when the stored type is 30211, and otherwise 68 like the eddy-current and scanner types. An
// unlisted type returns an empty string without reading the texts.
std::string ControlType(std::int32_t recordType, std::int32_t storedType) {
  int text = 0;
  switch (recordType) {
    case 256: case 259: case 1027: case 1280: case 4355: case 5123: text = 78; break;
    case 512: case 517: text = 79; break;
    case 13827: text = storedType == 30211 ? 200 : 68; break;
    case 768: case 771: case 1536: case 1539: case 13824: text = 68; break;
    default: return {};
  }
  return KLResources::instance().language_text(text);
}

}  // namespace

std::string CRecordRuvelo::DeviceVersion() {
  const int kind = deviceKind;
  const bool screenForm = (kind == 4 || kind == 5 || kind == 7) &&
                          recordType != 8 && recordType != 1536 && recordType != 1539;
  if (!screenForm)
    return FormatC("%02d.%02d.%02d.%02d", prefixCopy.VersionPart(0), prefixCopy.VersionPart(1),
                   prefixCopy.VersionPart(2), prefixCopy.VersionPart(3));
  const ScreenItem* item = VersionItem(recordType);
  const std::string raw = item ? scr_item_value(*item) : std::string();
  const int language = KLResources::instance().language_index();
  // The first byte of the screen value is matched against each row's first character for the
  // current language; only language indexes 0 to 2 have a column. The first matching row wins. It
  // sets deviceVariant, which later parameter choices read, and its text is returned after the
  // kind's prefix.
  if (!raw.empty() && language >= 0 && language <= 2) {
    const auto first = static_cast<unsigned char>(raw[0]);
    for (const DeviceVersionRow& row : kDeviceVersionRows) {
      if (row.first[language] != first) continue;
      deviceVariant = row.variant;
      return DeviceVersionPrefix(row, kind) + Text(row.text);
    }
  }
  // With no match (no item, an empty value or another language), the value is returned converted,
  // and deviceVariant keeps what it held.
  return ScreenUtf8(raw);
}

void CRecordRuvelo::AddHeaderParameters() {
  const DeviceRecordHeader& h = headerCopy;
  AddPlain("pRecordNumber", Text(132), "", FormatC("%d", static_cast<int>(h.secondCode)));
  AddPlain("pControlType", "", "", ControlType(recordType, storedType));
  // Prints day.month.two-digit year: day 5, month 3, year 2024 give "05.03.24".
  AddPlain("pCreationDate", Text(46), "",
           FormatC("%02i%c%02i%c%02i", h.day, '.', h.month, '.', h.year - 2000));
  AddPlain("pCreationTime", "", "", FormatC("%02i:%02i", h.hour, h.minute));
  // A kind outside 0 to 8 falls back to kind 0's name, which keeps the table index in range.
  const int kind = deviceKind >= 0 && deviceKind <= 8 ? deviceKind : 0;
  AddPlain("pDeviceName", Text(67), "",
           platform::Utf8Left(ScreenUtf8(scr_text(kDeviceNameTexts[kind])), kDeviceNameChars));
  AddPlain("pDeviceNumber", Text(37), "",
           FormatC("%05d", static_cast<int>(prefixCopy.DeviceNumber())));
  // DeviceVersion can set deviceVariant while this entry is built.
  AddPlain("pDeviceVersion", Text(80), "", DeviceVersion());
  AddPlain("pLastName", Text(62), "",
           ScreenUtf8(platform::FixedText(h.name.data(), h.name.size())));
  AddPlain("pComment", Text(63), "", ScreenUtf8(h.KeptText()));
  // headerCount is the length of the whole parameter list once these nine entries are in.
  headerCount = static_cast<std::int32_t>(parameters.size());
}
