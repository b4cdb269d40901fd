// The COM link's PC side with the input as everything the instrument says: a probe, the
// identity, a listing, a file of the listing, the screen frame, the clock and a removal
// walk, each on its own opening of an in-memory line that ends where the input ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "device/com/RUV_USB_DEVICE.h"
#include "fuzz/QuietDevice.h"

namespace {

class ReplayLink : public device::ByteLink {
 public:
  ReplayLink(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Open(const std::string&) override {
    open_ = true;
    return true;
  }
  int Close() override {
    const bool was = open_;
    open_ = false;
    return was ? 0 : -1;
  }
  bool IsOpen() const override { return open_; }
  void Purge() override {}
  std::size_t Read(void* dest, std::size_t n, unsigned) override {
    const std::size_t k = n < size_ - at_ ? n : size_ - at_;
    if (k) std::memcpy(dest, data_ + at_, k);
    at_ += k;
    return k;
  }
  std::size_t Write(const void*, std::size_t n, unsigned) override { return open_ ? n : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QuietDeviceOnce();
  device::RUV_USB_DEVICE session(std::make_unique<ReplayLink>(data, size));
  session.ProbePort("replay");
  session.portName = "replay";
  session.ReadDeviceConfig();
  if (const device::USB_DIR_LISTING* listing = session.ListDeviceDirectory("/tmp/data")) {
    for (const device::USB_DIR_ENTRY& e : *listing) {
      std::uint32_t listed = 0;
      if (device::IsFolderEntry(e.name) || !session.FindListedFileSize(e.name, listed)) continue;
      std::vector<char> buffer(listed < 65536 ? listed : 65536);
      std::uint32_t got = 0;
      session.ReadDeviceFileToBuffer(e.name, buffer.data(), buffer.size(), got);
      break;
    }
  }
  std::uint32_t frame = 0;
  if (session.GetFrameSize(frame) && frame <= (1u << 20)) {
    std::vector<char> buffer(frame);
    session.ReadFrame(buffer.data(), buffer.size(), frame);
  }
  device::DEVICE_TIME time;
  session.RunOperation([&] { return session.link.CmdGetTime(time); }, true, nullptr);
  session.workingPath = "x";
  session.RunOperation(&device::RUV_USB_DEVICE::RemoveListedTreeOp, false, nullptr);
  return 0;
}
