#include "viewer/forms/XmlPreprocessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

#include "runtime/KLResources.h"
#include "viewer/forms/KeywordTable.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

static_assert(kMaxExpandedText <= std::numeric_limits<std::uint32_t>::max());

// Every line is an object of its own, so a text of very short lines weighs far more than
// its bytes: the line count has a limit of its own.
constexpr std::size_t kMaxExpandedLines = kMaxExpandedText / 8;
// A loop with more iterations than this makes none at all.
constexpr std::int32_t kMaxIterations = 99;
// All the bytes the loop pass writes, the copies of every level together: nested blocks
// are copied into every copy of their outer block before they are expanded in turn, and
// copies of blocks that vanish (a count of 0) are written only to go again. The text the
// pass leaves is held to kMaxExpandedText; this bounds its work.
constexpr std::size_t kMaxLoopWork = 2 * kMaxExpandedText;
// The iterations of all loops together and the lines they write: a shipped form makes a
// few hundred copies of a dozen lines each, some 6 000 lines (every line an element or two
// of the view); two levels of 99 copies of a few lines each still fit, a third level or
// many copies of long bodies do not. A template beyond them is refused as soon as its
// copies pass them, however short its lines.
constexpr std::size_t kMaxLoopIterations = 99 * 99 + 99;
constexpr std::size_t kMaxLoopLines = std::size_t{1} << 16;

// The work of the loop pass so far: bytes and lines written and iterations made, each
// counted up to just beyond its limit, where it stays.
struct LoopWork {
  std::uint64_t bytes = 0, lines = 0, iterations = 0;

  // Counts one loop's copies; false once any count passes its limit.
  bool add(std::uint64_t moreBytes, std::uint64_t moreLines, std::uint64_t moreIterations) {
    bytes = std::min<std::uint64_t>(bytes + moreBytes, kMaxLoopWork + 1);
    lines = std::min<std::uint64_t>(lines + moreLines, kMaxLoopLines + 1);
    iterations = std::min<std::uint64_t>(iterations + moreIterations, kMaxLoopIterations + 1);
    return bytes <= kMaxLoopWork && lines <= kMaxLoopLines && iterations <= kMaxLoopIterations;
  }
};

// A line holds a text when the text is at least 2 bytes long and occurs in it.
bool Holds(std::string_view line, std::string_view text) {
  return text.size() >= 2 && text.size() <= line.size() && line.find(text) != npos;
}

// Which of "<!--", "<Loop" and "</Loop" a line holds, found in one walk over its "<".
struct LoopScanWords {
  bool commentOpen = false, loopOpen = false, loopClose = false;
};
LoopScanWords ScanForLoopWords(std::string_view line) {
  LoopScanWords words;
  for (std::size_t at = line.find('<'); at != npos; at = line.find('<', at + 1)) {
    const std::string_view from = line.substr(at);
    if (from.starts_with("<!--")) words.commentOpen = true;
    else if (from.starts_with("<Loop")) words.loopOpen = true;
    else if (from.starts_with("</Loop")) words.loopClose = true;
  }
  return words;
}

// The value of attribute `name` on a line: the name at the start of the line or behind a
// blank, blanks, "=", then the text between the next two double quotes. Empty when there
// is none.
std::string read_attribute(std::string_view line, std::string_view name) {
  if (name.empty()) return {};
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = line.find(name, from);
    if (at == npos) return {};
    if (at > 0 && line[at - 1] != ' ') {
      from = at + name.size();
      continue;
    }
    std::size_t behind = at + name.size();
    while (behind < line.size() && line[behind] == ' ') ++behind;
    if (behind >= line.size() || line[behind] != '=') {
      from = behind;
      continue;
    }
    const std::size_t open = line.find('"', at);
    if (open == npos) return {};
    const std::size_t close = line.find('"', open + 1);
    if (close == npos) return {};
    return std::string(line.substr(open + 1, close - open - 1));
  }
}

