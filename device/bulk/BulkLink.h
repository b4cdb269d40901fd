#pragma once
// The bulk link of the Korvan-family instruments: one process-wide session over the USB
// transport and one function for each command of the instrument's command set. Every
// function blocks until its transfers have ended or timed out.
#include <cstddef>
#include <cstdint>
#include <string>

namespace device {

class UsbTransport;

constexpr std::uint16_t BULK_VENDOR_ID = 0x0484;
constexpr std::uint16_t BULK_PRODUCT_ID = 0x5784;
constexpr int BULK_INTERFACE = 0;

// Endpoints: requests and replies, file data in each direction.
constexpr std::uint8_t BULK_EP_REQUEST = 0x02;
constexpr std::uint8_t BULK_EP_REPLY = 0x82;
constexpr std::uint8_t BULK_EP_DATA_IN = 0x81;
constexpr std::uint8_t BULK_EP_DATA_OUT = 0x01;

// Results of every bulk function.
constexpr int BULK_OK = 0;
constexpr int BULK_ERR_NOT_OPEN = -1;
constexpr int BULK_ERR_SEND = -2;
constexpr int BULK_ERR_RECEIVE = -3;
constexpr int BULK_ERR_DEVICE = -4;

// Command words.
constexpr std::uint32_t BULK_CMD_GET_ID = 0x66660000;
constexpr std::uint32_t BULK_CMD_GET_SERIAL = 0x66660003;
constexpr std::uint32_t BULK_CMD_FIND_FIRST = 0x66660010;
constexpr std::uint32_t BULK_CMD_FIND_NEXT = 0x66660011;
constexpr std::uint32_t BULK_CMD_FILE_SIZE = 0x66660012;
constexpr std::uint32_t BULK_CMD_READ_FILE = 0x66660013;
constexpr std::uint32_t BULK_CMD_WRITE_FILE = 0x55550013;
constexpr std::uint32_t BULK_CMD_WRITE_END = 0x55550012;
constexpr std::uint32_t BULK_CMD_SCREENSHOT = 0x55580009;
constexpr std::uint32_t BULK_CMD_APPLY_FIRMWARE = 0x88880001;
constexpr std::uint32_t BULK_CMD_SESSION_BEGIN = 0x88880005;
constexpr std::uint32_t BULK_CMD_SESSION_END = 0x88880006;

// Device ids that the callers tell apart.
constexpr std::uint32_t BULK_ID_NR58_A = 0xAC000600;
constexpr std::uint32_t BULK_ID_NR58_B = 0xAC000601;
constexpr std::uint32_t BULK_ID_TYPE7_A = 0xAC000700;
constexpr std::uint32_t BULK_ID_TYPE7_B = 0xAC000701;
constexpr std::uint32_t BULK_ID_NR240_A = 0xAC000800;
constexpr std::uint32_t BULK_ID_NR240_B = 0xAC000801;

// Sizes and waits.
constexpr std::size_t BULK_PIECE_SIZE = 4096;
constexpr std::size_t BULK_PACKET_SIZE = 64;
constexpr std::size_t BULK_PATH_MAX = 259;       // characters of a path request
constexpr std::size_t BULK_SIZE_PATH_MAX = 67;   // characters of a BULK_CMD_FILE_SIZE path
constexpr std::size_t BULK_SCREENSHOT_NAME_SIZE = 32;
constexpr unsigned BULK_TIMEOUT_MS = 1000;
constexpr unsigned BULK_LONG_TIMEOUT_MS = 5000;   // screen shot and firmware replies
constexpr unsigned BULK_LENGTH_TIMEOUT_MS = 60000;  // the length of a file being read

// One entry of a folder listing, 72 bytes as the instrument sends it.
struct BULK_DIR_ENTRY {
  std::int32_t status = 0;  // -1: no entry
  std::uint8_t unused[5] = {};
  char name[63] = {};       // NUL-terminated within the entry
};
static_assert(sizeof(BULK_DIR_ENTRY) == 72);
constexpr std::size_t BULK_DIR_ENTRY_SIZE = 72;

// The entry's name: its bytes up to the first NUL or the end of the entry.
std::string BulkEntryName(const BULK_DIR_ENTRY& entry);

// Installs the transport of the session (null: the libusb form) and returns the previous
// one (null when it was the libusb form). The session must be closed.
UsbTransport* bulk_set_transport(UsbTransport* transport);

int bulk_open();
int bulk_is_open();
int bulk_close();
int bulk_end_session();
int bulk_send_command(std::uint32_t command);
int bulk_get_device_id(std::uint32_t* id);
int bulk_get_serial(std::uint32_t* serial);
int bulk_find_first(const char* folder, BULK_DIR_ENTRY* entry);
int bulk_find_next(BULK_DIR_ENTRY* entry);
// buffer holds at least BULK_SCREENSHOT_NAME_SIZE bytes.
int bulk_get_screenshot_name(char* buffer);
int bulk_get_file_size(const char* path, std::uint32_t* size);
// Reads the file into the buffer of capacity bytes. An announced length above the
// capacity gives BULK_ERR_DEVICE with nothing stored; its data are read and dropped.
int bulk_read_file(const char* path, void* buffer, std::uint32_t capacity);
int bulk_write_file(const char* path, const void* data, std::uint32_t size);
int bulk_apply_firmware(const char* path, std::uint32_t* result);

}  // namespace device
