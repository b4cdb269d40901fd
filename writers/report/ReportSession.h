#pragma once
// One report: the object that DllInitDocument creates, which reads the company names, the
// template and the record and writes the whole document in its constructor.
#include <memory>
#include <string>

#include "writers/report/CommandRecord.h"
#include "writers/report/TemplateWalk.h"

namespace quenvo {

// The "Firma" and "SubFirma" lines of the file, in that order: a "SubFirma" line that
// stands before the "Firma" line is the only one found. A file that cannot be read or
// has no lines leaves the names as they were.
void ReadCompanyNames(const std::string& file, CompanyNames& names);

class CReportSession {
 public:
  CReportSession(int yrtMode, const char* xmlText, int xmlLen, const void* commandData,
                 int commandLen, const char* resultFile, CompanyNames& names);
  // 0 when the document was written.
  int Result() const { return result_; }

 private:
  std::string resultFile_;
  ReportTemplate template_;
  std::unique_ptr<CCommandRecord> record_;
  int result_ = 1;
};

// The bodies of the two exports.
int InitDocument(int docType, int yrtMode, const char* xmlText, int xmlLen,
                 const void* commandData, int commandLen, const char* resultFile);
int FreeDocument();

}  // namespace quenvo