// The leading decimal integer of a text: white space, an optional sign, digits up to the
// first other byte; 0 without digits. Values beyond 32 bits stop at the nearest limit.
std::int32_t LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kBeyond = std::int64_t{1} << 32;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(value * 10 + (text[i] - '0'), kBeyond);
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// What the record parameters give the loops, looked up by name once and read once for each
// parameter however many loops name it: a form may hold many copies of a loop, and a
// parameter value many list entries.
class LoopParameters {
 public:
  using Listed = std::bitset<kMaxIterations>;

  explicit LoopParameters(const ParameterQueue& parameters) {
    for (const CParameter& parameter : parameters)
      if (parameter.HasName()) index_.try_emplace(parameter.Name(), &parameter);
  }

  // The iterations a Loop line shows, ascending: those of 0 ... count - 1 that its toshow
  // list names, or all of them without a list. None without a variable or for a count
  // outside 1 ... 99. The count is that of its uplimit; a line without one counts 1 when it
  // names a parameter in carried. A carried parameter that the record does not carry
  // leaves no iteration at all: the block is a part of the form for the records that
  // carry it.
  std::vector<std::int32_t> shown(std::string_view opening) {
    std::int32_t count = 0;
    const std::string carried = read_attribute(opening, "carried");
    if (Holds(opening, "uplimit"))
      count = count_of(read_attribute(opening, "uplimit"));
    else if (!carried.empty())
      count = 1;
    if (!carried.empty() && !index_.contains(carried)) count = 0;
    if (read_attribute(opening, "variable").empty() || count < 1 || count > kMaxIterations)
      count = 0;
    const Listed* listed = listed_by(read_attribute(opening, "toshow"));
    std::vector<std::int32_t> iterations;
    for (std::int32_t k = 0; k < count; ++k)
      if (listed == nullptr || listed->test(static_cast<std::size_t>(k))) iterations.push_back(k);
    return iterations;
  }

 private:
  struct Values {
    std::int32_t count = 0;
    std::optional<Listed> listed;  // none for an empty list: every iteration
  };

  const Values* values_of(std::string_view name) {
    if (name.empty()) return nullptr;
    const auto found = index_.find(name);
    if (found == index_.end()) return nullptr;
    const auto [at, added] = values_.try_emplace(found->second);
    if (added) {
      const std::string_view value = found->second->Value();
      at->second.count = LeadingInteger(value);
      at->second.listed = ListedIterations(value);
    }
    return &at->second;
  }
  std::int32_t count_of(std::string_view name) {
    const Values* values = values_of(name);
    return values ? values->count : 0;
  }
  const Listed* listed_by(std::string_view name) {
    const Values* values = values_of(name);
    return values && values->listed ? &*values->listed : nullptr;
  }
  // The numbers of a comma-separated list up to its end or its first empty piece, none for
  // a list without any; numbers that no iteration has are left out.
  static std::optional<Listed> ListedIterations(std::string_view list) {
    std::optional<Listed> listed;
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      const std::string_view piece = list.substr(0, comma);
      if (piece.empty()) break;
      if (!listed) listed.emplace();
      const std::int32_t k = LeadingInteger(piece);
      if (k >= 0 && k < kMaxIterations) listed->set(static_cast<std::size_t>(k));
      list = comma == npos ? std::string_view() : list.substr(comma + 1);
    }
    return listed;
  }

  std::unordered_map<std::string_view, const CParameter*> index_;  // the first of each name
  std::unordered_map<const CParameter*, Values> values_;
};

// A line with the places of a marker in it, found once for every copy made of the line:
// left to right, each search going on behind the marker found before. A line of the text
// is never longer than kMaxExpandedText, so a place fits 32 bits.
struct MarkedLine {
  MarkedLine(std::string_view line, std::string_view marker) : text(line) {
    for (std::size_t at = line.find(marker); at != npos; at = line.find(marker, at + marker.size()))
      places.push_back(static_cast<std::uint32_t>(at));
  }
  // The line with every marker (of markerSize bytes) replaced by the number, in out.
  void replace_into(std::string& out, std::size_t markerSize, std::string_view number) const {
    out.clear();
    std::size_t from = 0;
    for (const std::size_t at : places) {
      out.append(text, from, at - from).append(number);
      from = at + markerSize;
    }
    out.append(text.substr(from));
  }
  std::string_view text;
  std::vector<std::uint32_t> places;
};

