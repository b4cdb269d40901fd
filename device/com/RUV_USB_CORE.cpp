/*
 * Carries the word protocol over the owned byte link. Words travel as four bytes, low byte first,
 * and every raw transfer must finish within a deadline that grows with its length. A command is
 * answered by its own echoed word. A buffer is framed by its READ/WRITE_BUFFER word and its echo,
 * and the blocks between are each framed by a BLOCK word, the bytes and that word's echo. A string
 * is its length word followed by a buffer, and the first failing step ends any chain with false.
 */
#include "device/com/RUV_USB_CORE.h"

#include <cstring>
#include <vector>

#include "device/transport/SerialPort.h"

namespace device {

// The default link is a SerialPort.
RUV_USB_CORE::RUV_USB_CORE() : RUV_USB_CORE(std::make_unique<SerialPort>()) {}

RUV_USB_CORE::RUV_USB_CORE(std::unique_ptr<ByteLink> link) : link_(std::move(link)) {}

RUV_USB_CORE::~RUV_USB_CORE() { ClosePort(); }

bool RUV_USB_CORE::OpenPort(const std::string& name, bool overlapped) {
  overlapped_ = overlapped;
  if (name.empty() || !link_->Open(name)) return false;
  link_->Purge();
  return true;
}

int RUV_USB_CORE::ClosePort() { return link_->Close(); }

// For example, the default 30000 ms with k = 4096 gives 30000 + 20480 = 50480 ms. The sum is made
// in 64 bits and capped at 0xFFFFFFFF.
unsigned RUV_USB_CORE::Deadline(std::size_t k) const {
  const std::uint64_t ms = std::uint64_t{timeout_} + 5 * std::uint64_t{k};
  return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(ms);
}

// Success only when exactly k bytes arrive; the destination is zeroed before the read starts.
bool RUV_USB_CORE::RawRead(void* dest, std::size_t k) {
  if (k) std::memset(dest, 0, k);
  return link_->Read(dest, k, Deadline(k)) == k;
}

bool RUV_USB_CORE::RawWrite(const void* src, std::size_t k) {
  return link_->Write(src, k, Deadline(k)) == k;
}

bool RUV_USB_CORE::SendWord(std::uint32_t w) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(w >> (8 * i));
  return RawWrite(b, 4);
}

// Out is 0 whenever the read fails.
bool RUV_USB_CORE::ReceiveWord(std::uint32_t& out) {
  unsigned char b[4];
  out = 0;
  if (!RawRead(b, 4)) return false;
  for (int i = 0; i < 4; ++i) out |= std::uint32_t{b[i]} << (8 * i);
  return true;
}

bool RUV_USB_CORE::ExpectWord(std::uint32_t w) {
  std::uint32_t got = 0;
  return ReceiveWord(got) && got == w;
}

bool RUV_USB_CORE::SendCommand(std::uint32_t w) { return SendWord(w) && ExpectWord(w); }

bool RUV_USB_CORE::ReadBlock(void* dest, std::size_t n) {
  return SendWord(USB_CMD_READ_BLOCK) && RawRead(dest, n) && ExpectWord(USB_CMD_READ_BLOCK);
}

bool RUV_USB_CORE::WriteBlock(const void* src, std::size_t n) {
  return SendWord(USB_CMD_WRITE_BLOCK) && RawWrite(src, n) && ExpectWord(USB_CMD_WRITE_BLOCK);
}

// For n = 0 only the frame word and its echo travel. The callback gets each block's offset and
// length in order, and offsets are summed from BufferBlocks.
bool RUV_USB_CORE::BufferBy(bool reading, std::size_t n, const BlockStep& block) {
  const std::uint32_t frame = reading ? USB_CMD_READ_BUFFER : USB_CMD_WRITE_BUFFER;
  if (!SendWord(frame)) return false;
  std::size_t offset = 0;
  for (std::size_t length : BufferBlocks(n, reading)) {
    if (!block(offset, length)) return false;
    offset += length;
  }
  return ExpectWord(frame);
}

bool RUV_USB_CORE::ReadBuffer(void* dest, std::size_t n) {
  char* out = static_cast<char*>(dest);
  return BufferBy(true, n, [&](std::size_t at, std::size_t len) { return ReadBlock(out + at, len); });
}

bool RUV_USB_CORE::WriteBuffer(const void* src, std::size_t n) {
  const char* in = static_cast<const char*>(src);
  return BufferBy(false, n, [&](std::size_t at, std::size_t len) { return WriteBlock(in + at, len); });
}

// A string longer than 1024 bytes is cut to its first 1024, and the length word carries the cut
// length.
bool RUV_USB_CORE::SendString(const std::string& s) {
  const std::size_t n = s.size() > kUsbStringMax ? kUsbStringMax : s.size();
  return SendWord(static_cast<std::uint32_t>(n)) && WriteBuffer(s.data(), n);
}

// A length word above 1024 is lowered to 1024, so the stack area is never overrun.
bool RUV_USB_CORE::ReceiveString(std::string& out) {
  std::uint32_t n = 0;
  if (!ReceiveWord(n)) return false;
  if (n > kUsbStringMax) n = kUsbStringMax;
  char area[kUsbStringMax];
  if (!ReadBuffer(area, n)) return false;
  out.assign(area, n);
  return true;
}

}  // namespace device
