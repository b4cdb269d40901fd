#include "device/sim/InstrumentSim.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace device {
namespace {

const std::map<std::string, InstrumentSim::Fault>& FaultNames() {
  using F = InstrumentSim::Fault;
  static const std::map<std::string, F> names = {
      {"none", F::None},
      {"silent-command", F::SilentCommand},
      {"garbled-echo", F::GarbledEcho},
      {"short-block", F::ShortBlock},
      {"count-then-silence", F::CountThenSilence},
      {"disconnect", F::DisconnectAfter},
      {"info-size", F::InfoSize},
      {"duplicate-names", F::DuplicateNames},
      {"self-listing-folder", F::SelfListingFolder},
  };
  return names;
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string Leaf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

bool TakesPath(std::uint32_t word) {
  return word == USB_CMD_LIST_DIR || word == USB_CMD_READ_FILE || word == USB_CMD_WRITE_FILE ||
         word == USB_CMD_DELETE_FILE || word == USB_CMD_PATH_4 || word == USB_CMD_DELETE_DIR ||
         word == USB_CMD_INSTALL || word == USB_CMD_MAKE_EXECUTABLE || word == USB_CMD_BACKUP ||
         word == USB_CMD_RESTORE;
}

}  // namespace

std::optional<InstrumentSim::Fault> InstrumentSim::FaultOfName(const std::string& name) {
  const auto it = FaultNames().find(name);
  if (it == FaultNames().end()) return std::nullopt;
  return it->second;
}

InstrumentSim::InstrumentSim(Options options)
    : frame_(std::move(options.frame)), keepTranscript_(options.keepTranscript) {
  for (const char* f : {"/", "/tmp", "/tmp/prog", "/tmp/prog/reserve", "/tmp/data"})
    folders_.insert(f);
  DEVICE_INFO info;
  info.identity = (options.deviceType << 24) | (options.deviceNumber & 0xFFFFFF);
  info.version = options.deviceVersion;
  info.reserved[0] = 0x0A0B0C0D;
  info.reserved[1] = 0x01020304;
  unsigned char block[kDeviceInfoSize];
  PackDeviceInfo(info, block);
  files_["/tmp/prog/info.dat"] = std::string(reinterpret_cast<char*>(block), sizeof block);
  files_["/tmp/prog/SERV"] = "SERV";
  for (const auto& [name, bytes] : options.records) files_["/tmp/data/" + name] = bytes;
  clock_ = {12, 34, 56, 14, 12, 2026};

  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) return;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return;
  termios tio{};
  if (tcgetattr(master_, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(master_, TCSANOW, &tio);
  }
  if (tcgetattr(slave_, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(slave_, TCSANOW, &tio);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Packet mode: the PC's purge of the line, which every open of the port makes, comes to
  // the instrument as a status of its own before any byte sent after it.
  int packet = 1;
  if (::ioctl(master_, TIOCPKT, &packet) != 0) return;
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd_ < 0) return;
  portName_ = name;
  thread_ = std::thread([this] { Serve(); });
}

InstrumentSim::~InstrumentSim() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  Hangup();
  if (stopFd_ >= 0) ::close(stopFd_);
}

void InstrumentSim::Hangup() {
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

bool InstrumentSim::Disconnected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return disconnected_;
}

std::uint64_t InstrumentSim::BytesTaken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytesTaken_;
}

bool InstrumentSim::WaitTaken(std::uint64_t bytes, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return taken_.wait_for(lock, limit, [&] { return bytesTaken_ >= bytes || disconnected_; });
}

bool InstrumentSim::SilentHavingTaken(std::uint64_t bytes) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return silent_ && bytesTaken_ >= bytes;
}

void InstrumentSim::PullCable() {
  // The master side goes, and with it the port's name and everything on the line; the
  // slave descriptor stays until the simulator ends, keeping the terminal's number taken.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    disconnected_ = true;
    taken_.notify_all();
  }
  ::close(master_);
  master_ = -1;
}

void InstrumentSim::SetFault(Fault fault, std::uint32_t argument, unsigned after) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = fault;
  faultArg_ = argument;
  faultAfter_ = after;
  sentSinceArmed_ = 0;
  if (fault == Fault::InfoSize) {
    std::string& info = files_["/tmp/prog/info.dat"];
    info.resize(argument, '\xAB');
  }
}

std::vector<InstrumentSim::Piece> InstrumentSim::Transcript() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return transcript_;
}

void InstrumentSim::ClearTranscript() {
  std::lock_guard<std::mutex> lock(mutex_);
  transcript_.clear();
  commands_.clear();
}

std::vector<std::uint32_t> InstrumentSim::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

