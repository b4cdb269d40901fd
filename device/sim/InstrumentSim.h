#pragma once
// A Ruvelo-family instrument on a pseudo terminal: it answers the COM link's word protocol
// from its own folders ("/tmp/prog" with "info.dat", "SERV" and "reserve", "/tmp/data"
// with the record files), clock and screen frame, keeps a transcript of both directions,
// and misbehaves on request. The port stays while the simulator lives: it holds a
// descriptor of the terminal's slave side, so the PC may open and close it at will. A pulled
// cable takes the port's name away, but the simulator keeps the terminal's number until it
// ends, so no other terminal (of this process or another) comes up under that name.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/com/ComTypes.h"

namespace device {

class InstrumentSim {
 public:
  enum class Fault {
    None,
    SilentCommand,      // the command (argument: its word, 0 any) gets no answer at all:
                        // what the PC sends of it is taken, then the next command is served;
                        // a restart hears nothing more until the PC opens the port anew
    GarbledEcho,        // the command's echo comes back changed, and nothing after it
    ShortBlock,         // the command's next block to the PC lacks its last byte
    CountThenSilence,   // a listing sends its echo and count, then nothing
    DisconnectAfter,    // the line goes away after the argument's number of bytes sent
    InfoSize,           // "info.dat" holds the argument's number of bytes
    DuplicateNames,     // every file of "/tmp/data" is listed twice, the second time as 1 byte
    SelfListingFolder,  // "/tmp/data/loop" lists itself as its folder "/loop"
  };
  static std::optional<Fault> FaultOfName(const std::string& name);

  struct Options {
    std::uint32_t deviceType = 1;
    std::uint32_t deviceNumber = 4321;
    std::uint32_t deviceVersion = 0x00010203;
    std::map<std::string, std::string> records;  // file name -> bytes in "/tmp/data"
    std::string frame = std::string(320 * 240, '\x11');
    // Whether the bytes of both directions are kept for Transcript(); a benchmark's long
    // transfers keep none, so that the bookkeeping does not weigh on the line.
    bool keepTranscript = true;
  };

  struct Piece {
    bool fromPc = false;
    std::string bytes;
  };

  explicit InstrumentSim(Options options);
  ~InstrumentSim();
  InstrumentSim(const InstrumentSim&) = delete;
  InstrumentSim& operator=(const InstrumentSim&) = delete;

  // The device path of the terminal the PC opens; empty when it could not be made.
  const std::string& PortName() const { return portName_; }
  bool Disconnected() const;

  // The one-shot faults strike at the matching command after the first `after` ones.
  void SetFault(Fault fault, std::uint32_t argument = 0, unsigned after = 0);
  // The next command with the word (0: any) that is served is answered only after the
  // delay, as a busy instrument answers; a zero delay answers at once again.
  void AnswerLate(std::uint32_t word, std::chrono::milliseconds delay);

  // The bytes the instrument has taken from the line in all, those it passed over included.
  std::uint64_t BytesTaken() const;
  // Waits until the instrument has taken that many bytes in all, or its cable is pulled;
  // false when the limit came first.
  bool WaitTaken(std::uint64_t bytes, std::chrono::milliseconds limit) const;
  // Whether a fault that leaves the PC waiting (a silent command, a short block, a listing
  // cut after its count) keeps the instrument silent until the PC opens the port anew, and
  // it has taken that many bytes in all: what the PC still waits for never comes.
  bool SilentHavingTaken(std::uint64_t bytes) const;

  // What crossed the line: one piece per word, block or string the instrument took or gave.
  std::vector<Piece> Transcript() const;
  void ClearTranscript();
  // The command words received, in order.
  std::vector<std::uint32_t> Commands() const;

  std::optional<std::string> File(const std::string& path) const;
  void PutFile(const std::string& path, const std::string& bytes);
  void RemoveFile(const std::string& path);
  bool HasFolder(const std::string& path) const;
  DEVICE_TIME Clock() const;
  void SetClock(const DEVICE_TIME& time);

 private:
  class Stop {};
  class Reopened {};  // the PC opened the port anew: what was going on is given up
  void Serve();
  void Command(std::uint32_t word);
  void Fill();
  static bool IsPurge(char status);
  // Whether a purge's status waits on the line (taking it if so).
  bool PurgeWaiting();
  void Take(void* dest, std::size_t n);
  std::uint32_t TakeWord();
  void Give(const void* src, std::size_t n);
  void GiveWithWord(const void* src, std::size_t n, const std::uint32_t* word);
  void GiveWord(std::uint32_t w);
  void Echo(std::uint32_t w);
  [[noreturn]] void Drain();
  void TakeUnanswered(std::uint32_t word);
  bool TakeString(std::string& s);
  bool GiveString(const std::string& s);
  bool TakeBuffer(std::uint32_t n, std::string& out);
  bool GiveBuffer(const std::string& bytes, std::uint32_t n);
  bool Armed(Fault fault, std::uint32_t word);
  std::optional<USB_DIR_LISTING> Listing(const std::string& folder) const;
  void Record(bool fromPc, const void* data, std::size_t n);
  void PullCable();
  void Hangup();

  mutable std::mutex mutex_;
  mutable std::condition_variable taken_;
  std::uint64_t bytesTaken_ = 0;
  std::map<std::string, std::string> files_;
  std::set<std::string> folders_;
  DEVICE_TIME clock_;
  std::string frame_;
  std::vector<Piece> transcript_;
  bool keepTranscript_ = true;
  std::string block_, line_;  // the serving thread's buffers for the bytes it sends
  std::string in_;            // bytes read from the line and not yet taken, from inAt_ on
  std::size_t inAt_ = 0;
  std::vector<std::uint32_t> commands_;
  Fault fault_ = Fault::None;
  std::uint32_t faultArg_ = 0;
  unsigned faultAfter_ = 0;
  std::uint64_t sentSinceArmed_ = 0;
  bool restarted_ = false;
  std::uint32_t lateWord_ = 0;
  std::chrono::milliseconds lateBy_{0};
  // A fault left the PC waiting: until the next command comes or the PC opens the port anew.
  bool silent_ = false;
  bool takingCommand_ = false;  // the next bytes taken begin a command (the serving thread's)
  std::uint32_t current_ = 0;  // the command being served (the simulator's thread only)
  bool disconnected_ = false;

  int master_ = -1;
  int slave_ = -1;
  int stopFd_ = -1;
  std::string portName_;
  std::thread thread_;
};

}  // namespace device
