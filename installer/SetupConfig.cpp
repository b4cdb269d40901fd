/*
 * Merges the setup file's configuration into the install folder's config files and then upgrades
 * the database schema. MergeSetupConfig first checks that Database.cfg reads. MergeSetupFiles then
 * reads the setup lines, locates the "[Interface]" and "[Tables" groups with FindCfgSectionGroup,
 * and hands each group to MergeCfgSectionGroup. That merge pulls each named section out of the
 * target's lines, feeds every continuation-joined value line to ApplyCfgValueLine, and puts the
 * section back. It writes the target only once all lines have applied, so a failing value returns
 * before any write. The schema upgrade reads the merged Tables.cfg, so it must run after the
 * merge.
 */
#include "installer/SetupConfig.h"

#include "installer/InstallFiles.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"

namespace installer {
namespace {

// An empty prefix matches any text, and a text shorter than the prefix compares unequal, so no
// length check is needed.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsSectionLine(const std::string& line) {
  // At least two characters, so the caller's substr(1, size - 2) always has both brackets to
  // strip; "[]" gives an empty path.
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// Only quoted names and "@" defaults count as values; any other line inside a group is skipped by
// the merge.
bool IsValueLine(const std::string& line) {
  return !line.empty() && (line[0] == '"' || line[0] == '@');
}

// Strips spaces and tabs only; a line of blanks gives an empty string, which adds nothing to a
// joined value.
std::string Trim(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  const std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// Returns false so that callers can write return Fail(...); a null reason pointer just drops the
// text.
bool Fail(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

// The hexadecimal number of a dword: value as a 32-bit integer.
bool ParseDword(const std::string& digits, std::int32_t& value) {
  // An empty digit string is refused here rather than passed on as a bare "0x".
  return !digits.empty() && CfgParseInt("0x" + digits, value);
}

// Four name/value pairs, each string at most seven characters plus its terminator; they are merged
// into Interface.cfg only when the setup file has no "[Interface]" group.
const char kInterfaceDefaults[][2][8] = {
    {"Width", "640"}, {"Height", "480"}, {"Left", "0"}, {"Top", "0"}};

}  // namespace

// Scans for the first line starting with prefix, then skips non-section lines. Without group mode
// the next section line ends the group; in group mode only a section line not starting with the
// prefix minus its last character does. Example: for "[Tables]" in group mode over "[Tables]"
// (index 2), "[Tables\Table1]" (4) and "[Other]" (6), first is 2, index 4 continues the group and
// last is 6; without group mode last would be 4.
SetupGroup FindCfgSectionGroup(const CfgLines& setup, const std::string& prefix, bool groupMode) {
  SetupGroup group;
  std::size_t i = 0;
  while (i < setup.size() && !StartsWith(setup[i], prefix)) ++i;
  if (i == setup.size() || prefix.empty()) return group;
  group.found = true;
  group.first = i;
  const std::string continued = prefix.substr(0, prefix.size() - 1);
  for (++i; i < setup.size(); ++i) {
    if (setup[i].empty() || setup[i][0] != '[') continue;
    if (!groupMode || !StartsWith(setup[i], continued)) break;
  }
  // last is the stopping section line, or setup.size() when the group runs to the end, so [first,
  // last) never holds the next group's header.
  group.last = i;
  return group;
}

// Each comma-separated item goes through ParseDword and only its low byte is kept, so "1ff" gives
// 0xff. Example: "0a,ff" gives {0x0a, 0xff}. "0a,f" stops with p at 3 of 4 characters and drops
// "f". "0a," ends after the trailing comma. "0a,,ff" fails on its empty middle item.
bool ParseHexList(const std::string& text, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::size_t p = 0;
  // An item needs at least two characters left.
  while (p + 1 < text.size()) {
    const std::size_t comma = text.find(',', p);
    const std::string item =
        text.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
    // Without a comma the item runs to the end and the scan ends there.
    p = comma == std::string::npos ? text.size() : comma + 1;
    std::int32_t value = 0;
    if (!ParseDword(item, value)) return false;
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  }
  return true;
}

// Parses by position only: close is the quote after the name, and eq is the first '=' of the whole
// line. The value forms are tried in the order quoted text, "dword:", "hex:". Without overwrite,
// each form checks the existing entry first and keeps it.
bool ApplyCfgValueLine(CfgLines& section, const std::string& line, bool overwrite,
                       std::string* reason) {
  // "Name"=value: the name between the first two double quotes, the value after the
  // first "=".
  if (line.empty() || line[0] != '"') return true;
  const std::size_t close = line.find('"', 1);
  const std::size_t eq = line.find('=');
  if (close == std::string::npos || eq == std::string::npos) return true;
  const std::string name = line.substr(1, close - 1);
  const std::string value = line.substr(eq + 1);
  if (name.empty()) return true;
  const auto refused = [&] {
    return Fail(reason, "значение не может быть записано: " + line);
  };

  // Example: "Width"="640" gives the name Width and the value "640" with its quotes, stored as
  // 640.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    if (!overwrite && !CfgGetString(&section, name).empty()) return true;
    return CfgSetString(&section, name, value.substr(1, value.size() - 2)) || refused();
  }
  const std::size_t colon = value.find(':');
  // The digits are what follows the first colon of the value, so "dword:0000000a" yields 10.
  if (value.find("dword:") != std::string::npos) {
    std::int32_t number = 0;
    if (!ParseDword(value.substr(colon + 1), number))
      return Fail(reason, "число не в шестнадцатеричной записи: " + line);
    // A stored 0 counts as absent, so it is replaced even without overwrite.
    if (!overwrite && CfgGetInt(&section, name) != 0) return true;
    return CfgSetInt(&section, name, number) || refused();
  }
  // Tested after "dword:", so a value containing both is read as a number; the bytes are what
  // follows the first colon.
  if (value.find("hex:") != std::string::npos) {
    std::vector<std::uint8_t> bytes;
    if (!ParseHexList(value.substr(colon + 1), bytes))
      return Fail(reason, "байт не в шестнадцатеричной записи: " + line);
    if (!overwrite && !CfgGetString(&section, name).empty()) return true;
    // Stored in place of the value line it replaces, so that readers, which take the
    // first line of a name, see it.
    CfgLines encoded;
    CfgAddBinary(&encoded, name, bytes.data(), bytes.size());
    return (!encoded.empty() && CfgSetString(&section, name, CfgLineValue(encoded[0]))) ||
           refused();
  }
  // Any other value form is ignored without failing the merge.
  return true;
}

// Starts from the target's current lines; a failed read is fatal only when the file exists. One
// section is open at a time: each header flushes the previous section back before extracting the
// next. Because the file is written once after the loop, a failing value returns before any write.
bool MergeCfgSectionGroup(const std::string& target, const CfgLines& setup,
                          const SetupGroup& group, bool overwrite, std::string* reason) {
  CfgLines fileLines;
  const platform::ReadStatus read = CfgReadLines(target, fileLines);
  if (!read && platform::PathExists(target))
    return Fail(reason, CannotReadLine(target) + ": " + read.text);

  std::string path;
  CfgLines section;
  bool open = false;
  // Called on each new header and once after the loop, so the group's last section is not lost.
  const auto close = [&] {
    if (open) CfgReplaceSection(&fileLines, path, &section);
  };
  // Guards against a group whose last index lies past the lines given.
  const std::size_t last = std::min(group.last, setup.size());
  for (std::size_t i = group.first; i < last; ++i) {
    const std::string& line = setup[i];
    if (line.empty()) continue;
    if (IsSectionLine(line)) {
      close();
      path = line.substr(1, line.size() - 2);
      CfgExtractSection(&fileLines, path, &section);
      // A section the target lacks starts as an empty line and then its header, so it is appended
      // set off from what precedes it.
      if (section.empty()) section = {"", line};
      open = true;
      continue;
    }
    if (!IsValueLine(line)) continue;
    std::string joined = line;
    while (!joined.empty() && joined.back() == '\\' && i + 1 < last) {
      joined.pop_back();
      joined += Trim(setup[++i]);
    }
    if (!open) continue;  // a value before the group's first section has no home
    if (!ApplyCfgValueLine(section, joined, overwrite, reason)) {
      // Prefixes the target's path so the reason tells which file the line was for.
      if (reason) *reason = target + ": " + *reason;
      return false;
    }
  }
  close();
  std::string error;
  if (!CfgWriteLines(target, fileLines, std::nullopt, &error))
    return Fail(reason, error);  // it names the file
  return true;
}

// Order matters: a missing or unreadable setup file stops before either target is touched, and a
// failed Interface merge returns before Tables.cfg. The Interface group never overwrites and the
// Tables group always does. A setup file without a "[Tables" group still counts as a success, with
// only a message shown.
bool MergeSetupFiles(const std::string& setupFile, const std::string& installFolder,
                     std::string* reason) {
  if (!platform::FileExists(setupFile)) {
    const std::string text = "Отсутствует один из установочных файлов.\n"
                             "Установка ПО KorvanLodex будет прекращена...";
    platform::ShowErrorMessage(text);
    return Fail(reason, text);
  }
  CfgLines setup;
  const platform::ReadStatus read = CfgReadLines(setupFile, setup);
  if (!read) return Fail(reason, CannotReadLine(setupFile) + ": " + read.text);

  const std::string interfaceFile = platform::JoinPath(installFolder, "Interface.cfg");
  const SetupGroup interfaceGroup = FindCfgSectionGroup(setup, "[Interface]", false);
  if (interfaceGroup.found) {
    if (!MergeCfgSectionGroup(interfaceFile, setup, interfaceGroup, false, reason)) return false;
  } else {
    // The window defaults, merged like a shipped group: an installed file keeps its values.
    CfgLines defaults = {"[Interface]"};
    for (const auto& [name, value] : kInterfaceDefaults) CfgAddString(&defaults, name, value);
    // The whole defaults list is the group, from its header at index 0 to its end.
    if (!MergeCfgSectionGroup(interfaceFile, defaults, {true, 0, defaults.size()}, false,
                              reason))
      return false;
  }

  const SetupGroup tablesGroup = FindCfgSectionGroup(setup, "[Tables]", true);
  if (!tablesGroup.found) {
    platform::ShowMessage("Не нашел данных по новой версии");
    return true;
  }
  return MergeCfgSectionGroup(platform::JoinPath(installFolder, "Tables.cfg"), setup,
                              tablesGroup, true, reason);
}

// Empty when ReadDatabaseSettings succeeds; otherwise exactly two strings, the file line and the
// read's text, which MergeSetupConfig joins by index.
std::vector<std::string> DatabaseSettingsRefusal(const std::string& folder) {
  const std::string file = platform::JoinPath(folder, "Database.cfg");
  records::DatabaseSettings settings;
  const platform::ReadStatus read = records::ReadDatabaseSettings(file, settings);
  if (read) return {};
  return {CannotReadLine(file), read.text};
}

std::string CannotReadLine(const std::string& file) { return "Не удалось прочитать файл " + file; }

// Runs in a fixed order: the Database.cfg check before any write, then the merge, then the
// settings load and the schema upgrade, which reads the merged Tables.cfg.
bool MergeSetupConfig(const std::string& setupFile, const std::string& installFolder,
                      std::string* reason, const ConfigTrace& trace,
                      const std::string& replaces) {
  if (const std::vector<std::string> refused = DatabaseSettingsRefusal(installFolder);
      !refused.empty())
    return Fail(reason, refused[0] + ": " + refused[1]);
  if (!MergeSetupFiles(setupFile, installFolder, reason)) return false;
  const records::DatabaseSettings settings =
      records::LoadDatabaseSettings(platform::JoinPath(installFolder, "Database.cfg"));
  // The upgrade shows its refusals itself and traces why the database did not open.
  std::string lastTrace;
  // Keeps the last line the upgrade traced while still forwarding it, so a failed upgrade reports
  // that line, or a fixed text when nothing was traced.
  const ConfigTrace keep = [&](const std::string& line) {
    lastTrace = line;
    WriteTrace(trace, line);
  };
  // With an empty replaces the database the settings name is upgraded; otherwise it is the one
  // TreeDatabase gives for installFolder and replaces.
  if (!records::UpgradeDatabaseSchema(platform::JoinPath(installFolder, "Tables.cfg"),
                                      replaces.empty()
                                          ? records::DatabaseLocation(settings, installFolder)
                                          : TreeDatabase(installFolder, replaces),
                                      settings.User, settings.Password, keep))
    return Fail(reason, lastTrace.empty() ? "база данных не обновлена" : lastTrace);
  return true;
}

}  // namespace installer
