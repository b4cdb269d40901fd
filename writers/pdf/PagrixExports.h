#pragma once
// The exports of Pagrix.so as its caller binds them, and the exception by which the PDF
// library's errors travel inside the PDF writer and the report generator. Texts are
// zero-terminated UTF-8; the len arguments of the text exports are not used. Each export
// returns 0, or 1 with the reason as the text DllGetErrorText hands out.
#include <exception>
#include <string>
#include <utility>

using DllInitDocFn = int (*)(const char* pdfPath);
using DllSectionBeginFn = int (*)();
using DllGroupBeginFn = int (*)(int key1, int key2);
using DllInsertStringFn = int (*)(const char* text, int len, int key1, int key2);
using DllInsertMultiFieldFn = int (*)(const char* text, int len, int widthChars, int lines,
                                      int key1, int key2);
using DllInsertTableFn = int (*)(const void* tableBlock, int len);
using DllInsertImageFn = int (*)(const void* pixels, int len);
using DllCloseDocFn = int (*)();
using DllGetErrorTextFn = int (*)(char* buffer, int size);

// Never crosses an export: the PDF writer turns it into result 1 and its last error text,
// the report generator raises its own copy from that text.
class Quenvo_exception : public std::exception {
 public:
  explicit Quenvo_exception(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};
