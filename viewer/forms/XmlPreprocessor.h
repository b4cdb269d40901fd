#pragma once
// The template preprocessor of form descriptions: a form file is read as lines and turned
// into its expanded text by three passes (loops, keyword references, the Section filter
// by device version). Plain text work, no XML parsing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/common/ParameterStream.h"

class XmlLoop;

// Lines of text held in one buffer, each line the bytes up to its end offset: a short line
// weighs its bytes and four more, however many there are.
class TextLines {
 public:
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::size_t bytes() const { return text_.size(); }
  std::string_view operator[](std::size_t i) const {
    const std::uint32_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(from, ends_[i] - from);
  }
  std::string_view back() const { return (*this)[size() - 1]; }
  // The line must not lie in this object's own buffer.
  void push_back(std::string_view line) {
    text_.append(line);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
  void pop_back() { resize(size() - 1); }
  // Keeps the first n lines.
  void resize(std::size_t n) {
    ends_.resize(n);
    text_.resize(n == 0 ? 0 : ends_.back());
  }
  // The text of the file, cut after every line feed; the rest behind the last one is one
  // more line.
  static TextLines Cut(std::string text, std::size_t lineFeeds);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::uint32_t> ends_;
};

class XmlPreprocessor {
 public:
  ~XmlPreprocessor();
  XmlPreprocessor(const XmlPreprocessor&) = delete;
  XmlPreprocessor& operator=(const XmlPreprocessor&) = delete;

  // The expanded text, NUL-terminated, and its length in bytes; nullptr and 0 when there
  // are no lines. The buffer is the preprocessor's and lives until the next call.
  const char* get_expanded_text(std::size_t& length);
  // The length of the expanded text in bytes, and the text written to `out`, which holds
  // at least that many bytes (no NUL is added): for a caller that keeps its own buffer.
  std::size_t expanded_length() const;
  void write_expanded_text(char* out) const;
  // Removes one element block by kind (0 Section, 1 Group, 2 Image, 4 Table, 8 Parameter)
  // and name: 1 when it removed lines, else 0.
  int remove_element(int kind, const std::string& name);

 private:
  friend std::unique_ptr<XmlPreprocessor> create_xml_preprocessor(
      const std::string& fileName, const ParameterQueue* parameters);
  XmlPreprocessor(std::string fileName, const ParameterQueue& parameters);

  enum class LoopResult { Finished, Unclosed, TooLarge };
  // The three passes over the loaded lines; false when the text grew beyond the limits.
  bool run_passes();
  LoopResult expand_loops();
  bool substitute_keywords();
  void filter_sections();
  const CParameter* find_parameter(std::string_view name) const;

  std::string fileName_;
  TextLines lines_;
  const ParameterQueue& parameters_;
  std::unique_ptr<XmlLoop> loop_;
  std::vector<std::int32_t> shown_;  // the iterations the current loop shows, ascending
  std::string text_;
};

// A preprocessor over the file that has run its three passes; none when the parameter
// list is absent or empty, when the file does not open, or when the file or its expanded
// text would pass kMaxExpandedText (a form file is outside input and nested loops
// multiply), or when the copies the loops make on the way, which vanish again, would pass
// twice that, or when the loops together make more iterations or lines than two levels of
// 99 copies of short bodies do (the work of the view built from the text grows with its
// lines). Each loop's copies are counted before they are written.
std::unique_ptr<XmlPreprocessor> create_xml_preprocessor(const std::string& fileName,
                                                         const ParameterQueue* parameters);

constexpr std::size_t kMaxExpandedText = std::size_t{16} << 20;
