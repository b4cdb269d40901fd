#pragma once
// The exception by which errors of the PDF library reach the report generator. The PDF
// writer throws it only inside itself: its exports catch it and hand its text on as the
// last error text with result 1; the report generator raises its own copy from that text.
#include <exception>
#include <string>
#include <utility>

class Quenvo_exception : public std::exception {
 public:
  explicit Quenvo_exception(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};
