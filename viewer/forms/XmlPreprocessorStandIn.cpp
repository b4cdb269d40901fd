// A minimal template preprocessor so that the form loader builds and runs on its own: it
// keeps the file's lines as they are (no loop, keyword or Section passes) and removes an
// element block by a plain text search. The full preprocessor replaces this file.
#include <fstream>
#include <utility>

#include "platform/FileIO.h"
#include "viewer/forms/XmlPreprocessor.h"

class XmlLoop {};

namespace {

// The line holds the text: an exact byte sequence of at least 2 bytes.
bool Holds(const std::string& line, const std::string& text) {
  return text.size() >= 2 && text.size() <= line.size() && line.find(text) != std::string::npos;
}

const char* ElementWord(int kind) {
  switch (kind) {
    case 0: return "Section";
    case 1: return "Group";
    case 2: return "Image";
    case 4: return "Table";
    case 8: return "Parameter";
    default: return nullptr;
  }
}

}  // namespace

XmlPreprocessor::XmlPreprocessor(std::string fileName, const ParameterQueue& parameters)
    : fileName_(std::move(fileName)), parameters_(parameters) {}

XmlPreprocessor::~XmlPreprocessor() = default;

const char* XmlPreprocessor::get_expanded_text(std::size_t& length) {
  length = 0;
  text_.clear();
  if (lines_.empty()) return nullptr;
  for (const std::string& line : lines_) text_ += line;
  length = text_.size();
  return text_.c_str();
}

int XmlPreprocessor::remove_element(int kind, const std::string& name) {
  const char* word = ElementWord(kind);
  if (!word) return 0;
  const std::string closing = std::string("/") + word;
  std::size_t open = 0;
  while (open < lines_.size() && !(Holds(lines_[open], name) && Holds(lines_[open], word))) ++open;
  if (open == lines_.size()) return 0;
  std::size_t close = open;
  while (close < lines_.size() && !Holds(lines_[close], closing)) ++close;
  if (close == lines_.size()) return 0;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(open),
               lines_.begin() + static_cast<std::ptrdiff_t>(close) + 1);
  return 1;
}

std::unique_ptr<XmlPreprocessor> create_xml_preprocessor(const std::string& fileName,
                                                         const ParameterQueue* parameters) {
  if (!parameters || parameters->empty()) return nullptr;
  std::ifstream probe(fileName, std::ios::binary);
  if (!probe) return nullptr;
  probe.close();
  std::unique_ptr<XmlPreprocessor> preprocessor(new XmlPreprocessor(fileName, *parameters));
  std::string bytes;
  if (!platform::ReadFileBytes(fileName, bytes) || bytes.empty()) return preprocessor;
  if (bytes.size() > kMaxExpandedText) return nullptr;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) {
      preprocessor->lines_.push_back(bytes.substr(start));
      break;
    }
    preprocessor->lines_.push_back(bytes.substr(start, end + 1 - start));
    start = end + 1;
  }
  return preprocessor;
}
