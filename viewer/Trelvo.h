#pragma once
// One command received from the main program, the registry of commands whose viewer
// window is open, and the ways the library answers the main program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/common/DecoderHost.h"
#include "viewer/LastError.h"
#include "viewer/protocol/ViewerProtocol.h"

namespace viewer {

class ViewerWindow;

// A command buffer the caller gave away (allocated with malloc).
struct FreeBuffer {
  void operator()(void* buffer) const { std::free(buffer); }
};
using TakenBuffer = std::unique_ptr<void, FreeBuffer>;

class Trelvo {
 public:
  static constexpr std::size_t kMaxNoteChars = 47;

  // Refers to size bytes of the caller's command (nothing for a negative size), which are
  // valid while _InitTrelvo runs; keep() copies them for a command that outlives the call.
  Trelvo(const void* command, int size);
  Trelvo(const Trelvo&) = delete;
  Trelvo& operator=(const Trelvo&) = delete;

  // The first four bytes read as one little-endian number: the code byte and the three
  // zero bytes behind it.
  std::int32_t command_word() const { return command_word_; }
  const std::uint8_t* data() const { return data_; }
  int size() const { return size_; }
  // Makes the command's bytes its own, so that they outlive the caller's buffer.
  void keep();
  // Owns the buffer the command's bytes lie in, given away by the caller: keep() then
  // copies nothing.
  void take(TakenBuffer buffer) { taken_ = std::move(buffer); }
  // The caller reads an answer given during the call that names the command's block 1 in
  // place of carrying it (the main program through _InitTrelvoInPlace); every other caller
  // gets the answer in its published layout.
  void refer_to_block1() { refers_ = true; }
  // Block 1 of the command while its bytes are still the caller's (during the call), for a
  // caller that reads answers referring to it; empty for any other caller, once the bytes
  // were kept, or when there is no block 1.
  std::string_view callers_block1() const;

  const std::string& note() const { return note_; }
  void set_note(std::string_view text);  // at most 47 characters are kept

  ViewerWindow* view() const { return view_; }
  void set_view(ViewerWindow* window) { view_ = window; }
  void clear_view() { view_ = nullptr; }

  LastError& last_error() { return error_; }
  const LastError& last_error() const { return error_; }

  // The decoder plug-in of the command's record: loaded for one record and freed again.
  DecoderHost& decoder() { return decoder_; }

 private:
  std::int32_t command_word_ = 0;
  const std::uint8_t* data_ = nullptr;
  int size_ = 0;
  std::vector<std::uint8_t> own_;  // the copy made by keep()
  TakenBuffer taken_;              // the caller's buffer, given away
  bool refers_ = false;            // answers may name the caller's block 1
  std::string note_;
  ViewerWindow* view_ = nullptr;
  LastError error_;
  DecoderHost decoder_;
};

// Texts the library answers with.
inline constexpr char kMissingFileText[] = "Completation error: Cannot find dll ";

// The library's own files that must lie in the program folder.
const std::vector<std::string>& RequiredFiles();

// Calls the stored callback with a message text (size 0); nothing when none is stored.
void report_text(const std::string& text);

// Builds the answer (code, header with the lengths of the blocks actually copied, block 1,
// block 2) and delivers it, or the command's error text instead while its error state
// holds a code. Block 1 that is the command's own block 1 in the caller's buffer is named
// by kAnswerBlock1OfCommand instead of copied, for a caller that asked for that form. A null or empty block is absent. The header is changed like the copy in
// the answer. True when the answer itself was delivered. refused, when given, is set when
// the main program answered that it did not store it, to the reason it gave. offered, when
// given, is set with such a refusal to the record as it is now that the main program sent
// with it (vcAnswerReadAgain), null when none: a registered command without a window,
// which the caller shows in the trelvo's window or ends (destroy_trelvo).
bool send_reply(Trelvo& trelvo, std::uint8_t code, TRecordHeader& header, const void* block1,
                std::size_t length1, const void* block2, std::size_t length2,
                std::optional<std::string>* refused = nullptr, Trelvo** offered = nullptr);

// Registry of the commands whose viewer window is open, keyed by handle value.
void register_trelvo(Trelvo* trelvo);
bool is_registered(const Trelvo* trelvo);
std::size_t registered_count();

// Closes the command's window (detached first), removes it from the registry and frees it.
void destroy_trelvo(Trelvo* trelvo);

// The block bounds of a command: true when the header is there, the length word and block
// 1 are positive and block 1 (and for a view command block 2) lies inside the buffer.
bool check_command(const Trelvo& trelvo);

// The bodies of the three exports; no exception leaves them.
// taken: the command's buffer when the caller gave it away; freed with the command.
// referToBlock1: the caller reads answers that name the command's block 1 (Trelvo).
Trelvo* InitTrelvo(const void* command, int size, ViewerAnswerFunction callback,
                   TakenBuffer taken = {}, bool referToBlock1 = false);
void FreeTrelvo(Trelvo* handle);
void ReloadResource();

}  // namespace viewer
