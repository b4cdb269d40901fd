#pragma once
// Helpers of the PDF writer tests: a fresh load of the built Pagrix.so in a program folder
// of its own, fixtures for its exports, and readers of the PDFs it writes (poppler-utils
// for text, fonts and images; zlib for the drawing operators of the page contents).
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include "platform/ByteReader.h"
#include "platform/FileIO.h"
#include "platform/SharedLibrary.h"

namespace pdftest {

// The built library, copied with the font (when asked) into a fresh program folder and
// loaded from there: every instance is a new load with its own state.
class Pagrix {
 public:
  explicit Pagrix(bool withFont = true) {
    namespace fs = std::filesystem;
    fs::copy_file(std::string(KL_TEST_DIST_DIR) + "/Pagrix.so", dir.File("Pagrix.so"));
    if (withFont)
      fs::copy_file(std::string(KL_TEST_DIST_DIR) + "/Anonymous_Pro.ttf",
                    dir.File("Anonymous_Pro.ttf"));
    if (!lib.Open(dir.File("Pagrix.so"))) {
      std::fprintf(stderr, "%s\n", lib.Error().c_str());
      std::abort();
    }
    InitDoc = lib.Function<int (*)(const char*)>("DllInitDoc");
    SectionBegin = lib.Function<int (*)()>("DllSectionBegin");
    GroupBegin = lib.Function<int (*)(int, int)>("DllGroupBegin");
    InsertString = lib.Function<int (*)(const char*, int, int, int)>("DllInsertString");
    InsertMultiField =
        lib.Function<int (*)(const char*, int, int, int, int, int)>("DllInsertMultiField");
    InsertTable = lib.Function<int (*)(const void*, int)>("DllInsertTable");
    InsertImage = lib.Function<int (*)(const void*, int)>("DllInsertImage");
    CloseDoc = lib.Function<int (*)()>("DllCloseDoc");
    GetErrorText = lib.Function<int (*)(char*, int)>("DllGetErrorText");
  }

  // "Languages.cfg" of the program folder with the given current language number.
  void SetLanguage(const std::string& number) {
    platform::WriteFileAtomic(
        dir.File("Languages.cfg"),
        "[Languages]\r\n\"Count\"=\"3\"\r\n\"Number\"=\"" + number + "\"\r\n");
  }

  std::string Error() {
    char buffer[512];
    GetErrorText(buffer, sizeof buffer);
    return buffer;
  }

  int String(const std::string& text, int key1, int key2) {
    return InsertString(text.c_str(), int(text.size()), key1, key2);
  }

  TempDir dir;
  platform::SharedLibrary lib;
  int (*InitDoc)(const char*) = nullptr;
  int (*SectionBegin)() = nullptr;
  int (*GroupBegin)(int, int) = nullptr;
  int (*InsertString)(const char*, int, int, int) = nullptr;
  int (*InsertMultiField)(const char*, int, int, int, int, int) = nullptr;
  int (*InsertTable)(const void*, int) = nullptr;
  int (*InsertImage)(const void*, int) = nullptr;
  int (*CloseDoc)() = nullptr;
  int (*GetErrorText)(char*, int) = nullptr;
};

// A TableBlock: i16 rows, i16 columns, then each cell as u16 byte count and its bytes.
inline std::string TableBlock(const std::vector<std::vector<std::string>>& rows) {
  platform::ByteWriter out;
  out.I16(std::int16_t(rows.size())).I16(std::int16_t(rows.empty() ? 0 : rows[0].size()));
  for (const auto& row : rows)
    for (const std::string& cell : row) out.U16(std::uint16_t(cell.size())).Bytes(cell);
  return out.Take();
}

// A picture buffer of `frames` frames; pixel (x, y) of frame f is colour(f, x, y).
template <typename Colour>
std::string Frames(int frames, Colour colour) {
  platform::ByteWriter out;
  for (int f = 0; f < frames; ++f)
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) out.U32(colour(f, x, y));
  return out.Take();
}

inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

inline std::string Text(const std::string& pdf, int page = 0) {
  std::string range = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  return Shell("pdftotext -enc UTF-8" + range + " '" + pdf + "' -");
}

