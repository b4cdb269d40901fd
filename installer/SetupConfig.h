#pragma once
// "SetLodex.cfg": the configuration of the release being installed, in the layout of a
// registry export (values as "text", dword:<hex> or hex:<byte>,<byte>,..., continuation
// lines ending in "\", "@" default values). Its "[Interface]" group is merged into
// "Interface.cfg" of the install folder without overwriting what the operator has there,
// its "[Tables" group into "Tables.cfg" with overwriting; then the database is upgraded to
// the merged tables.
//
// Every target file is read once and written once, as a whole (atomic replace): a merge
// that fails leaves it as it was. A value that does not convert (a non-hex byte or number)
// fails the merge with a reason that names the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/CfgFile.h"
#include "config/ConfigTrace.h"

namespace installer {

// The lines of one group of the setup file: [first, last).
struct SetupGroup {
  bool found = false;
  std::size_t first = 0;
  std::size_t last = 0;
};

// The group that begins at the first line starting with prefix. It ends before the next
// line that begins with "["; in group mode a line that begins with the prefix without its
// last character ("[Tables" for "[Tables]") continues it.
SetupGroup FindCfgSectionGroup(const CfgLines& setup, const std::string& prefix, bool groupMode);

// The bytes of a hex: list ("0a,ff,..."): items of hexadecimal digits separated by
// commas, each giving its low byte; a last item of one character is not read. False
// (bytes as far as read) when an item is not hexadecimal.
bool ParseHexList(const std::string& text, std::vector<std::uint8_t>& bytes);

// Stores one value line of the setup file into the lines of one target section. A line
// whose value has none of the three forms, and a line without a name ("@" defaults: the
// target files have no unnamed values), change nothing. Without overwriting a value is
// stored only where the section has no non-empty text, no number other than 0, no bytes.
// False, with *reason, when the value does not convert or cannot be written.
bool ApplyCfgValueLine(CfgLines& section, const std::string& line, bool overwrite,
                       std::string* reason = nullptr);

// Merges the group's sections into the target file (created when missing): sections the
// target has are changed in place, others are appended after an empty line. False, with
// *reason, when a value fails or the target cannot be read or written.
bool MergeCfgSectionGroup(const std::string& target, const CfgLines& setup,
                          const SetupGroup& group, bool overwrite, std::string* reason = nullptr);

// The merge of the setup file into "Interface.cfg" and "Tables.cfg" of the install folder.
// A missing setup file shows its message and touches nothing. Without an "[Interface]"
// group the five window defaults are merged instead; without a "[Tables" group "Tables.cfg"
// stays as it is (with a message).
bool MergeSetupFiles(const std::string& setupFile, const std::string& installFolder,
                     std::string* reason = nullptr);

// Why the "Database.cfg" of a program folder cannot be taken, as KorvanLodex refuses it at
// its start: a file that is there but cannot be read names no database, and its defaults
// name one the workstation does not use. The line that names the file, then why; empty when
// the file reads or is missing.
std::vector<std::string> DatabaseSettingsRefusal(const std::string& folder);

// The line of a reason that names a file the installer cannot read.
std::string CannotReadLine(const std::string& file);

// MergeSetupFiles, then the schema upgrade of the install folder's database (the location,
// user and password of its "Database.cfg") to the merged "Tables.cfg". For a new tree that
// is to take the place of `replaces`, the database is the tree's own copy (TreeDatabase).
// A "Database.cfg" that cannot be read is refused before anything is touched.
bool MergeSetupConfig(const std::string& setupFile, const std::string& installFolder,
                      std::string* reason = nullptr, const ConfigTrace& trace = {},
                      const std::string& replaces = {});

}  // namespace installer
