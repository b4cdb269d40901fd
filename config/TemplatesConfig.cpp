#include "config/TemplatesConfig.h"

#include <map>

#include "config/CfgFile.h"
#include "config/Language.h"
#include "platform/FileIO.h"

namespace {

bool StartsWith(const std::string& line, const char* prefix) {
  return line.rfind(prefix, 0) == 0;
}

// The template number n of a line "[Templates\Template" + n + "]" (n in plain decimal);
// 0 for any other line.
long long TemplateNumber(const std::string& line) {
  static const std::string head = "[Templates\\Template";
  if (!StartsWith(line, head.c_str()) || line.size() < head.size() + 2 || line.back() != ']')
    return 0;
  if (line[head.size()] == '0') return 0;
  long long n = 0;
  for (std::size_t i = head.size(); i + 1 < line.size(); ++i) {
    const char c = line[i];
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    if (n > 0x7FFFFFFF) return 0;
  }
  return n;
}

}  // namespace

platform::ReadStatus LoadTemplatesConfig(const std::string& fileName, TTemplateList& list,
                                         const ConfigTrace& trace) {
  CfgLines lines;
  platform::ReadStatus status = CfgReadLines(fileName, lines);
  // A missing file is no error: there are no templates.
  if (!status && !platform::FileExists(fileName)) status = platform::ReadStatus::Ok();

  long long count = 0;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != "[Templates]") ++i;
  if (i < lines.size()) {
    for (++i; i < lines.size() && !StartsWith(lines[i], "["); ++i) {
      if (!StartsWith(lines[i], "\"Count\"")) continue;
      const std::string value = CfgLineValue(lines[i]);
      std::int32_t n = 0;
      if (value.empty()) {
      } else if (CfgParseInt(value, n)) {
        count = n;
      } else {
        WriteTrace(trace, "'Count' of " + fileName + " is not a number: '" + value +
                              "'; no templates are read");
        status = platform::ReadStatus::Error(
            i + 1, GetLanguageText("TextCountNotNumber", "значение Count не является числом") +
                       ": " + value);
      }
      break;
    }
  }

  // The first section line of every template number, in number order: the same as
  // looking each number 1 to "Count" up in turn, without a walk per number.
  std::map<long long, std::size_t> sections;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const long long n = TemplateNumber(lines[k]);
    if (n >= 1 && n <= count) sections.emplace(n, k);
  }
  for (const auto& [n, start] : sections) {
    TTemplate t;
    for (std::size_t k = start + 1; k < lines.size() && !StartsWith(lines[k], "["); ++k) {
      if (StartsWith(lines[k], "\"Name\""))
        t.Name = CfgLineValue(lines[k]);
      else if (StartsWith(lines[k], "\"Title\""))
        t.Title = CfgLineValue(lines[k]);
    }
    list.push_back(std::move(t));
  }
  return status;
}
