/*
 * Keeps the single report session behind the two exports. InitDocument drops any earlier session
 * and error flag, refuses bad arguments, then builds a CReportSession whose constructor reads the
 * company names, parses the template and the command record, and writes the whole document. The
 * session and the company names are file-level globals, so names read for one report stay in place
 * for the next when "Interface.cfg" is missing or lacks a key. FreeDocument only drops the
 * session.
 */
#include "writers/report/ReportSession.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "runtime/KLLog.h"
#include "writers/report/ReportFolder.h"

namespace quenvo {
namespace {

std::unique_ptr<CReportSession> g_session;
CompanyNames g_names;

// The value of a '"Key"="Value"' line: from two characters after the first '=' up to the
// last double quote; empty when the line has no such value.
std::string LineValue(const std::string& line) {
  const auto equals = line.find('=');
  const auto quote = line.rfind('"');
  // Example: for '"Firma"="Zavod"' the '=' is at 7 and the last quote at 14, so the value is the 5
  // bytes from 9, "Zavod"; a last quote right after the '=' gives an empty value.
  if (equals == std::string::npos || quote == std::string::npos || quote < equals + 2)
    return {};
  return line.substr(equals + 2, quote - equals - 2);
}

}  // namespace

void ReadCompanyNames(const std::string& file, CompanyNames& names) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  const struct {
    const char* key;
    std::string* value;
  } keys[] = {{"\"Firma\"", &names.firma}, {"\"SubFirma\"", &names.subFirma}};
  std::size_t found = 0;
  for (const std::string& line : lines) {
    // The scan starts at the first key not yet found, so after "Firma" only "SubFirma" is sought,
    // and a "SubFirma" found first sets found to 2 and ends the search.
    for (std::size_t k = found; k < 2; ++k) {
      if (line.compare(0, std::strlen(keys[k].key), keys[k].key) != 0) continue;
      *keys[k].value = LineValue(line);
      found = k + 1;
      break;
    }
    if (found == 2) break;
  }
}

CReportSession::CReportSession(int yrtMode, const char* xmlText, int xmlLen,
                               const void* commandData, int commandLen, const char* resultFile,
                               CompanyNames& names)
    : resultFile_(resultFile) {
  ReadCompanyNames(ReportFile("Interface.cfg"), names);
  template_.LoadTemplate(xmlText, xmlLen);
  auto record = std::make_unique<CCommandRecord>();
  // A record that fails to parse leaves record_ null and result_ at 1; a reason already set by the
  // parser is kept, otherwise a generic one is set.
  if (record->ParseCommandData(commandData, commandLen, yrtMode) != 0) {
    if (!kllog::HasErrorFlag()) kllog::SetErrorText("read command error");
    return;
  }
  record_ = std::move(record);
  // LoadTemplate already recorded why the template failed; the parsed record is kept, but nothing
  // is written.
  if (!template_.Loaded()) return;
  // Drops the error flag left by parsing, so the outcome of the writing alone decides what is
  // recorded.
  kllog::ClearErrorFlag();
  result_ = WriteDocument(template_, *record_, names, resultFile_);
}

int InitDocument(int docType, int yrtMode, const char* xmlText, int xmlLen,
                 const void* commandData, int commandLen, const char* resultFile) {
  // Dropping the previous session first means that a refused call leaves no session behind.
  g_session.reset();
  kllog::ClearErrorFlag();
  const char* refusal = nullptr;
  // The checks run in this order and only the first failing one is reported.
  if (docType != 0) refusal = "unknowing doc type";
  else if (!commandData || commandLen < 1) refusal = "invalid command data or data_len";
  else if (!xmlText || xmlLen < 1) refusal = "xml_data or xml_data_len are not set";
  else if (!resultFile) refusal = "result_file not set";
  if (refusal) {
    kllog::SetErrorText(refusal);
    kllog::LogMessage(refusal);
    return 1;
  }
  g_session = std::make_unique<CReportSession>(yrtMode, xmlText, xmlLen, commandData,
                                               commandLen, resultFile, g_names);
  // Whatever kept the document from being written is the answer too, not only a refusal;
  // the caller shows a text of its own, the reason stays in the log.
  if (g_session->Result() == 0) return 0;
  kllog::LogMessage(kllog::ErrorText());
  return 1;
}

int FreeDocument() {
  g_session.reset();
  return 0;
}

}  // namespace quenvo
