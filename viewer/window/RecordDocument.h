#pragma once
// The PDF document of a shown record: the file choice of the viewer window's PDF button
// and the hand-over of the record's expanded form description and command to the report
// generator.
#include <functional>
#include <string>

#include "viewer/window/RecordView.h"

namespace viewer {

// Language texts of the PDF output.
enum DocumentText : int {
  kTextDocumentNotWritten = 26,
  kTextOverwriteQuestion = 32,
  kTextOverwriteCaption = 181,
  kTextPdfDocuments = 233,
  kTextAllFiles = 234,
};

// The file dialog's filter: PDF documents, then all files, named in the language of the
// texts (the built-in English names while they have none).
std::string pdf_filter();

// The name of the document of a chosen file name: ".pdf" appended unless it ends so
// (compared with its letter case).
std::string pdf_file_name(const std::string& chosen);

// The file the operator chooses through the prompts: a cancelled dialog gives an empty
// text; an existing file asks whether to replace it (Yes: the name, No: the dialog again,
// Cancel: empty). The file is not touched: the writer replaces it whole.
std::string choose_pdf_file();

// Expands the form file of "xml/" (the one the view was built from) with the record's
// parameters and has Quenvo.so write the document to pdf_file_name(fileName). Reasons
// for the operator go to `report`; the result of the report generator, or 1.
int save_record_document(const RecordData& record, const std::string& formFile, int yrt,
                         int docType, const std::string& fileName,
                         const std::function<void(const std::string&)>& report);

}  // namespace viewer
