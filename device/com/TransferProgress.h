#pragma once
// What a file transfer with progress shows: the transfer-progress window implements it.
#include <cstdint>
#include <string>

namespace device {

class TransferProgress {
 public:
  virtual ~TransferProgress() = default;
  // Shown with the caption, the gauge's maximum = length, progress 0 and the counter "0".
  virtual void Begin(const std::string& caption, std::uint64_t length) = 0;
  // The bytes moved so far, after a completed block; the window repaints.
  virtual void Advance(std::uint64_t moved) = 0;
  // Hidden; called on every path out of a transfer.
  virtual void End() = 0;
};

// Holds the window shown for one transfer: Begin on construction, End on destruction.
class move_call_back {
 public:
  move_call_back(TransferProgress* window, const std::string& caption, std::uint64_t length)
      : window_(window) {
    if (window_) window_->Begin(caption, length);
  }
  ~move_call_back() {
    if (window_) window_->End();
  }
  move_call_back(const move_call_back&) = delete;
  move_call_back& operator=(const move_call_back&) = delete;
  void Add(std::uint64_t bytes) {
    moved_ += bytes;
    if (window_) window_->Advance(moved_);
  }

 private:
  TransferProgress* window_;
  std::uint64_t moved_ = 0;
};

}  // namespace device