std::optional<std::string> InstrumentSim::File(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

void InstrumentSim::PutFile(const std::string& path, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[path] = bytes;
  for (std::string f = Parent(path); f != "/"; f = Parent(f)) folders_.insert(f);
}

void InstrumentSim::RemoveFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_.erase(path);
}

bool InstrumentSim::HasFolder(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return folders_.count(path) != 0;
}

DEVICE_TIME InstrumentSim::Clock() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clock_;
}

void InstrumentSim::SetClock(const DEVICE_TIME& time) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = time;
}

void InstrumentSim::Record(bool fromPc, const void* data, std::size_t n) {
  if (!keepTranscript_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  transcript_.push_back({fromPc, std::string(static_cast<const char*>(data), n)});
}

bool InstrumentSim::Armed(Fault fault, std::uint32_t word) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault_ != fault || (faultArg_ != 0 && faultArg_ != word)) return false;
  if (faultAfter_ > 0) {
    --faultAfter_;
    return false;
  }
  fault_ = Fault::None;  // the one-shot faults strike once
  if (fault == Fault::SilentCommand || fault == Fault::ShortBlock ||
      fault == Fault::CountThenSilence)
    silent_ = true;
  return true;
}

void InstrumentSim::AnswerLate(std::uint32_t word, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  lateWord_ = word;
  lateBy_ = delay;
}

void InstrumentSim::Fill() {
  // In packet mode each read brings either bytes after a zero or a status byte alone.
  char packet[1 + 4096];
  for (;;) {
    const ssize_t r = ::read(master_, packet, sizeof packet);
    if (r > 1 && packet[0] == TIOCPKT_DATA) {
      in_.assign(packet + 1, static_cast<std::size_t>(r - 1));
      inAt_ = 0;
      // The terminal looks for a status only as a read begins: a read that found none may
      // wait for the line's worker and come back with bytes the PC sent after purging the
      // line meanwhile. The PC purges as it opens the port, before it sends anything of
      // the next operation, so a purge's status waiting now came before these bytes: they
      // begin that operation.
      if (PurgeWaiting()) throw Reopened();
      return;
    }
    if (r == 1 && IsPurge(packet[0])) throw Reopened();
    if (r > 0) continue;  // another status of the line: nothing to the instrument
    if (r < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) throw Stop();
    pollfd p[2] = {{master_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    ::poll(p, 2, -1);
    if (p[1].revents & POLLIN) throw Stop();
  }
}

bool InstrumentSim::IsPurge(char status) {
  return status & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE);
}

bool InstrumentSim::PurgeWaiting() {
  // A status waiting shows as POLLPRI; a one-byte read then takes the status alone and
  // never a byte of data.
  pollfd p{master_, POLLPRI, 0};
  if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLPRI)) return false;
  char status = 0;
  return ::read(master_, &status, 1) == 1 && IsPurge(status);
}

void InstrumentSim::Take(void* dest, std::size_t n) {
  char* out = static_cast<char*>(dest);
  std::size_t got = 0;
  while (got < n) {
    if (inAt_ == in_.size()) Fill();
    const std::size_t k = std::min(n - got, in_.size() - inAt_);
    std::memcpy(out + got, in_.data() + inAt_, k);
    inAt_ += k;
    got += k;
    std::lock_guard<std::mutex> lock(mutex_);
    bytesTaken_ += k;
    // The silence ends with the first byte of the next command, as the PC sees the count.
    if (std::exchange(takingCommand_, false)) silent_ = false;
    taken_.notify_all();
  }
  Record(true, out, n);
}

std::uint32_t InstrumentSim::TakeWord() {
  unsigned char b[4];
  Take(b, 4);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
}

void InstrumentSim::Give(const void* src, std::size_t n) { GiveWithWord(src, n, nullptr); }

