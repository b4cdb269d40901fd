#pragma once
// The words and records of the COM-link protocol of the Ruvelo-family instruments.
#include <cstdint>
#include <string>
#include <vector>

namespace device {

// Framing words of the word protocol.
constexpr std::uint32_t USB_CMD_READ_BUFFER = 0x55550000;
constexpr std::uint32_t USB_CMD_READ_BLOCK = 0x55550001;
constexpr std::uint32_t USB_CMD_WRITE_BUFFER = 0x66660000;
constexpr std::uint32_t USB_CMD_WRITE_BLOCK = 0x66660001;

// Command words.
constexpr std::uint32_t USB_CMD_PING = 0x77770000;
constexpr std::uint32_t USB_CMD_READ_FILE = 0x55550002;
constexpr std::uint32_t USB_CMD_LIST_DIR = 0x55550003;
constexpr std::uint32_t USB_CMD_PATH_4 = 0x55550004;
constexpr std::uint32_t USB_CMD_GET_TIME = 0x55550005;
constexpr std::uint32_t USB_CMD_INSTALL = 0x55550006;
constexpr std::uint32_t USB_CMD_GET_FRAME_SIZE = 0x55550007;
constexpr std::uint32_t USB_CMD_READ_FRAME = 0x55550008;
constexpr std::uint32_t USB_CMD_WRITE_FILE = 0x66660002;
constexpr std::uint32_t USB_CMD_DELETE_FILE = 0x66660003;
constexpr std::uint32_t USB_CMD_DELETE_DIR = 0x66660004;
constexpr std::uint32_t USB_CMD_SET_TIME = 0x66660005;
constexpr std::uint32_t USB_CMD_MAKE_EXECUTABLE = 0x66660006;
constexpr std::uint32_t USB_CMD_BACKUP = 0x77770001;
constexpr std::uint32_t USB_CMD_RESTORE = 0x77770002;
constexpr std::uint32_t USB_CMD_RESTART = 0x77770003;
constexpr std::uint32_t USB_CMD_CONTROL_4 = 0x77770004;

constexpr std::size_t kUsbBlockSize = 4096;
constexpr std::size_t kUsbStringMax = 1024;
// The largest screen frame the PC takes from an instrument.
constexpr std::uint32_t kMaxFrameSize = 16u << 20;

struct USB_DIR_ENTRY {
  std::string name;  // "/" first: a folder
  std::uint32_t size = 0;
};
using USB_DIR_LISTING = std::vector<USB_DIR_ENTRY>;

// The instrument's clock: six u32 on the wire in this order.
struct DEVICE_TIME {
  std::uint32_t hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
};
constexpr std::size_t kDeviceTimeSize = 24;
void PackDeviceTime(const DEVICE_TIME& t, unsigned char out[kDeviceTimeSize]);
DEVICE_TIME UnpackDeviceTime(const unsigned char in[kDeviceTimeSize]);

// The 16-byte identity block of "/tmp/prog/info.dat".
struct DEVICE_INFO {
  std::uint32_t identity = 0;  // device type in bits 24..31, number in bits 0..23
  std::uint32_t version = 0;
  std::uint32_t reserved[2] = {0, 0};
  unsigned DeviceType() const { return identity >> 24; }
  unsigned DeviceNumber() const { return identity & 0xFFFFFFu; }
};
constexpr std::size_t kDeviceInfoSize = 16;
// The identity word while a read of "info.dat" has not succeeded.
constexpr std::uint32_t kUnreadIdentity = 0xFFFFFFFF;
void PackDeviceInfo(const DEVICE_INFO& info, unsigned char out[kDeviceInfoSize]);
DEVICE_INFO UnpackDeviceInfo(const unsigned char in[kDeviceInfoSize]);

// The update identity of an update package ("config_info.dat").
struct CONFIG_INFO {
  std::uint32_t words[7] = {};
};

// The block lengths in which a buffer of n bytes travels: whole blocks of 4096, then the
// remainder; a read remainder that is a multiple of 64 goes as r - 1 and 1 bytes.
std::vector<std::size_t> BufferBlocks(std::size_t n, bool reading);

// Entry names: a folder begins with "/"; "/." and "/.." are the dot entries.
bool IsFolderEntry(const std::string& name);
bool IsDotEntry(const std::string& name);

}  // namespace device
