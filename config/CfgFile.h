#pragma once
// The sectioned text format of every configuration file, and the free functions that
// read and write it. The functions keep no state: the caller owns the line lists, and a
// null list stands for a missing one.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ReadStatus.h"

using CfgLines = std::vector<std::string>;

// Building section lists. With no list or an empty name nothing is appended and the
// "MessageNoSaveParameter" message is shown. A name or text holding a double quote, CR
// or LF cannot be written without changing what reads back: it is refused the same way.
bool CfgAddSection(CfgLines* list, const std::string& path);
bool CfgAddInt(CfgLines* list, const std::string& name, std::int32_t value);
bool CfgAddString(CfgLines* list, const std::string& name, const std::string& text);
bool CfgAddHex(CfgLines* list, const std::string& name, std::int32_t value);
bool CfgAddBinary(CfgLines* list, const std::string& name, const std::uint8_t* bytes,
                  std::size_t count);

// Reading sections.
void CfgLoadSection(const std::string& fileName, const std::string& path, CfgLines* list);
// The same with the reason when the section comes back empty: the status of reading the
// file, or "no [path] section" at the line after the last one. An empty file name shows
// the message CfgLoadSection shows.
platform::ReadStatus CfgReadSection(const std::string& fileName, const std::string& path,
                                    CfgLines& section);
// The number (from 1) of the line of the file's lines that holds the value name of the
// section path; for a value the section lacks, the line after the section; 0 when the
// lines hold no such section.
std::size_t CfgValueLineNumber(const CfgLines& fileLines, const std::string& path,
                               const std::string& name);
void CfgExtractSection(const CfgLines* source, const std::string& path, CfgLines* target);

// Reading values.
std::string CfgFindValue(const CfgLines* list, const std::string& name);
std::string CfgGetString(const CfgLines* list, const std::string& name);
std::int32_t CfgGetInt(const CfgLines* list, const std::string& name);
// The conversion of CfgGetInt, telling whether the text is a number at all.
bool CfgParseInt(const std::string& text, std::int32_t& value);
// Decodes the byte string of a value into the buffer; length is the capacity on entry.
// False (buffer and length untouched) when a piece of the value is not hexadecimal:
// the conversion error that callers must handle.
bool CfgGetBinary(const CfgLines* list, const std::string& name, std::uint8_t* buffer,
                  int& length);

std::string CfgLineName(const std::string& line);
std::string CfgLineValue(const std::string& line);

// Changing values in place (or appending them).
bool CfgSetInt(CfgLines* list, const std::string& name, std::int32_t value);
bool CfgSetString(CfgLines* list, const std::string& name, const std::string& text);
bool CfgSetHex(CfgLines* list, const std::string& name, std::int32_t value);

// Writing sections back.
void CfgReplaceSection(CfgLines* fileLines, const std::string& path, const CfgLines* section);
// False with the writer's reason in *error (CfgWriteLines) when the file was not written.
bool CfgSaveSection(const std::string& fileName, const std::string& path,
                    const CfgLines* section, std::string* error = nullptr);

// Whole files: read (any line end; UTF-8, or Windows-1251 for legacy files) and write
// (CR LF after every line, atomic replace). A missing file reads as no lines and false.
// A file that cannot be opened or read gives the system's reason as the text (something
// other than a regular file in its place, a FIFO say, is not read: the dictionary's text
// "TextNotRegularFile" says so); the offset is a line number: that of the line where reading stopped, 0 when it stopped
// before the first line (which is where an unreadable file stops). A file that is no
// configuration text (see platform::DecodeConfigTextExactly) is not read: false at the
// line of its first bad byte.
platform::ReadStatus CfgReadLines(const std::string& fileName, CfgLines& lines);
// Writes only what changes: a file that already reads as these lines is left as it is
// (true). An existing file that CfgReadLines cannot read is never replaced (false, the
// reason in *error). A rewrite keeps the file's owner and goes through a symbolic link to
// its target. Without a mode the file is one of its installation's (the settings of the
// program folder): it gets platform::DataFileMode of its folder whatever the umask, kept
// unchanged too; with one, a new file gets it less the umask and a rewrite keeps the
// file's mode. A file whose owner cannot be kept is written as the user's own where it let
// its group write it and keeps that group (a group's installation, which each member's
// program writes); else it is refused.
bool CfgWriteLines(const std::string& fileName, const CfgLines& lines,
                   std::optional<mode_t> mode = std::nullopt, std::string* error = nullptr);

// True when a text can stand in a value line unchanged.
bool CfgIsWritableText(const std::string& text);
// Operator-typed text made writable: double quotes, CR and LF are removed.
std::string CfgCleanText(const std::string& text);