void InstrumentSim::GiveWithWord(const void* src, std::size_t n, const std::uint32_t* word) {
  // The bytes and the word after them go in one write (one trip through the terminal),
  // and stand as two pieces in the transcript.
  std::string& out = line_;  // kept from call to call: no allocation per block
  out.assign(static_cast<const char*>(src), n);
  if (word)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(*word >> (8 * i)));
  const std::size_t total = out.size();
  std::size_t budget = total;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fault_ == Fault::DisconnectAfter) {
      budget = std::min<std::uint64_t>(total, faultArg_ - sentSinceArmed_);
      sentSinceArmed_ += budget;
    }
  }
  // In the transcript before on the line: once the PC has the bytes, a test sees them there.
  const char* in = out.data();
  Record(false, in, std::min(budget, n));
  if (budget > n) Record(false, in + n, budget - n);
  std::size_t sent = 0;
  while (sent < budget) {
    const ssize_t r = ::write(master_, in + sent, budget - sent);
    if (r > 0) {
      sent += static_cast<std::size_t>(r);
      continue;
    }
    if (r < 0 && errno != EAGAIN && errno != EINTR) throw Stop();
    pollfd p[2] = {{master_, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
    ::poll(p, 2, -1);
    if (p[1].revents & POLLIN) throw Stop();
  }
  if (budget < total) {
    // The cable is pulled: the terminal goes away with everything on it.
    ::tcdrain(master_);
    PullCable();
    throw Stop();
  }
}

void InstrumentSim::GiveWord(std::uint32_t w) {
  const unsigned char b[4] = {static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                              static_cast<unsigned char>(w >> 16),
                              static_cast<unsigned char>(w >> 24)};
  Give(b, 4);
}

void InstrumentSim::Echo(std::uint32_t w) {
  if (!Armed(Fault::GarbledEcho, w)) return GiveWord(w);
  // The PC gives the command up at the wrong echo: nothing more of it goes out, so that
  // nothing of it reaches the line after the PC's next open has purged it.
  GiveWord(w ^ 0x01010101u);
  Drain();
}

void InstrumentSim::Drain() {
  // What the PC still sends is passed over until it opens the port anew.
  for (;;) {
    if (inAt_ == in_.size()) Fill();
    const std::size_t k = in_.size() - inAt_;
    Record(true, in_.data() + inAt_, k);
    inAt_ = in_.size();
    std::lock_guard<std::mutex> lock(mutex_);
    bytesTaken_ += k;
    taken_.notify_all();
  }
}

void InstrumentSim::TakeUnanswered(std::uint32_t word) {
  // The PC sends a command's word, its path up to the first block and the clock's record
  // before it waits for an answer; a restart's ping after it goes unheard as well.
  if (word == USB_CMD_RESTART) Drain();
  if (word == USB_CMD_SET_TIME) {
    unsigned char bytes[kDeviceTimeSize];
    return Take(bytes, sizeof bytes);
  }
  if (!TakesPath(word)) return;
  const std::uint32_t n = TakeWord();
  if (n > kUsbStringMax || TakeWord() != USB_CMD_WRITE_BUFFER) Drain();
  const std::vector<std::size_t> blocks = BufferBlocks(n, false);
  if (blocks.empty()) return;
  if (TakeWord() != USB_CMD_WRITE_BLOCK) Drain();
  std::string block(blocks.front(), '\0');
  Take(block.data(), block.size());
}

bool InstrumentSim::TakeBuffer(std::uint32_t n, std::string& out) {
  if (TakeWord() != USB_CMD_WRITE_BUFFER) return false;
  out.clear();
  for (std::size_t length : BufferBlocks(n, false)) {
    std::string block(length, '\0');
    if (TakeWord() != USB_CMD_WRITE_BLOCK) return false;
    Take(block.data(), length);
    out += block;
    GiveWord(USB_CMD_WRITE_BLOCK);
  }
  return true;  // the caller sends the closing echo once it has kept the bytes
}

bool InstrumentSim::GiveBuffer(const std::string& bytes, std::uint32_t n) {
  if (TakeWord() != USB_CMD_READ_BUFFER) return false;
  std::size_t at = 0;
  for (std::size_t length : BufferBlocks(n, true)) {
    if (TakeWord() != USB_CMD_READ_BLOCK) return false;
    std::string& block = block_;
    block.assign(bytes, std::min(at, bytes.size()), length);
    block.resize(length, '\0');
    if (Armed(Fault::ShortBlock, current_)) block.pop_back();
    GiveWithWord(block.data(), block.size(), &USB_CMD_READ_BLOCK);
    at += length;
  }
  GiveWord(USB_CMD_READ_BUFFER);
  return true;
}

bool InstrumentSim::TakeString(std::string& s) {
  const std::uint32_t n = TakeWord();
  if (n > kUsbStringMax || !TakeBuffer(n, s)) return false;
  GiveWord(USB_CMD_WRITE_BUFFER);
  return true;
}

bool InstrumentSim::GiveString(const std::string& s) {
  GiveWord(static_cast<std::uint32_t>(s.size()));
  const std::uint32_t n = static_cast<std::uint32_t>(std::min(s.size(), kUsbStringMax));
  return GiveBuffer(s, n);
}

std::optional<USB_DIR_LISTING> InstrumentSim::Listing(const std::string& folder) const {
  std::lock_guard<std::mutex> lock(mutex_);
  USB_DIR_LISTING listing;
  if (fault_ == Fault::SelfListingFolder &&
      (folder == "/tmp/data/loop" || Below(folder, "/tmp/data/loop")))
    return USB_DIR_LISTING{{"/.", 0}, {"/..", 0}, {"/loop", 0}};
  if (!folders_.count(folder)) return std::nullopt;
  listing.push_back({"/.", 0});
  listing.push_back({"/..", 0});
  for (const auto& [path, bytes] : files_)
    if (Parent(path) == folder) listing.push_back({Leaf(path), static_cast<std::uint32_t>(bytes.size())});
  if (fault_ == Fault::DuplicateNames && folder == "/tmp/data")
    for (const auto& [path, bytes] : files_)
      if (Parent(path) == folder) listing.push_back({Leaf(path), 1});
  for (const std::string& f : folders_) {
    if (f == "/" || Parent(f) != folder) continue;
    std::string name(1, '/');
    name.append(Leaf(f));
    listing.push_back({std::move(name), 0});
  }
  if (fault_ == Fault::SelfListingFolder && folder == "/tmp/data") listing.push_back({"/loop", 0});
  return listing;
}

void InstrumentSim::Serve() {
  try {
    for (;;) {
      try {
        takingCommand_ = true;
        const std::uint32_t word = TakeWord();
        {
          std::lock_guard<std::mutex> lock(mutex_);
          commands_.push_back(word);
          if (restarted_ && word != USB_CMD_PING) continue;  // silent until the next ping
          restarted_ = false;
        }
        if (Armed(Fault::SilentCommand, word)) {
          TakeUnanswered(word);
          continue;
        }
        std::chrono::milliseconds late{0};
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (lateBy_.count() > 0 && (lateWord_ == 0 || lateWord_ == word)) std::swap(late, lateBy_);
        }
        if (late.count() > 0) {
          pollfd stop{stopFd_, POLLIN, 0};
          if (::poll(&stop, 1, static_cast<int>(late.count())) > 0) throw Stop();
        }
        current_ = word;
        Command(word);
      } catch (const Reopened&) {
        // The PC's purge dropped what was on the line; what comes next begins a command.
        std::lock_guard<std::mutex> lock(mutex_);
        silent_ = false;
      }
    }
  } catch (const Stop&) {
  }
}