// Items numbered 0 ... size - 1 that can be struck out one by one; the next item still
// there is found in near-constant time (path halving over "next" links).
class StrikeList {
 public:
  explicit StrikeList(std::size_t size) : next_(size + 1) {
    std::iota(next_.begin(), next_.end(), std::size_t{0});
  }
  // The first item at or behind k not struck out; size() when none.
  std::size_t first_from(std::size_t k) {
    while (next_[k] != k) {
      next_[k] = next_[next_[k]];
      k = next_[k];
    }
    return k;
  }
  void strike(std::size_t k) { next_[k] = k + 1; }
  std::size_t size() const { return next_.size() - 1; }

 private:
  std::vector<std::size_t> next_;
};

// Removes element blocks of one kind: from the first line that holds the name and the
// element word through the first line from there on that holds "/" and the word. Removed
// lines are struck out and leave the text at compact(), so that removing many blocks from
// a long text costs no more than walking it.
class BlockRemover {
 public:
  BlockRemover(TextLines& lines, std::string_view word)
      : lines_(lines), word_(word), closingWord_("/" + std::string(word)), live_(lines.size()) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (Holds(lines[i], word_)) opening_.push_back(i);
      if (Holds(lines[i], closingWord_)) closing_.push_back(i);
    }
    openingLive_ = StrikeList(opening_.size());
    closingLive_ = StrikeList(closing_.size());
  }

  // Removes the first block whose opening line holds the name: the number of lines removed
  // (0 when none) and, in removedBefore, how many of them stood before line `current`.
  std::size_t remove(std::string_view name, std::size_t current, std::size_t& removedBefore) {
    removedBefore = 0;
    if (name.size() < 2) return 0;
    // Lines never change and struck lines never come back: the opening lines passed over
    // for a name are passed over at its next removal too.
    std::size_t& searched = searchedFor_.try_emplace(std::string(name), 0).first->second;
    std::size_t k = openingLive_.first_from(searched);
    while (k < opening_.size() && !Holds(lines_[opening_[k]], name))
      k = openingLive_.first_from(k + 1);
    searched = k;
    if (k == opening_.size()) return 0;
    const std::size_t first = opening_[k];
    const std::size_t firstClosing = static_cast<std::size_t>(
        std::lower_bound(closing_.begin(), closing_.end(), first) - closing_.begin());
    const std::size_t c = closingLive_.first_from(firstClosing);
    if (c == closing_.size()) return 0;
    const std::size_t last = closing_[c];

    std::size_t removed = 0;
    for (std::size_t i = live_.first_from(first); i <= last; i = live_.first_from(i + 1)) {
      live_.strike(i);
      ++removed;
      ++removed_;
      if (i < current) ++removedBefore;
    }
    for (; k < opening_.size() && opening_[k] <= last; k = openingLive_.first_from(k + 1))
      openingLive_.strike(k);
    for (std::size_t j = c; j < closing_.size() && closing_[j] <= last;
         j = closingLive_.first_from(j + 1))
      closingLive_.strike(j);
    return removed;
  }

  // The first line at or behind index i that is still there; lines.size() when none.
  std::size_t line_from(std::size_t i) { return live_.first_from(std::min(i, lines_.size())); }

  // Drops the removed lines from the text.
  void compact() {
    if (removed_ == 0) return;
    TextLines kept;
    for (std::size_t i = live_.first_from(0); i < lines_.size(); i = live_.first_from(i + 1))
      kept.push_back(lines_[i]);
    lines_ = std::move(kept);
  }

 private:
  TextLines& lines_;
  std::string_view word_;
  std::string closingWord_;
  StrikeList live_;
  std::vector<std::size_t> opening_, closing_;  // indices of lines that hold the words
  StrikeList openingLive_{0}, closingLive_{0};
  std::size_t removed_ = 0;  // lines struck out so far
  // For each name looked for: no opening line in front of this index holds it.
  std::unordered_map<std::string, std::size_t> searchedFor_;
};

