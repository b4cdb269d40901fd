#pragma once
// The report template walk: the expanded form description of a record is read as XML and
// each of its sections, groups, fields, pictures and tables becomes calls of the PDF writer.
#include <map>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "decoders/common/ParameterStream.h"
#include "writers/pdf/PagrixExports.h"
#include "writers/report/CommandRecord.h"

namespace quenvo {

// The PDF writer's exports as the walk calls them.
struct PdfWriter {
  DllInitDocFn initDoc = nullptr;
  DllSectionBeginFn sectionBegin = nullptr;
  DllGroupBeginFn groupBegin = nullptr;
  DllInsertStringFn insertString = nullptr;
  DllInsertMultiFieldFn insertMultiField = nullptr;
  DllInsertTableFn insertTable = nullptr;
  DllInsertImageFn insertImage = nullptr;
  DllCloseDocFn closeDoc = nullptr;
  DllGetErrorTextFn getErrorText = nullptr;
};

// "Pagrix.so" of the report folder, loaded at the first call and never unloaded; null
// (with the loader's reason in the log) when it cannot be loaded or lacks an export. A
// writer installed with SetPdfWriter is used instead (tests, fuzzing, benchmarks).
const PdfWriter* LoadPdfWriter();
void SetPdfWriter(const PdfWriter* writer);

// The company names of "Interface.cfg", kept from one report to the next.
struct CompanyNames {
  std::string firma;
  std::string subFirma;
};

// The parsed template of one report.
class ReportTemplate {
 public:
  // 0, or 1 with the reason recorded when the text does not parse or has no "Record" root.
  int LoadTemplate(const char* text, int length);
  bool Loaded() const { return !root_.empty(); }
  pugi::xml_node Root() const { return root_; }

 private:
  pugi::xml_document document_;
  pugi::xml_node root_;
};

// Template texts reach the PDF writer as they are (UTF-8); the writer converts them to the
// document's code page.
std::string ConvertTemplateText(std::string_view text);

// Writes the document of the record into resultFile: 0 when the writer finished and saved
// it, 1 when no document came out (the reason recorded as the last error text).
int WriteDocument(const ReportTemplate& report, CCommandRecord& record,
                  const CompanyNames& names, const std::string& resultFile);

}  // namespace quenvo
