/*
 * Keeps the eight instrument-type names of the current language in a mutex-guarded table of
 * zero-ended slots. LoadDeviceTypeNames fills the table, and DeviceTypeSlot and DeviceTypeName
 * copy out of it. A second cache, rebuilt only when LanguageTextsVersion changes, holds each
 * code's built-in name and its text in every dictionary language. DeviceTypeNamesOfEveryLanguage
 * joins the current name to that cache, and DeviceTypeTextsOfEveryLanguage uses those lists to
 * rewrite a text's device name into every language.
 */
#include "config/DeviceTypes.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "config/Language.h"
#include "platform/TextCodec.h"

const char kUnnamedDevice[] = "Unnamed device";

namespace {

const char* const kDefaults[8] = {
    "ЛК-71Р", "ЛК-62", "ЛК-54", "ЛК-45Р", "ЛК-36Р", "Корван НР58", "Корван НР-31", "Корван НР-240",
};

struct Table {
  std::mutex mutex;
  std::array<TDeviceTypeSlot, 8> slots{};
};

Table& DeviceTypeTable() {
  static Table table;
  return table;
}

}  // namespace

void LoadDeviceTypeNames() {
  // The names are cut into a local array first and put in under the lock in one assignment, so a
  // reader never sees a table that is half old and half new.
  std::array<TDeviceTypeSlot, 8> filled{};
  for (int code = 1; code <= 8; ++code) {
    const std::string text =
        GetLanguageText("TYPEDEVICE_Enum" + std::to_string(code), kDefaults[code - 1]);
    // 19 characters take at most 76 bytes, so the slot's last byte stays zero; the byte
    // cut only guards against text that is not UTF-8 at all.
    const std::string name = platform::Utf8LeftBytes(
        platform::Utf8Left(text, kDeviceTypeNameChars), kDeviceTypeSlotBytes - 1);
    // The slot starts zero-filled and name.size() is at most 76 of its 77 bytes, so the copy
    // always leaves a terminating zero.
    std::memcpy(filled[static_cast<std::size_t>(code - 1)].data(), name.data(), name.size());
  }
  auto& table = DeviceTypeTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.slots = filled;
}

TDeviceTypeSlot DeviceTypeSlot(int code) {
  if (code < 1 || code > 8) return TDeviceTypeSlot{};
  auto& table = DeviceTypeTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.slots[static_cast<std::size_t>(code - 1)];
}

std::string DeviceTypeName(int code) {
  if (code < 1 || code > 8) return kUnnamedDevice;
  const TDeviceTypeSlot slot = DeviceTypeSlot(code);
  return std::string(platform::FixedText(slot.data(), slot.size()));
}

namespace {

// A name as a slot keeps it.
std::string SlotName(const std::string& text) {
  return platform::Utf8LeftBytes(platform::Utf8Left(text, kDeviceTypeNameChars),
                                 kDeviceTypeSlotBytes - 1);
}

// The built-in name of a code and its texts in each language of the dictionary, read again
// only once the dictionary changed (a record's save asks for them all).
std::vector<std::string> DictionaryNames(int code) {
  static std::mutex mutex;
  // Empty until the first call, so the first call always reads; later calls read again only when
  // the version differs.
  static std::optional<std::uint64_t> readAt;
  static std::array<std::vector<std::string>, 8> names;
  std::lock_guard<std::mutex> lock(mutex);
  const std::uint64_t version = LanguageTextsVersion();
  if (readAt != version) {
    readAt = version;
    for (int c = 1; c <= 8; ++c) {
      std::vector<std::string>& list = names[static_cast<std::size_t>(c - 1)];
      list = {SlotName(kDefaults[c - 1])};
      const std::string key = "TYPEDEVICE_Enum" + std::to_string(c);
      // At least three languages are read even when fewer are configured; a language with no text
      // adds an empty name, which the caller drops.
      for (int language = 1; language <= std::max(LanguagesCount(), 3); ++language)
        list.push_back(SlotName(FindLanguageTextIn(key, language)));
    }
  }
  return names[static_cast<std::size_t>(code - 1)];
}

}  // namespace

std::vector<std::string> DeviceTypeNamesOfEveryLanguage(int code) {
  if (code < 1 || code > 8) return {};
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  };
  // The current slot is cut again so it compares equal to the cut dictionary texts, and it comes
  // first in the result.
  add(SlotName(DeviceTypeName(code)));
  for (const std::string& name : DictionaryNames(code)) add(name);
  return names;
}

std::vector<std::string> DeviceTypeTextsOfEveryLanguage(const std::string& text) {
  int code = 0;
  std::string held;
  // The longest contained name wins, and with the strict comparison a tie keeps the lower code: if
  // code 1 has "X-12" and "Y-12" and code 2 has "X-1", the text "X-12 n5" picks code 1 and gives
  // "X-12 n5" and "Y-12 n5".
  for (int c = 1; c <= 8; ++c)
    for (const std::string& name : DeviceTypeNamesOfEveryLanguage(c))
      if (name.size() > held.size() && text.find(name) != std::string::npos) {
        code = c;
        held = name;
      }
  if (code == 0) return {};
  std::vector<std::string> texts = {text};
  const std::size_t at = text.find(held);
  for (const std::string& name : DeviceTypeNamesOfEveryLanguage(code)) {
    std::string other = text;
    other.replace(at, held.size(), name);
    if (std::find(texts.begin(), texts.end(), other) == texts.end()) texts.push_back(other);
  }
  return texts;
}