void InstrumentSim::Command(std::uint32_t word) {
  std::string path;
  if (TakesPath(word) && !TakeString(path)) return Drain();
  switch (word) {
    case USB_CMD_PING:
    case USB_CMD_PATH_4:
    case USB_CMD_INSTALL:
    case USB_CMD_MAKE_EXECUTABLE:
    case USB_CMD_RESTORE:
      return Echo(word);
    case USB_CMD_LIST_DIR: {
      Echo(word);
      const std::optional<USB_DIR_LISTING> listing = Listing(path);
      GiveWord(listing ? static_cast<std::uint32_t>(listing->size()) : 0);
      if (Armed(Fault::CountThenSilence, word)) return;
      if (!listing) return;
      for (const USB_DIR_ENTRY& e : *listing) {
        if (!GiveString(e.name)) return Drain();
        GiveWord(e.size);
      }
      return;
    }
    case USB_CMD_READ_FILE: {
      Echo(word);
      const std::uint32_t n = TakeWord();
      if (!GiveBuffer(File(path).value_or(std::string()), n)) return Drain();
      return;
    }
    case USB_CMD_WRITE_FILE: {
      Echo(word);
      std::string bytes;
      if (!TakeBuffer(TakeWord(), bytes)) return Drain();
      PutFile(path, bytes);
      return GiveWord(USB_CMD_WRITE_BUFFER);
    }
    case USB_CMD_DELETE_FILE:
      RemoveFile(path);
      return Echo(word);
    case USB_CMD_DELETE_DIR: {
      std::lock_guard<std::mutex> lock(mutex_);
      folders_.erase(path);
    }
      return Echo(word);
    case USB_CMD_GET_TIME: {
      unsigned char bytes[kDeviceTimeSize];
      PackDeviceTime(Clock(), bytes);
      Give(bytes, sizeof bytes);
      return Echo(word);
    }
    case USB_CMD_SET_TIME: {
      unsigned char bytes[kDeviceTimeSize];
      Take(bytes, sizeof bytes);
      SetClock(UnpackDeviceTime(bytes));
      return Echo(word);
    }
    case USB_CMD_GET_FRAME_SIZE:
      GiveWord(static_cast<std::uint32_t>(frame_.size()));
      return Echo(word);
    case USB_CMD_READ_FRAME: {
      Echo(word);
      if (!GiveBuffer(frame_, TakeWord())) return Drain();
      return;
    }
    case USB_CMD_BACKUP: {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        folders_.insert(path);
        std::map<std::string, std::string> copies;
        for (const auto& [file, bytes] : files_)
          if (Parent(file) == "/tmp/prog") copies[path + "/" + Leaf(file)] = bytes;
        files_.insert(copies.begin(), copies.end());
      }
      return Echo(word);
    }
    case USB_CMD_RESTART: {
      TakeWord();  // the restart's argument
      std::lock_guard<std::mutex> lock(mutex_);
      restarted_ = true;
      return;
    }
    default:
      return;  // not a command word: passed over, like the control words
  }
}

}  // namespace device
