/*
 * Writes a shown record as a PDF document. choose_pdf_file loops on the save dialog until the
 * operator gives a new name, agrees to replace an existing file, or cancels. save_record_document
 * expands the record's form file with its parameters and passes that text, the record's command
 * bytes and the target path to the document writer. Once the writer is bound, it is freed after
 * the single init call, whatever that call returns.
 */
#include "viewer/window/RecordDocument.h"

#include <climits>

#include "gui/Prompts.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "runtime/KLResources.h"
#include "viewer/DocumentWriter.h"
#include "viewer/forms/XmlPreprocessor.h"

namespace viewer {

std::string pdf_file_name(const std::string& chosen) {
  // The comparison is case-sensitive, so "scan.PDF" becomes "scan.PDF.pdf".
  return chosen.ends_with(".pdf") ? chosen : chosen + ".pdf";
}

std::string pdf_filter() {
  const KLResources& texts = KLResources::instance();
  // An empty language text falls back to the built-in English name, so the filter always has
  // labels.
  auto text = [&](int number, const char* builtIn) {
    const std::string own = texts.language_text(number);
    return own.empty() ? std::string(builtIn) : own;
  };
  return text(kTextPdfDocuments, "PDF documents") + " (*.pdf)|*.pdf|" +
         text(kTextAllFiles, "All files") + " (*)|*";
}

std::string choose_pdf_file() {
  gui::FileDialogRequest request;
  request.filter = pdf_filter();
  KLResources& texts = KLResources::instance();
  // Answering No reopens the same dialog; only Yes, Cancel or a cancelled or empty choice leave
  // the loop.
  for (;;) {
    const std::optional<gui::FileChoice> choice = gui::CurrentPrompts().SaveFile(request);
    if (!choice || choice->path.empty()) return {};
    // The check is made on the name with ".pdf" added, but the name is returned as typed: choosing
    // "report" checks "report.pdf", returns "report", and save_record_document appends the
    // extension again.
    if (!platform::FileExists(pdf_file_name(choice->path))) return choice->path;
    switch (gui::CurrentPrompts().AskYesNoCancel(texts.language_text(kTextOverwriteCaption),
                                                 texts.language_text(kTextOverwriteQuestion))) {
      case gui::Answer::Yes:
        return choice->path;
      case gui::Answer::No:
        continue;
      case gui::Answer::Cancel:
        return {};
    }
  }
}

int save_record_document(const RecordData& record, const std::string& formFile, int yrt,
                         int docType, const std::string& fileName,
                         const std::function<void(const std::string&)>& report) {
  const std::string path = pdf_file_name(fileName);
  // Without a form file, 1 is returned without a report to the operator.
  if (formFile.empty()) return 1;
  // The section "sImage" stays whether or not the graph is shown.
  const std::unique_ptr<XmlPreprocessor> preprocessor =
      create_xml_preprocessor(platform::ProgramFile("xml/" + formFile), &record.recordParameters);
  if (!preprocessor) {
    report("Cannot process xmlfile");
    return 1;
  }
  std::size_t length = 0;
  const char* text = preprocessor->get_expanded_text(length);
  const std::string notWritten = KLResources::instance().language_text(kTextDocumentNotWritten);
  // The writer takes int lengths, so a text or command longer than INT_MAX is refused rather than
  // cut.
  if (!text || length > INT_MAX || record.command.size() > INT_MAX) {
    report(notWritten);
    return 1;
  }
  if (bind_document_writer() != 0) {
    report(notWritten);
    return 1;
  }
  const int result = document_writer_init(
      docType, yrt, text, static_cast<int>(length), record.command.data(),
      static_cast<int>(record.command.size()), path.c_str());
  // Any nonzero writer result reaches the operator as the same "not written" text, and that result
  // is returned unchanged.
  if (result != 0) report(notWritten);
  document_writer_free();
  return result;
}

}  // namespace viewer