inline int Pages(const std::string& pdf) {
  std::smatch m;
  std::string info = Shell("pdfinfo '" + pdf + "'");
  return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

// A word as pdftotext places it: top-down coordinates in points.
struct Word {
  int page;
  std::string text;
  double xMin, yMin, xMax, yMax;
};

inline std::vector<Word> Words(const std::string& pdf) {
  std::vector<Word> words;
  const std::string html = Shell("pdftotext -bbox -enc UTF-8 '" + pdf + "' -");
  const std::regex page("<page "), word(
                                       "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
                                       "xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  int pageNo = 0;
  std::size_t pos = 0;
  while (pos < html.size()) {
    std::size_t eol = html.find('\n', pos);
    if (eol == std::string::npos) eol = html.size();
    const std::string line = html.substr(pos, eol - pos);
    pos = eol + 1;
    std::smatch m;
    if (std::regex_search(line, page)) ++pageNo;
    if (std::regex_search(line, m, word))
      words.push_back(
          {pageNo, m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
  }
  return words;
}

inline const Word* Find(const std::vector<Word>& words, const std::string& text) {
  for (const Word& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

// The page content streams of a PDF written by the writer, inflated, in page order. Each
// page's stream starts by selecting the font ("/F..."); pictures and the font file do not.
inline std::vector<std::string> PageStreams(const std::string& pdfPath) {
  std::string pdf;
  platform::ReadFileBytes(pdfPath, pdf);
  std::vector<std::string> pages;
  std::size_t pos = 0;
  while ((pos = pdf.find("stream", pos)) != std::string::npos) {
    if (pos >= 3 && pdf.compare(pos - 3, 3, "end") == 0) {
      pos += 6;
      continue;
    }
    std::size_t start = pos + 6;
    if (start < pdf.size() && pdf[start] == '\r') ++start;
    if (start < pdf.size() && pdf[start] == '\n') ++start;
    const std::size_t end = pdf.find("endstream", start);
    if (end == std::string::npos) break;
    pos = end + 9;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) continue;
    z.next_in = reinterpret_cast<Bytef*>(pdf.data() + start);
    z.avail_in = uInt(end - start);
    std::string out;
    char buffer[65536];
    int status;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      status = inflate(&z, Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (status == Z_OK && z.avail_in > 0);
    inflateEnd(&z);
    if (out.rfind("/F", 0) == 0) pages.push_back(out);
  }
  return pages;
}

// Drawing operators of one page content stream.
struct Segment {
  double x1, y1, x2, y2;
  bool Horizontal() const { return y1 == y2; }
  bool Vertical() const { return x1 == x2; }
};
struct PageOps {
  std::vector<Segment> lines;
  std::vector<std::vector<double>> rectangles;  // x, y, width, height
  std::vector<double> scalings;                 // Tz operands in order
};

inline PageOps Operators(const std::string& stream) {
  PageOps ops;
  std::vector<double> operands;
  double mx = 0, my = 0;
  std::size_t pos = 0;
  while (pos < stream.size()) {
    std::size_t eol = stream.find('\n', pos);
    if (eol == std::string::npos) eol = stream.size();
    std::string line = stream.substr(pos, eol - pos);
    pos = eol + 1;
    std::vector<std::string> tokens;
    std::size_t t = 0;
    while (t < line.size()) {
      std::size_t sp = line.find(' ', t);
      if (sp == std::string::npos) sp = line.size();
      if (sp > t) tokens.push_back(line.substr(t, sp - t));
      t = sp + 1;
    }
    if (tokens.empty()) continue;
    const std::string op = tokens.back();
    std::vector<double> v;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) v.push_back(std::atof(tokens[i].c_str()));
    if (op == "m" && v.size() == 2) {
      mx = v[0];
      my = v[1];
    } else if (op == "l" && v.size() == 2) {
      ops.lines.push_back({mx, my, v[0], v[1]});
      mx = v[0];
      my = v[1];
    } else if (op == "re" && v.size() == 4) {
      ops.rectangles.push_back(v);
    } else if (op == "Tz" && v.size() == 1) {
      ops.scalings.push_back(v[0]);
    }
  }
  return ops;
}

}  // namespace pdftest
