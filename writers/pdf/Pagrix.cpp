#include "writers/pdf/Pagrix.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>

#include "config/CfgFile.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCodec.h"
#include "runtime/KLLog.h"
#include "writers/pdf/PdfCreator.h"

namespace pagrix {
namespace {

struct ModuleState {
  std::unique_ptr<PDFCreator> document;
  bool fontPresent = false;
  std::string encoding = "CP1251";
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

// The folder of this library's file: the program folder.
std::string Folder() { return platform::ModuleFolder(reinterpret_cast<const void*>(&State)); }

int Fail(std::string_view text) {
  kllog::SetErrorText(text);
  return 1;
}

// Runs an operation and returns the text of its failure; empty when it succeeded.
// refused tells that the operation refused its input (nothing was drawn then).
template <typename Operation>
std::string Attempt(Operation operation, bool& refused) {
  refused = false;
  try {
    operation();
    return {};
  } catch (const Refusal& e) {
    refused = true;
    return e.what();
  } catch (const Quenvo_exception& e) {
    return *e.what() ? e.what() : "ERROR\n";
  } catch (const std::bad_alloc&) {
    return "ERROR: out of memory\n";
  } catch (const std::exception& e) {
    return std::string("ERROR: ") + e.what() + "\n";
  } catch (...) {
    return "ERROR: unknown error\n";
  }
}

// Runs one operation on the open document; a failure becomes result 1 with its text. A
// refusal of the input leaves the document as it was; any other failure breaks it.
template <typename Operation>
int WithDocument(Operation operation) {
  ModuleState& state = State();
  if (!state.document) return Fail("no PDF document is open");
  PDFCreator& doc = *state.document;
  if (doc.IsBroken()) return Fail(doc.BrokenText());
  bool refused = false;
  const std::string error = Attempt([&] { operation(doc); }, refused);
  if (error.empty()) return 0;
  if (!refused) doc.MarkBroken(error);
  return Fail(error);
}

}  // namespace

std::string SelectEncoding(const std::string& languagesFile, const std::string& current) {
  CfgLines lines;
  if (!CfgReadLines(languagesFile, lines) || lines.empty()) return current;
  static const std::string kKey = "\"Number\"";
  for (const std::string& line : lines) {
    if (line.compare(0, kKey.size(), kKey) != 0) continue;
    // The value: from two characters after the first '=' up to the last double quote.
    const std::size_t equals = line.find('=');
    const std::size_t quote = line.rfind('"');
    std::int32_t n = 0;
    if (equals != std::string::npos && quote != std::string::npos && quote > equals + 2 &&
        !CfgParseInt(line.substr(equals + 2, quote - equals - 2), n))
      n = 0;
    if (n == 0) return current;
    if (n == 2 || n == 3) return "CP1252";
    return "CP1251";
  }
  return current;
}

int InitDoc(const char* pdfPath) {
  if (!pdfPath) return Fail("no PDF file name");
  ModuleState& state = State();
  bool refused = false;
  const std::string error = Attempt(
      [&] {
        if (state.document) {
          // Its caller stopped before closing it: the document is unfinished and is not
          // written over the file it was meant for.
          kllog::LogMessage("PDF document \"" + state.document->Path() +
                            "\" was not closed; it is discarded");
          state.document.reset();
        }
        const std::string folder = Folder();
        const std::string fontPath = platform::JoinPath(folder, kFontFileName);
        state.fontPresent = ::access(fontPath.c_str(), R_OK) == 0;
        state.encoding =
            SelectEncoding(platform::JoinPath(folder, kLanguagesFileName), state.encoding);
        DocumentSetup setup;
        setup.fontPath = state.fontPresent ? fontPath : std::string();
        setup.encoding = state.encoding;
        state.document = std::make_unique<PDFCreator>(pdfPath, setup);
      },
      refused);
  return error.empty() ? 0 : Fail(error);
}

int SectionBegin() {
  return WithDocument([](PDFCreator& doc) { doc.SectionBegin(); });
}

int GroupBegin(int key1, int key2) {
  return WithDocument([=](PDFCreator& doc) { doc.GroupBegin(key1, key2); });
}

int InsertString(const char* text, int key1, int key2) {
  return WithDocument([=](PDFCreator& doc) {
    if (!text) throw Refusal("string: no text!");
    doc.InsertString(text, key1, key2);
  });
}

int InsertMultiField(const char* text, int widthChars, int lines, int key1, int key2) {
  return WithDocument([=](PDFCreator& doc) {
    if (!text) throw Refusal("multi-line field: no text!");
    doc.InsertMultiField(text, widthChars, lines, key1, key2);
  });
}

int InsertTable(const void* tableBlock, int len) {
  return WithDocument(
      [=](PDFCreator& doc) { doc.InsertTable(tableBlock, len < 0 ? 0 : std::size_t(len)); });
}

int InsertImage(const void* pixels, int len) {
  return WithDocument(
      [=](PDFCreator& doc) { doc.InsertImage(pixels, len < 0 ? 0 : std::size_t(len)); });
}

int CloseDoc() {
  ModuleState& state = State();
  // A broken document is not written; one whose saving failed is not kept for a later
  // attempt.
  int result = WithDocument([](PDFCreator& doc) { doc.SaveDocument(); });
  state.document.reset();
  return result;
}

int GetErrorText(char* buffer, int size) {
  const char* text = kllog::ErrorText();
  const std::size_t length = std::strlen(text);
  if (buffer && size > 0) {
    std::string cut = platform::Utf8LeftBytes(text, std::size_t(size) - 1);
    std::memcpy(buffer, cut.c_str(), cut.size() + 1);
  }
  return int(length);
}

}  // namespace pagrix
