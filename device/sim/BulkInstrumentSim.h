#pragma once
// A Korvan-family instrument on the bulk link, played as a USB transport: a device list
// with the instrument behind a device of another vendor, the instrument's id and serial
// number, its folders and files, a screen shot and a firmware result. It answers each
// request at once, keeps a log of every call and transfer, and misbehaves on request.
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/transport/UsbTransport.h"

namespace device {

class BulkInstrumentSim : public UsbTransport {
 public:
  enum class Fault {
    None,
    Timeout,         // the replies of the command (argument: its word, 0 any) stay away
    RequestFails,    // the requests on endpoint 0x02 fail (time-out)
    ShortTransfer,   // the replies of the command (0 any), or the data pieces (0x81), lack a byte
    WrongAck,        // a written piece is acknowledged with its size + 1
    StatusMinusOne,  // the command (0 any) answers with status -1
    LengthZero,      // a file read is announced with the length 0
    LongerRead,      // a file read is announced and sent with the argument's bytes more
    BadDescriptor,   // the first device's descriptor cannot be read
    TwoDevices,      // a second instrument follows the first in the device list
    Disconnect,      // the cable goes after the argument's number of data pieces
  };

  struct Options {
    std::uint32_t deviceId = 0xAC000601;
    std::uint32_t serial = 1234;
    std::map<std::string, std::string> files;  // device path -> bytes
    std::set<std::string> folders;             // further folders, without a trailing "/"
    std::string root = "NR:";                  // the folder of paths without a drive
    std::string screenshotName = "NR:/SCREEN/SCR00001.BMP";
    std::string screenshot = std::string(1000, '\x22');
    std::uint32_t firmwareResult = 0;
  };

  // One call of the transport; transfers carry their endpoint, the length asked for, the
  // bytes moved (sent by the PC or given to it), the time-out and the result.
  struct Event {
    std::string call;  // "init", "list", "descriptor", "open", "claim", "transfer", ...
    std::uint8_t endpoint = 0;
    int length = 0;
    std::string bytes{};
    unsigned timeoutMs = 0;
    int result = 0;
  };

  explicit BulkInstrumentSim(Options options);

  void SetFault(Fault fault, std::uint32_t argument = 0);
  const std::vector<Event>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // The transfers alone.
  std::vector<Event> Transfers() const;
  // The command words of the requests, in order.
  std::vector<std::uint32_t> Commands() const;
  // The listed device that was opened last; -1 none.
  int OpenedIndex() const { return openedIndex_; }
  bool Initialised() const { return initialised_; }
  bool DeviceOpen() const { return deviceOpen_; }
  bool Claimed() const { return claimed_; }

  const std::string* File(const std::string& path) const;
  void PutFile(const std::string& path, const std::string& bytes);
  void SetFirmwareResult(std::uint32_t result) { options_.firmwareResult = result; }

  bool Init() override;
  int ListDevices() override;
  bool ReadDescriptor(int index, UsbDeviceIds& ids) override;
  bool OpenDevice(int index) override;
  void FreeDeviceList() override;
  bool ClaimInterface(int number) override;
  bool ReleaseInterface(int number) override;
  int BulkTransfer(std::uint8_t endpoint, std::uint8_t* data, int length, int& transferred,
                   unsigned timeoutMs) override;
  void CloseDevice() override;
  void Exit() override;

 private:
  int Request(const std::string& bytes);
  void Command(std::uint32_t word, const std::string& path);
  void Reply(std::uint32_t word, std::string bytes);
  void ReplyWord(std::uint32_t word, std::uint32_t value);
  void ReplyEntry(std::uint32_t word);
  bool Armed(Fault fault, std::uint32_t word) const;
  std::string Resolve(const std::string& path) const;
  std::vector<std::string> Entries(const std::string& folder) const;
  bool PieceMoved();
  void Add(Event event) { log_.push_back(std::move(event)); }

  Options options_;
  Fault fault_ = Fault::None;
  std::uint32_t faultArg_ = 0;
  std::vector<Event> log_;
  std::vector<UsbDeviceIds> devices_;
  bool listed_ = false;
  bool initialised_ = false;
  bool deviceOpen_ = false;
  bool claimed_ = false;
  bool unplugged_ = false;
  int openedIndex_ = -1;
  std::uint32_t piecesMoved_ = 0;
  std::deque<std::string> replies_;  // endpoint 0x82
  std::string data_;                 // endpoint 0x81
  std::vector<std::string> listing_;
  std::size_t listingAt_ = 0;
  bool writing_ = false;
  std::string writePath_;
  std::string written_;
};

}  // namespace device
