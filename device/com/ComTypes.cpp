/*
 * Converts the clock and identity records to and from their wire bytes, splits a buffer length
 * into the block lengths the word protocol carries, and sorts listing entry names into folders and
 * dot entries. Packing writes every word low byte first, and unpacking reads the words back
 * through ByteReader, four bytes per word.
 */
#include "device/com/ComTypes.h"

#include "platform/ByteReader.h"

namespace device {
namespace {

// The output must hold 4 * count bytes, and each word goes low byte first: 0x11223344 becomes 44
// 33 22 11.
void PackWords(const std::uint32_t* words, std::size_t count, unsigned char* out) {
  for (std::size_t i = 0; i < count; ++i)
    for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
}

void UnpackWords(const unsigned char* in, std::size_t count, std::uint32_t* words) {
  platform::ByteReader r(in, 4 * count);
  for (std::size_t i = 0; i < count; ++i) words[i] = r.U32();
}

}  // namespace

void PackDeviceTime(const DEVICE_TIME& t, unsigned char out[kDeviceTimeSize]) {
  const std::uint32_t w[6] = {t.hour, t.minute, t.second, t.day, t.month, t.year};
  PackWords(w, 6, out);
}

DEVICE_TIME UnpackDeviceTime(const unsigned char in[kDeviceTimeSize]) {
  std::uint32_t w[6];
  UnpackWords(in, 6, w);
  return {w[0], w[1], w[2], w[3], w[4], w[5]};
}

void PackDeviceInfo(const DEVICE_INFO& info, unsigned char out[kDeviceInfoSize]) {
  const std::uint32_t w[4] = {info.identity, info.version, info.reserved[0], info.reserved[1]};
  PackWords(w, 4, out);
}

DEVICE_INFO UnpackDeviceInfo(const unsigned char in[kDeviceInfoSize]) {
  std::uint32_t w[4];
  UnpackWords(in, 4, w);
  DEVICE_INFO info;
  info.identity = w[0];
  info.version = w[1];
  info.reserved[0] = w[2];
  info.reserved[1] = w[3];
  return info;
}

// Example: n = 8320 reading gives 4096, 4096, 127, 1, while writing gives 4096, 4096, 128. A
// remainder of 100 goes as 100 either way, and n = 0 gives no blocks.
std::vector<std::size_t> BufferBlocks(std::size_t n, bool reading) {
  std::vector<std::size_t> blocks(n / kUsbBlockSize, kUsbBlockSize);
  const std::size_t r = n % kUsbBlockSize;
  if (r == 0) return blocks;
  if (reading && r % 64 == 0) {
    blocks.push_back(r - 1);
    blocks.push_back(1);
  } else {
    blocks.push_back(r);
  }
  return blocks;
}

// An empty name is never a folder.
bool IsFolderEntry(const std::string& name) { return !name.empty() && name[0] == '/'; }

bool IsDotEntry(const std::string& name) { return name == "/." || name == "/.."; }

}  // namespace device