// The element word of each removable kind.
std::string_view ElementWord(int kind) {
  switch (kind) {
    case 0: return "Section";
    case 1: return "Group";
    case 2: return "Image";
    case 4: return "Table";
    case 8: return "Parameter";
    default: return {};
  }
}

enum class ReadResult { NotOpened, TooLarge, Read, Unread };

// The whole file; a folder, device or pipe does not open.
ReadResult ReadTemplate(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ReadResult::NotOpened;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::NotOpened;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxExpandedText) {
    ::close(fd);
    return ReadResult::TooLarge;
  }
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return got == bytes.size() && got > 0 ? ReadResult::Read : ReadResult::Unread;
}

}  // namespace

// One iteration of a loop: the body with the loop marker replaced by the iteration number.
// One unit serves every iteration in turn, writing its lines straight into the text.
class XmlUnit {
 public:
  // body: the lines behind the opening line of the loop, with their marker places.
  XmlUnit(const std::vector<MarkedLine>& body, std::size_t markerSize)
      : body_(body), markerSize_(markerSize) {}
  // Appends the iteration's lines to `out` last line first, as the loop pass keeps the
  // lines still to scan.
  void write_back_to_front(std::int32_t iteration, TextLines& out) {
    const std::string number = std::to_string(iteration);
    for (auto line = body_.rbegin(); line != body_.rend(); ++line) {
      line->replace_into(scratch_, markerSize_, number);
      out.push_back(scratch_);
    }
  }

 private:
  const std::vector<MarkedLine>& body_;
  std::size_t markerSize_;
  std::string scratch_;
};

// One Loop block: its opening line's attributes, its place and its lines. Units are made
// only for the iterations shown (the others would be dropped unseen), and only after the
// size of the text they make has been checked.
class XmlLoop {
 public:
  std::string name;      // stored, no effect
  std::string variable;  // the marker is "*(" variable ")"
  std::size_t firstLine = 0;
  std::size_t lastLine = 0;
  TextLines blockLines;  // the opening line and the body

  std::string Marker() const { return "*(" + variable + ")"; }
  // The body lines with the places of the marker in them.
  std::vector<MarkedLine> MarkedBody(std::string_view marker) const {
    std::vector<MarkedLine> body;
    body.reserve(blockLines.size());
    for (std::size_t i = 1; i < blockLines.size(); ++i) body.emplace_back(blockLines[i], marker);
    return body;
  }
  // The bytes the shown units will take, without making them.
  static std::size_t ShownBytes(const std::vector<MarkedLine>& body, std::size_t markerSize,
                                const std::vector<std::int32_t>& shown) {
    std::size_t bodyBytes = 0, markers = 0;
    for (const MarkedLine& line : body) {
      bodyBytes += line.text.size();
      markers += line.places.size();
    }
    std::size_t sum = 0;
    for (std::int32_t k : shown)
      sum += bodyBytes - markers * markerSize + markers * std::to_string(k).size();
    return sum;
  }
};

TextLines TextLines::Cut(std::string text, std::size_t lineFeeds) {
  TextLines lines;
  lines.ends_.reserve(lineFeeds + 1);
  for (std::size_t lf = text.find('\n'); lf != npos; lf = text.find('\n', lf + 1))
    lines.ends_.push_back(static_cast<std::uint32_t>(lf + 1));
  lines.ends_.push_back(static_cast<std::uint32_t>(text.size()));
  lines.text_ = std::move(text);
  return lines;
}

XmlPreprocessor::XmlPreprocessor(std::string fileName, const ParameterQueue& parameters)
    : fileName_(std::move(fileName)), parameters_(parameters) {}

XmlPreprocessor::~XmlPreprocessor() = default;

std::unique_ptr<XmlPreprocessor> create_xml_preprocessor(const std::string& fileName,
                                                         const ParameterQueue* parameters) {
  if (parameters == nullptr || parameters->empty()) return nullptr;
  if (keyword_table().empty()) fill_keyword_table();
  std::string bytes;
  const ReadResult read = ReadTemplate(fileName, bytes);
  if (read == ReadResult::NotOpened || read == ReadResult::TooLarge) return nullptr;
  std::unique_ptr<XmlPreprocessor> preprocessor(new XmlPreprocessor(fileName, *parameters));
  if (read == ReadResult::Read) {
    const auto lineFeeds = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (lineFeeds >= kMaxExpandedLines) return nullptr;
    preprocessor->lines_ = TextLines::Cut(std::move(bytes), lineFeeds);
    if (!preprocessor->run_passes()) return nullptr;
  }
  return preprocessor;
}

