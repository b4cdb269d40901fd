/*
 * Drives the instrument's bulk command protocol over a replaceable USB transport, with one
 * process-wide session held in g_transport and g_open. bulk_open finds and claims the device, then
 * sends the session-begin word. Each command function then sends a request on the request endpoint
 * through SendRequest and, through Exchange, reads a reply of fixed size; file contents move in
 * pieces of BULK_PIECE_SIZE on the data endpoints. While the session is closed, every command is
 * refused with BULK_ERR_NOT_OPEN, and bulk_close ends the session.
 */
#include "device/bulk/BulkLink.h"

#include <cstring>

#include "device/transport/DeviceWait.h"
#include "device/transport/UsbTransport.h"
#include "platform/ByteReader.h"

namespace device {
namespace {

// The session: the transport and whether a device handle is held.
UsbTransport* g_transport = nullptr;
bool g_open = false;

// The libusb transport is a function-local static, built on first use and used whenever no
// transport is installed.
UsbTransport& Transport() {
  static LibusbTransport libusb;
  return g_transport ? *g_transport : libusb;
}

// A transfer counts when the library reports success and every byte asked for moved.
bool Transfer(std::uint8_t endpoint, void* data, std::size_t length, unsigned timeoutMs) {
  int moved = 0;
  const int r = Transport().BulkTransfer(endpoint, static_cast<std::uint8_t*>(data),
                                         static_cast<int>(length), moved, timeoutMs);
  // A short transfer fails even with a zero status, so a partly filled reply never counts as
  // success.
  return r == 0 && moved == static_cast<int>(length);
}

void PutWord(std::uint8_t* at, std::uint32_t w) {
  // Lowest byte first: the command word's low byte goes out first.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(w >> (8 * i));
}

std::uint32_t GetWord(const std::uint8_t* at) {
  platform::ByteReader r(at, 4);
  return r.U32();
}

// Sends the command word alone, or followed by the path and its NUL when a path is given.
// A path longer than maxPath characters is refused before anything is sent.
int SendRequest(std::uint32_t command, const char* path, std::size_t maxPath) {
  // The buffer is zero-filled, so the byte after a copied path is already the NUL that length
  // counts. For example, a 20-character path gives 4 + 20 + 1 = 25 bytes, and an empty path with
  // maxPath 0 still sends the word and one NUL.
  std::uint8_t request[4 + BULK_PATH_MAX + 1] = {};
  PutWord(request, command);
  std::size_t length = 4;
  if (path) {
    const std::size_t n = std::strlen(path);
    if (n > maxPath) return BULK_ERR_SEND;
    std::memcpy(request + 4, path, n);
    length += n + 1;
  }
  return Transfer(BULK_EP_REQUEST, request, length, BULK_TIMEOUT_MS) ? BULK_OK : BULK_ERR_SEND;
}

// A request and its reply of a fixed size.
int Exchange(std::uint32_t command, const char* path, std::size_t maxPath, void* reply,
             std::size_t replySize, unsigned timeoutMs) {
  // No transfer starts without a claimed device, and a failed request skips the reply read and
  // returns BULK_ERR_SEND.
  if (!g_open) return BULK_ERR_NOT_OPEN;
  if (const int r = SendRequest(command, path, maxPath); r != BULK_OK) return r;
  return Transfer(BULK_EP_REPLY, reply, replySize, timeoutMs) ? BULK_OK : BULK_ERR_RECEIVE;
}

int ExchangeWord(std::uint32_t command, const char* path, std::size_t maxPath,
                 std::uint32_t* out, unsigned timeoutMs) {
  std::uint8_t reply[4];
  const int r = Exchange(command, path, maxPath, reply, sizeof reply, timeoutMs);
  // out may be null: the reply is still read, so request and reply stay in step, and only the
  // storing is skipped.
  if (r == BULK_OK && out) *out = GetWord(reply);
  return r;
}

int ExchangeEntry(std::uint32_t command, const char* path, BULK_DIR_ENTRY* entry) {
  std::uint8_t reply[BULK_DIR_ENTRY_SIZE];
  // The 72-byte reply holds the status word, five unused bytes at offset 4, and the name from
  // offset 9 to the end (9 + 63 = 72).
  const int r = Exchange(command, path, BULK_PATH_MAX, reply, sizeof reply, BULK_TIMEOUT_MS);
  if (r != BULK_OK) return r;
  BULK_DIR_ENTRY got;
  got.status = static_cast<std::int32_t>(GetWord(reply));
  std::memcpy(got.unused, reply + 4, sizeof got.unused);
  std::memcpy(got.name, reply + 9, sizeof got.name);
  // The entry is stored even when its status is -1. That status maps to BULK_ERR_DEVICE, which
  // ends a listing loop.
  if (entry) *entry = got;
  return got.status == -1 ? BULK_ERR_DEVICE : BULK_OK;
}

// Leaves the session closed: the handle closed and the USB library ended.
int CloseTransport(bool deviceOpen) {
  // deviceOpen is false when no handle was opened, as after a failed search; the device list is
  // freed and the library ended in both cases.
  if (deviceOpen) Transport().CloseDevice();
  Transport().FreeDeviceList();
  Transport().Exit();
  g_open = false;
  // Returns BULK_ERR_NOT_OPEN so that the failure paths of bulk_open can return this result
  // directly.
  return BULK_ERR_NOT_OPEN;
}

}  // namespace

std::string BulkEntryName(const BULK_DIR_ENTRY& entry) {
  // memchr searches only within the array, so a name that fills all 63 bytes without a NUL comes
  // back whole.
  const void* end = std::memchr(entry.name, '\0', sizeof entry.name);
  const std::size_t n =
      end ? static_cast<std::size_t>(static_cast<const char*>(end) - entry.name) : sizeof entry.name;
  return std::string(entry.name, n);
}

UsbTransport* bulk_set_transport(UsbTransport* transport) {
  UsbTransport* old = g_transport;
  g_transport = transport;
  // The new transport starts with no session; nothing is closed here, which is why the session
  // must already be closed.
  g_open = false;
  return old;
}

int bulk_open() {
  if (g_open) return BULK_ERR_NOT_OPEN;  // the caller closes a held handle first
  UsbTransport& usb = Transport();
  if (!usb.Init()) return BULK_ERR_NOT_OPEN;
  const int count = usb.ListDevices();
  int found = -1;
  for (int i = 0; i < count; ++i) {
    UsbDeviceIds ids;
    if (!usb.ReadDescriptor(i, ids)) break;  // ends the search
    // The first device with matching vendor and product ids is taken; later devices are not
    // examined.
    if (ids.vendor == BULK_VENDOR_ID && ids.product == BULK_PRODUCT_ID) {
      found = i;
      break;
    }
  }
  // Neither failure leaves a handle, so the library is ended without closing a device.
  if (found < 0 || !usb.OpenDevice(found)) return CloseTransport(false);
  // The list is no longer needed once the handle is open; if the claim below fails, the handle is
  // closed and the library ended.
  usb.FreeDeviceList();
  if (!usb.ClaimInterface(BULK_INTERFACE)) return CloseTransport(true);
  // g_open is set before the begin word is sent because bulk_send_command refuses while it is
  // false. The begin word's result is not checked, and the 100 ms wait follows it.
  g_open = true;
  bulk_send_command(BULK_CMD_SESSION_BEGIN);
  DeviceWait(100);
  return BULK_OK;
}

int bulk_is_open() { return g_open ? BULK_OK : BULK_ERR_NOT_OPEN; }

int bulk_close() {
  if (!g_open) return BULK_ERR_NOT_OPEN;
  // The end word is sent while g_open still holds, since bulk_send_command needs it. Release and
  // close follow whether or not the word went out.
  bulk_send_command(BULK_CMD_SESSION_END);
  Transport().ReleaseInterface(BULK_INTERFACE);
  CloseTransport(true);
  return BULK_OK;
}

// Only the end word is sent: the handle stays claimed, and commands still reach the device until
// bulk_close.
int bulk_end_session() { return bulk_send_command(BULK_CMD_SESSION_END); }

int bulk_send_command(std::uint32_t command) {
  if (!g_open) return BULK_ERR_NOT_OPEN;
  return SendRequest(command, nullptr, 0);
}

int bulk_get_device_id(std::uint32_t* id) {
  return ExchangeWord(BULK_CMD_GET_ID, nullptr, 0, id, BULK_TIMEOUT_MS);
}

int bulk_get_serial(std::uint32_t* serial) {
  return ExchangeWord(BULK_CMD_GET_SERIAL, nullptr, 0, serial, BULK_TIMEOUT_MS);
}

int bulk_find_first(const char* folder, BULK_DIR_ENTRY* entry) {
  // A null folder is sent as an empty path, which is the word followed by one NUL.
  return ExchangeEntry(BULK_CMD_FIND_FIRST, folder ? folder : "", entry);
}

int bulk_find_next(BULK_DIR_ENTRY* entry) {
  return ExchangeEntry(BULK_CMD_FIND_NEXT, nullptr, entry);
}

int bulk_get_screenshot_name(char* buffer) {
  std::uint8_t reply[BULK_SCREENSHOT_NAME_SIZE];
  // The 32 reply bytes are copied as they arrive, with no NUL added.
  const int r = Exchange(BULK_CMD_SCREENSHOT, "", 0, reply, sizeof reply, BULK_LONG_TIMEOUT_MS);
  if (r == BULK_OK && buffer) std::memcpy(buffer, reply, sizeof reply);
  return r;
}

int bulk_get_file_size(const char* path, std::uint32_t* size) {
  // File-size requests allow only BULK_SIZE_PATH_MAX (67) characters; a longer path gives
  // BULK_ERR_SEND with nothing sent.
  return ExchangeWord(BULK_CMD_FILE_SIZE, path ? path : "", BULK_SIZE_PATH_MAX, size,
                      BULK_TIMEOUT_MS);
}

int bulk_apply_firmware(const char* path, std::uint32_t* result) {
  return ExchangeWord(BULK_CMD_APPLY_FIRMWARE, path ? path : "", BULK_PATH_MAX, result,
                      BULK_LONG_TIMEOUT_MS);
}

int bulk_read_file(const char* path, void* buffer, std::uint32_t capacity) {
  std::uint32_t length = 0;
  // The announced length gets BULK_LENGTH_TIMEOUT_MS, the longest wait here; the data then follow
  // on the data-in endpoint.
  const int r = ExchangeWord(BULK_CMD_READ_FILE, path ? path : "", BULK_PATH_MAX, &length,
                             BULK_LENGTH_TIMEOUT_MS);
  if (r != BULK_OK) return r;
  // A zero length is refused before any data read, so the buffer stays untouched.
  if (length == 0) return BULK_ERR_DEVICE;
  if (!buffer || length > capacity) {
    // Refused: the announced data are taken off the line so that they never become the
    // reply to a later command.
    std::uint8_t sink[BULK_PIECE_SIZE];
    for (std::uint32_t left = length; left > 0;) {
      const std::uint32_t piece = left < BULK_PIECE_SIZE ? left : BULK_PIECE_SIZE;
      // A failed drain piece stops the draining; the result is BULK_ERR_DEVICE either way.
      if (!Transfer(BULK_EP_DATA_IN, sink, piece, BULK_TIMEOUT_MS)) break;
      left -= piece;
    }
    return BULK_ERR_DEVICE;
  }
  auto* out = static_cast<std::uint8_t*>(buffer);
  // For example, 10000 bytes arrive as 4096, 4096 and 1808, stored at offsets 0, 4096 and 8192
  // (length - left).
  for (std::uint32_t left = length; left > 0;) {
    const std::uint32_t piece = left < BULK_PIECE_SIZE ? left : BULK_PIECE_SIZE;
    if (!Transfer(BULK_EP_DATA_IN, out + (length - left), piece, BULK_TIMEOUT_MS))
      return BULK_ERR_RECEIVE;
    left -= piece;
  }
  return BULK_OK;
}

int bulk_write_file(const char* path, const void* data, std::uint32_t size) {
  // This is checked only while open, so a closed session still reports BULK_ERR_NOT_OPEN from the
  // exchange below.
  if (g_open && size > 0 && !data) return BULK_ERR_SEND;
  std::uint32_t status = 0;
  const int r = ExchangeWord(BULK_CMD_WRITE_FILE, path ? path : "", BULK_PATH_MAX, &status,
                             BULK_TIMEOUT_MS);
  if (r != BULK_OK) return r;
  // An all-ones status word gives BULK_ERR_DEVICE before any data go out.
  if (status == 0xFFFFFFFFu) return BULK_ERR_DEVICE;
  // The transfer writes from a copy of each piece: the caller's bytes are never handed out
  // as writable.
  std::uint8_t piece[BULK_PIECE_SIZE];
  const auto* in = static_cast<const std::uint8_t*>(data);
  for (std::uint32_t left = size; left > 0;) {
    const std::uint32_t n = left < BULK_PIECE_SIZE ? left : BULK_PIECE_SIZE;
    std::memcpy(piece, in + (size - left), n);
    if (!Transfer(BULK_EP_DATA_OUT, piece, n, BULK_TIMEOUT_MS)) return BULK_ERR_SEND;
    // A piece that is a whole number of 64-byte packets but shorter than a full piece is followed
    // by a zero-length transfer. For example, 4160 bytes go as 4096 (a full piece, nothing added),
    // then 64 and an empty transfer, while 8192 bytes get no empty transfer.
    if (n % BULK_PACKET_SIZE == 0 && n != BULK_PIECE_SIZE &&
        !Transfer(BULK_EP_DATA_OUT, piece, 0, BULK_TIMEOUT_MS))
      return BULK_ERR_SEND;
    std::uint8_t ack[4];
    // Each piece waits for a four-byte acknowledgement on the reply endpoint, which must equal the
    // piece's length.
    if (!Transfer(BULK_EP_REPLY, ack, sizeof ack, BULK_TIMEOUT_MS)) return BULK_ERR_SEND;
    left -= n;
    if (GetWord(ack) != n) return BULK_ERR_SEND;
  }
  // The end word is sent even for size 0, when the loop moves no data, and its result is the
  // function's result.
  return SendRequest(BULK_CMD_WRITE_END, nullptr, 0);
}

}  // namespace device
