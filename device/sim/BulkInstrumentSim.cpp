/*
 * Plays a bulk-link instrument behind the UsbTransport interface and records most calls as Events
 * in log_. The device-list calls set listed_, OpenDevice and ClaimInterface set deviceOpen_ and
 * claimed_, and BulkTransfer fails with kNoDevice unless the device is open, claimed and not
 * unplugged. A request transfer is parsed into a command word and a path, and Command answers by
 * queueing whole replies on replies_ (for the reply endpoint) and file bytes on data_ (for the
 * data-in endpoint). File writes collect in written_ between the write-file and write-end
 * commands. SetFault selects one misbehaviour; its argument is either a command word to match or a
 * count.
 */
#include "device/sim/BulkInstrumentSim.h"

#include <algorithm>
#include <cstring>

#include "device/bulk/BulkLink.h"

namespace device {
namespace {

// The USB library's results the transport reports.
constexpr int kNoDevice = -4;
constexpr int kTimeout = -7;

// Always placed at index 0 of the device list, ahead of the instrument.
constexpr UsbDeviceIds kHub{0x1d6b, 0x0002};

// Little-endian: 0x11223344 becomes the bytes 44 33 22 11.
std::string Word(std::uint32_t w) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(w >> (8 * i));
  return s;
}

// Reads at most four bytes, low byte first; missing bytes count as zero, so "\x01\x02" gives
// 0x0201.
std::uint32_t WordAt(const std::string& bytes) {
  std::uint32_t w = 0;
  for (int i = 0; i < 4 && i < static_cast<int>(bytes.size()); ++i)
    w |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return w;
}

// "NR:/A/B" gives "NR:/A"; a path without a slash gives the empty string.
std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Without a slash, npos + 1 wraps to 0 and the whole path is returned.
std::string Leaf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Strips every trailing slash so that "NR:/A/" compares equal to what Parent returns.
std::string WithoutTrailingSlash(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

BulkInstrumentSim::BulkInstrumentSim(Options options) : options_(std::move(options)) {}

void BulkInstrumentSim::SetFault(Fault fault, std::uint32_t argument) {
  fault_ = fault;
  faultArg_ = argument;
  // Restarts the Disconnect count at the moment the fault is armed.
  piecesMoved_ = 0;
}

std::vector<BulkInstrumentSim::Event> BulkInstrumentSim::Transfers() const {
  std::vector<Event> out;
  for (const Event& e : log_)
    if (e.call == "transfer") out.push_back(e);
  return out;
}

// Requests that failed (RequestFails, no device) are skipped; each word is taken from the first
// four logged bytes.
std::vector<std::uint32_t> BulkInstrumentSim::Commands() const {
  std::vector<std::uint32_t> out;
  for (const Event& e : log_)
    if (e.call == "transfer" && e.endpoint == BULK_EP_REQUEST && e.result == 0)
      out.push_back(WordAt(e.bytes));
  return out;
}

const std::string* BulkInstrumentSim::File(const std::string& path) const {
  // Resolve makes "A.TXT" and "NR:/A.TXT" the same key; the pointer stays valid only until the map
  // changes.
  const auto it = options_.files.find(Resolve(path));
  return it == options_.files.end() ? nullptr : &it->second;
}

void BulkInstrumentSim::PutFile(const std::string& path, const std::string& bytes) {
  options_.files[Resolve(path)] = bytes;
}

bool BulkInstrumentSim::Init() {
  Add({"init"});
  initialised_ = true;
  return true;
}

int BulkInstrumentSim::ListDevices() {
  // Rebuilt on each call, so the instrument is at index 1 and a TwoDevices copy is at index 2.
  devices_ = {kHub, {BULK_VENDOR_ID, BULK_PRODUCT_ID}};
  if (fault_ == Fault::TwoDevices) devices_.push_back({BULK_VENDOR_ID, BULK_PRODUCT_ID});
  listed_ = true;
  Add({"list"});
  return static_cast<int>(devices_.size());
}

bool BulkInstrumentSim::ReadDescriptor(int index, UsbDeviceIds& ids) {
  Event e{"descriptor"};
  e.length = index;
  // Fails before a listing, for an out-of-range index, or for the hub at index 0 under
  // BadDescriptor.
  const bool ok = listed_ && index >= 0 && index < static_cast<int>(devices_.size()) &&
                  !(fault_ == Fault::BadDescriptor && index == 0);
  if (ok) ids = devices_[static_cast<std::size_t>(index)];
  e.result = ok ? 0 : -1;
  Add(e);
  return ok;
}

bool BulkInstrumentSim::OpenDevice(int index) {
  Event e{"open"};
  e.length = index;
  Add(e);
  // The open is logged before this check, so refused opens still appear in the log. unplugged_ is
  // cleared here but piecesMoved_ is not, so under Disconnect the next non-empty data piece
  // unplugs again.
  if (!listed_ || deviceOpen_) return false;
  deviceOpen_ = true;
  unplugged_ = false;
  openedIndex_ = index;
  return true;
}

void BulkInstrumentSim::FreeDeviceList() {
  if (listed_) Add({"free-list"});
  listed_ = false;
}

bool BulkInstrumentSim::ClaimInterface(int number) {
  Event e{"claim"};
  e.length = number;
  Add(e);
  // Only interface 0 on an open device can be claimed; a failed claim also drops an earlier one.
  claimed_ = deviceOpen_ && number == 0;
  return claimed_;
}

bool BulkInstrumentSim::ReleaseInterface(int number) {
  Event e{"release"};
  e.length = number;
  Add(e);
  // Reports whether a claim was held; the interface number does not matter.
  const bool was = claimed_;
  claimed_ = false;
  return was;
}

void BulkInstrumentSim::CloseDevice() {
  Add({"close"});
  // Queued replies and data are dropped; writing_ and the listing state survive.
  deviceOpen_ = claimed_ = false;
  replies_.clear();
  data_.clear();
}

void BulkInstrumentSim::Exit() {
  Add({"exit"});
  initialised_ = false;
}

bool BulkInstrumentSim::Armed(Fault fault, std::uint32_t word) const {
  // An argument of 0 matches every word.
  return fault_ == fault && (faultArg_ == 0 || faultArg_ == word);
}

std::string BulkInstrumentSim::Resolve(const std::string& path) const {
  // A path with a ':' already names its drive; otherwise "DATA/X" becomes "NR:/DATA/X".
  if (path.find(':') != std::string::npos) return path;
  return options_.root + "/" + path;
}

std::vector<std::string> BulkInstrumentSim::Entries(const std::string& folder) const {
  const std::string f = WithoutTrailingSlash(Resolve(folder));
  std::set<std::string> names;
  for (const auto& [path, bytes] : options_.files)
    if (Parent(path) == f) names.insert(Leaf(path));
  for (const std::string& sub : options_.folders)
    if (Parent(sub) == f) names.insert(Leaf(sub));
  // The set sorts and removes duplicates; an empty folder yields no entries at all, not even "."
  // and "..".
  if (names.empty()) return {};
  std::vector<std::string> entries = {".", ".."};
  entries.insert(entries.end(), names.begin(), names.end());
  return entries;
}

bool BulkInstrumentSim::PieceMoved() {
  // With an argument of N, the first N pieces pass and piece N+1 unplugs the device; an argument
  // of 0 unplugs at the first piece.
  if (fault_ == Fault::Disconnect && piecesMoved_ >= faultArg_) {
    unplugged_ = true;
    return false;
  }
  ++piecesMoved_;
  return true;
}

int BulkInstrumentSim::BulkTransfer(std::uint8_t endpoint, std::uint8_t* data, int length,
                                    int& transferred, unsigned timeoutMs) {
  Event e{"transfer", endpoint, length, {}, timeoutMs, 0};
  transferred = 0;
  // Logs the event with its result and returns that result.
  auto done = [&](int result) {
    e.result = result;
    Add(e);
    return result;
  };
  if (unplugged_ || !deviceOpen_ || !claimed_ || length < 0) return done(kNoDevice);
  const bool isData = endpoint == BULK_EP_DATA_IN || endpoint == BULK_EP_DATA_OUT;
  // Zero-length data transfers do not count as pieces.
  if (isData && length > 0 && !PieceMoved()) return done(kNoDevice);
  switch (endpoint) {
    case BULK_EP_REQUEST: {
      if (fault_ == Fault::RequestFails) return done(kTimeout);
      e.bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
      transferred = length;
      const std::string request = e.bytes;
      // The request is logged before Command runs, so it precedes the events it causes; Request
      // always returns 0.
      done(0);
      return Request(request);
    }
    case BULK_EP_REPLY:
    case BULK_EP_DATA_IN: {
      std::string given;
      if (endpoint == BULK_EP_REPLY) {
        // Each transfer takes one whole reply: an 8-byte reply read with a length of 4 gives 4
        // bytes, and the other 4 are lost at the resize below.
        if (replies_.empty()) return done(kTimeout);
        given = replies_.front();
        replies_.pop_front();
      } else {
        if (data_.empty()) return done(kTimeout);
        given = data_.substr(0, static_cast<std::size_t>(length));
        data_.erase(0, given.size());
        // The byte is dropped after the piece has left data_, so it is never sent.
        if (fault_ == Fault::ShortTransfer && faultArg_ == BULK_EP_DATA_IN && !given.empty())
          given.pop_back();
      }
      given.resize(std::min(given.size(), static_cast<std::size_t>(length)));
      if (!given.empty()) std::memcpy(data, given.data(), given.size());
      transferred = static_cast<int>(given.size());
      e.bytes = given;
      return done(0);
    }
    case BULK_EP_DATA_OUT: {
      e.bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
      transferred = length;
      // Only counted while a write is open. A 512-byte piece is acknowledged with the word 512, or
      // 513 under WrongAck.
      if (length > 0 && writing_) {
        written_ += e.bytes;
        const auto ack = static_cast<std::uint32_t>(length) + (fault_ == Fault::WrongAck ? 1 : 0);
        replies_.push_back(Word(ack));
      }
      return done(0);
    }
    default:
      return done(kTimeout);
  }
}

int BulkInstrumentSim::Request(const std::string& bytes) {
  // Shorter requests are ignored; the path runs from byte 4 to the first NUL or the end.
  if (bytes.size() < 4) return 0;
  const std::uint32_t word = WordAt(bytes);
  std::string path;
  if (bytes.size() > 4) path = std::string(bytes.c_str() + 4);
  Command(word, path);
  return 0;
}

void BulkInstrumentSim::Reply(std::uint32_t word, std::string bytes) {
  // Timeout drops the reply entirely, and ShortTransfer trims one byte from it.
  if (Armed(Fault::Timeout, word)) return;
  if (Armed(Fault::ShortTransfer, word) && !bytes.empty()) bytes.pop_back();
  replies_.push_back(std::move(bytes));
}

void BulkInstrumentSim::ReplyWord(std::uint32_t word, std::uint32_t value) {
  Reply(word, Word(value));
}

void BulkInstrumentSim::ReplyEntry(std::uint32_t word) {
  // The bytes after the name's NUL and the five unread bytes are never zero, so that a
  // reader that runs past the NUL shows.
  std::string entry(BULK_DIR_ENTRY_SIZE, 'Z');
  // Status -1 once the listing is used up or under StatusMinusOne; the name starts at byte 9 and
  // is cut to 62 characters plus its NUL.
  const bool has = listingAt_ < listing_.size() && !Armed(Fault::StatusMinusOne, word);
  const std::string status = Word(has ? 0u : 0xFFFFFFFFu);
  entry.replace(0, 4, status);
  entry.replace(4, 5, "\xEE\xEE\xEE\xEE\xEE");
  if (has) {
    const std::string name = listing_[listingAt_++].substr(0, 62);
    entry.replace(9, name.size() + 1, name + '\0');
  }
  Reply(word, entry);
}

void BulkInstrumentSim::Command(std::uint32_t word, const std::string& path) {
  switch (word) {
    case BULK_CMD_GET_ID:
      return ReplyWord(word, options_.deviceId);
    case BULK_CMD_GET_SERIAL:
      return ReplyWord(word, options_.serial);
    case BULK_CMD_FIND_FIRST:
      // FIND_FIRST rebuilds the listing from the start; FIND_NEXT continues from listingAt_.
      listing_ = Entries(path);
      listingAt_ = 0;
      return ReplyEntry(word);
    case BULK_CMD_FIND_NEXT:
      return ReplyEntry(word);
    case BULK_CMD_FILE_SIZE: {
      const std::string* file = File(path);
      // A missing file reports size 0.
      return ReplyWord(word, file ? static_cast<std::uint32_t>(file->size()) : 0);
    }
    case BULK_CMD_READ_FILE: {
      const std::string* file = File(path);
      std::string bytes = file ? *file : std::string();
      // LengthZero also empties the data, so nothing follows the length; LongerRead appends as
      // many 'X' bytes as the argument.
      if (fault_ == Fault::LengthZero) bytes.clear();
      if (fault_ == Fault::LongerRead) bytes.append(faultArg_, 'X');
      // A length that stays away is followed by no data either.
      ReplyWord(word, static_cast<std::uint32_t>(bytes.size()));
      if (!Armed(Fault::Timeout, word)) data_ += bytes;
      return;
    }
    case BULK_CMD_WRITE_FILE:
      // Under StatusMinusOne the write is refused, and later data-out pieces are neither stored
      // nor acknowledged.
      writing_ = !Armed(Fault::StatusMinusOne, word);
      writePath_ = Resolve(path);
      written_.clear();
      return ReplyWord(word, writing_ ? 0u : 0xFFFFFFFFu);
    case BULK_CMD_WRITE_END:
      // Stores the collected bytes only if a write is open; sends no reply.
      if (writing_) options_.files[writePath_] = written_;
      writing_ = false;
      return;
    case BULK_CMD_SCREENSHOT: {
      // The screenshot is stored as a file, and the reply is its name cut or NUL-padded to the
      // fixed size.
      options_.files[Resolve(options_.screenshotName)] = options_.screenshot;
      std::string name = options_.screenshotName.substr(0, BULK_SCREENSHOT_NAME_SIZE);
      name.resize(BULK_SCREENSHOT_NAME_SIZE, '\0');
      return Reply(word, name);
    }
    case BULK_CMD_APPLY_FIRMWARE:
      return ReplyWord(word, options_.firmwareResult);
    default:
      return;  // the session words and anything else have no reply
  }
}

}  // namespace device