bool XmlPreprocessor::run_passes() {
  const LoopResult loops = expand_loops();
  if (loops == LoopResult::TooLarge) return false;
  if (loops == LoopResult::Finished && !substitute_keywords()) return false;
  filter_sections();
  return true;
}

const CParameter* XmlPreprocessor::find_parameter(std::string_view name) const {
  for (const CParameter& parameter : parameters_)
    if (parameter.HasName() && parameter.Name() == name) return &parameter;
  return nullptr;
}

// Each scan starts at the first line of the block expanded last, with no comment or loop
// open; the lines in front of it are final. They move to `done`, and the lines still to
// scan lie in `rest` back to front, so that replacing a block costs only its own lines.
// Every block's copies are counted exactly before they are written: all the pass writes
// stays within kMaxLoopWork, and the text it leaves within kMaxExpandedText, which the
// final lines alone passing it decide early.
XmlPreprocessor::LoopResult XmlPreprocessor::expand_loops() {
  LoopWork work;
  LoopParameters loopParameters(parameters_);
  TextLines done, rest;
  for (std::size_t i = lines_.size(); i-- > 0;) rest.push_back(lines_[i]);
  lines_ = TextLines();
  auto tooLarge = [](std::size_t bytes, std::size_t lines) {
    return bytes > kMaxExpandedText || lines > kMaxExpandedLines;
  };
  auto finish = [&](LoopResult result) {
    if (tooLarge(done.bytes() + rest.bytes(), done.size() + rest.size()))
      return LoopResult::TooLarge;
    for (std::size_t i = rest.size(); i-- > 0;) done.push_back(rest[i]);
    lines_ = std::move(done);
    return result;
  };

  for (;;) {
    bool inComment = false, inLoop = false;
    std::size_t depth = 0, first = npos, last = npos;  // indices into rest
    for (std::size_t j = rest.size(); j-- > 0;) {
      const std::string_view line = rest[j];
      if (inComment) {
        if (Holds(line, "-->")) inComment = false;
        continue;
      }
      const LoopScanWords words = ScanForLoopWords(line);
      if (words.commentOpen) {
        inComment = !Holds(line, "-->");
      } else if (inLoop && words.loopClose) {
        if (depth == 0) {
          last = j;
          break;
        }
        --depth;
      } else if (words.loopOpen) {
        if (inLoop) {
          ++depth;
        } else {
          inLoop = true;
          first = j;
        }
      }
    }
    if (first == npos) return finish(LoopResult::Finished);
    if (last == npos) return finish(LoopResult::Unclosed);
    while (rest.size() > first + 1) {
      done.push_back(rest.back());
      rest.pop_back();
    }
    if (tooLarge(done.bytes(), done.size())) return LoopResult::TooLarge;

    auto loop = std::make_unique<XmlLoop>();
    // The opening line and the body leave the text; the closing line goes with them.
    for (std::size_t j = first + 1; j-- > last + 1;) loop->blockLines.push_back(rest[j]);
    const std::string_view opening = loop->blockLines[0];
    loop->name = read_attribute(opening, "name");
    loop->variable = read_attribute(opening, "variable");
    loop->firstLine = done.size();
    loop->lastLine = done.size() + (first - last);
    shown_ = loopParameters.shown(opening);
    const std::string marker = loop->Marker();
    const std::vector<MarkedLine> body = loop->MarkedBody(marker);

    const std::size_t shownBytes = XmlLoop::ShownBytes(body, marker.size(), shown_);
    if (!work.add(shownBytes, shown_.size() * body.size(), shown_.size()))
      return LoopResult::TooLarge;

    rest.resize(last);
    XmlUnit unit(body, marker.size());
    for (auto k = shown_.rbegin(); k != shown_.rend(); ++k) unit.write_back_to_front(*k, rest);
    loop_ = std::move(loop);
  }
}

