#pragma once
// The screen-text files of the instruments' screens ("RESOURCE/text_rus.rsp",
// "RESOURCE/text_gbr.rsp"): a stamp field of 36 bytes, the number of texts (u32), a table
// of that many offsets (u32; 0xFFFFFFFF for none) into the data area that follows, and
// zero-ended Windows-1251 texts there. The screen renderer draws them and the main program
// looks its records' header texts up in them; both read the files here.
//
// The files are outside input: however its table points, what a file gives stays within
// its own size. A text ends at its zero byte, at the end of the data, or where the next
// text of the table starts, whichever comes first, and texts that start at the same offset
// are one text, held once.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace screentexts {

constexpr std::size_t kStampFieldSize = 36;
constexpr std::size_t kTableOffset = 40;  // after the stamp field and the count
constexpr std::uint32_t kNoText = 0xFFFFFFFFu;

// The texts of one file, read in place: views into its bytes, which must outlive them.
class ScreenTextTable {
 public:
  // False, with no texts, for a file too short for its table.
  bool Read(std::string_view bytes);
  void Clear();

  // The numbers of the table.
  std::uint32_t Count() const { return static_cast<std::uint32_t>(byNumber_.size()); }
  // Text n (from 0) as Windows-1251 bytes; empty where the table gives it none.
  std::string_view Text(std::uint32_t n) const;
  // Every distinct text once, in the order of the data; and for a number the place of its
  // text among them (kNoText where it has none).
  const std::vector<std::string_view>& Texts() const { return texts_; }
  std::uint32_t IndexOf(std::uint32_t n) const {
    return n < byNumber_.size() ? byNumber_[n] : kNoText;
  }

 private:
  std::vector<std::string_view> texts_;
  std::vector<std::uint32_t> byNumber_;
};

}  // namespace screentexts
