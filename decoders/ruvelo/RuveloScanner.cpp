// The scanner parameters of the scanner protocol (record type 1539).
#include "decoders/ruvelo/CRecordRuvelo.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "platform/NumberFormat.h"

using platform::FormatC;

// Adds nothing for any record type but 1539. Each key is bound to the settings item of its caption
// through AddSetting, in table order.
void CRecordRuvelo::AddScannerParameters() {
  if (recordType != 1539) return;
  static constexpr std::pair<const char*, int> kScanner[] = {
      {"psvkScanerNumber", 1129},   {"psvkScanerProduct", 1130},     {"psvkScanerVendor", 1133},
      {"psvkScanerZoneCount", 1135}, {"psvkScanerAppointment", 1125}, {"psvkScanerYear", 1134},
      {"psvkScanerEncoder", 1127},  {"psvkScanerQualification", 1131},
      {"psvkScanerFrequency", 1128}};
  for (const auto& [key, caption] : kScanner) AddSetting(key, caption);
}

void CRecordRuvelo::AddScannerZoneParameters() {
  if (recordType != 1539) return;
  AddSetting("psvkScanerUsil", ItemFamily::ScannerSettings, 1132);
  AddPlain("psvkNumberActivZona", "", "",
           FormatC("Номер зоны  %d", scr_active_probe_index() + 1));
  AddPlain("psvkNameActivVTP", "", "", ScreenUtf8(scr_probe_caption()));
  // The gain is read as a signed byte and divided by 20, so a stored 236 becomes -20 and prints as
  // -1.00.
  const auto excess = static_cast<std::int8_t>(Screen().scanner.gain);
  AddPlain("psvkKoefUsil", "", "", FormatC("Превышение над колиб.усил.  %4.2f", excess / 20.0));
}