bool XmlPreprocessor::substitute_keywords() {
  const KeywordTable& table = keyword_table();
  std::size_t bytes = lines_.bytes();
  // The texts fetched so far in this pass: a form names few keywords many times over.
  std::vector<std::pair<std::int32_t, std::string>> texts;
  auto textOf = [&texts](std::int32_t number) -> const std::string& {
    for (const auto& fetched : texts)
      if (fetched.first == number) return fetched.second;
    return texts.emplace_back(number, KLResources::instance().raw_language_text(number)).second;
  };
  // The text is written anew from the first line that changes.
  std::optional<TextLines> out;
  std::string replaced;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string_view line = lines_[i];
    auto keep = [&] {
      if (out) out->push_back(line);
    };
    const std::size_t dollar = line.find('$');
    if (dollar == npos || dollar + 1 >= line.size() || line[dollar + 1] != '{') {
      keep();
      continue;
    }
    const std::size_t brace = line.find('}', dollar + 2);
    const std::size_t keyEnd = brace == npos ? line.size() : brace;
    const auto entry = table.find(line.substr(dollar + 2, keyEnd - dollar - 2));
    if (entry == table.end()) {
      keep();
      continue;
    }
    const std::string& text = textOf(entry->second);
    const std::size_t referenceEnd = brace == npos ? line.size() : brace + 1;
    bytes = bytes - (referenceEnd - dollar) + text.size();
    if (bytes > kMaxExpandedText) return false;
    if (!out) {
      out.emplace();
      for (std::size_t k = 0; k < i; ++k) out->push_back(lines_[k]);
    }
    replaced.assign(line.substr(0, dollar)).append(text).append(line.substr(referenceEnd));
    out->push_back(replaced);
  }
  if (out) lines_ = std::move(*out);
  return true;
}

void XmlPreprocessor::filter_sections() {
  const CParameter* version = find_parameter("pDeviceVersion");
  if (version == nullptr || version->Value().size() < 4) return;
  const std::string_view wanted = std::string_view(version->Value()).substr(0, 4);
  // The remover is set up at the first Section to remove; the lines before it stay.
  std::optional<BlockRemover> remover;
  auto lineFrom = [&](std::size_t k) {
    return remover ? remover->line_from(k) : std::min(k, lines_.size());
  };
  // Positions follow the line vector as if each removal took its lines out at once: after a
  // removal the same index is visited again.
  std::size_t i = 0;
  while (i < lines_.size()) {
    const std::string_view line = lines_[i];
    std::size_t removed = 0, removedBefore = 0;
    if (Holds(line, "Section") && Holds(line, "unlock_typevar")) {
      const std::string unlock = read_attribute(line, "unlock_typevar");
      if (unlock.size() < 4 || std::string_view(unlock).substr(0, 4) != wanted) {
        if (!remover) remover.emplace(lines_, ElementWord(0));
        removed = remover->remove(read_attribute(line, "name"), i, removedBefore);
      }
    }
    if (removed == 0) {
      i = lineFrom(i + 1);
      continue;
    }
    i = lineFrom(i);
    for (std::size_t n = 0; n < removedBefore && i < lines_.size(); ++n) i = lineFrom(i + 1);
  }
  if (remover) remover->compact();
}

int XmlPreprocessor::remove_element(int kind, const std::string& name) {
  const std::string_view word = ElementWord(kind);
  if (word.empty()) return 0;
  BlockRemover remover(lines_, word);
  std::size_t removedBefore = 0;
  const std::size_t removed = remover.remove(name, 0, removedBefore);
  remover.compact();
  return removed > 0 ? 1 : 0;
}

std::size_t XmlPreprocessor::expanded_length() const { return lines_.bytes(); }

void XmlPreprocessor::write_expanded_text(char* out) const {
  std::copy(lines_.text().begin(), lines_.text().end(), out);
}

const char* XmlPreprocessor::get_expanded_text(std::size_t& length) {
  length = 0;
  if (lines_.empty()) return nullptr;
  text_ = lines_.text();  // the previous buffer goes
  length = text_.size();
  return text_.c_str();
}
