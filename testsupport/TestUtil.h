#pragma once
// Helpers shared by the configuration tests.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "config/TableCatalog.h"
#include "platform/FileIO.h"
#include "platform/Prompt.h"

// Any file a test looks at, whatever its size (a program, a large record).
inline std::string ReadFileText(const std::string& path) {
  std::string s;
  platform::ReadFileBytes(path, s, nullptr, SIZE_MAX);
  return s;
}

inline void WriteFileText(const std::string& path, const std::string& text) {
  platform::WriteFileAtomic(path, text);
}

// Lines joined with CR LF after each, as the configuration writers store them.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Collects the messages shown while it lives, those of failures too.
struct MessageLog {
  std::vector<std::string> texts;
  platform::MessageHandler old, oldError;
  MessageLog() {
    old = platform::SetMessageHandler([this](const std::string& t) { texts.push_back(t); });
    oldError = platform::SetErrorMessageHandler([this](const std::string& t) { texts.push_back(t); });
  }
  ~MessageLog() {
    platform::SetMessageHandler(old);
    platform::SetErrorMessageHandler(oldError);
  }
};

// A database catalog held in memory: table name -> column names.
class MemoryCatalog : public TableCatalog {
 public:
  std::map<std::string, std::vector<std::string>> tables;
  std::vector<std::string> ListUserTables() override {
    std::vector<std::string> names;
    for (const auto& [name, columns] : tables) names.push_back(name);
    return names;
  }
  std::vector<std::string> ListTableColumns(const std::string& table) override {
    auto it = tables.find(table);
    if (it == tables.end()) {
      // The database keeps unquoted names in upper case and finds them in any case.
      std::string upper = table;
      std::transform(upper.begin(), upper.end(), upper.begin(),
                     [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
      it = tables.find(upper);
    }
    return it == tables.end() ? std::vector<std::string>{} : it->second;
  }
};
