#include "viewer/Trelvo.h"

#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <utility>

#include "platform/ByteReader.h"
#include "platform/FileIO.h"
#include "platform/TextCodec.h"
#include "viewer/HeaderFieldExport.h"
#include "viewer/LibraryFolder.h"
#include "viewer/ViewerServices.h"
#include "viewer/ViewerWindowHost.h"

namespace viewer {
namespace {

// Process-wide state; the main program calls on its GUI thread only.
ViewerAnswerFunction g_callback = nullptr;
ViewerWindowOpener g_opener = nullptr;
bool g_textsUsed = false;  // a command has asked for the language texts
// Where the refusal of the answer being sent goes; null while none is being sent.
std::optional<std::string>* g_refusal = nullptr;
// The command whose window's answer is being sent; null while none is.
Trelvo* g_answering = nullptr;
// Where the record read again for the answering window goes; null while the window takes
// none.
Trelvo** g_offer = nullptr;

std::map<std::uintptr_t, Trelvo*>& Registry() {
  // Dropped at unload without freeing the commands: their windows belong to a GUI that
  // is gone by then.
  static std::map<std::uintptr_t, Trelvo*> registry;
  return registry;
}

std::uintptr_t Key(const Trelvo* trelvo) { return reinterpret_cast<std::uintptr_t>(trelvo); }

bool required_files_check() {
  for (const auto& name : RequiredFiles()) {
    if (!platform::FileExists(LibraryFile(name))) {
      report_text(kMissingFileText + name);
      return false;
    }
  }
  return true;
}

void run_view(Trelvo& trelvo) {
  if (!g_opener) {
    report_text(kNoViewerWindowText);
    return;
  }
  // The window outlives the call: the command's bytes must be the library's own.
  trelvo.keep();
  ViewerWindow* window = g_opener(trelvo.data(), trelvo.size(), DefaultViewMode(), &trelvo, 0);
  if (!window) return;
  trelvo.set_view(window);
  register_trelvo(&trelvo);
}

// The main program's refusal of the answer being sent: its reason, up to the zero byte.
void take_refusal(const Trelvo& trelvo) {
  if (!g_refusal) return;
  const TRecordHeader header =
      UnpackRecordHeader(trelvo.data() + kCommandPrefixSize, kRecordHeaderSize);
  const char* text = reinterpret_cast<const char*>(trelvo.data()) + kCommandPrefixSize +
                     kRecordHeaderSize;
  const std::string_view block(text, static_cast<std::size_t>(header.Block1Length));
  *g_refusal = std::string(block.substr(0, block.find('\0')));
}

// The record as it is now, for the answering window: kept as a command of its own until the
// window shows it or lets it go.
void take_read_again(Trelvo& trelvo) {
  if (!g_offer) return;
  trelvo.keep();
  if (*g_offer) destroy_trelvo(*g_offer);
  register_trelvo(&trelvo);
  *g_offer = &trelvo;
}

void run_command(Trelvo& trelvo) {
  if (!check_command(trelvo)) {
    report_text(kEmptyDataBufferText);
    return;
  }
  switch (trelvo.command_word()) {
    case vcView:
      run_view(trelvo);
      break;
    case vcImport:
      run_import(trelvo);
      break;
    case vcAnswerRefused:
      take_refusal(trelvo);
      break;
    case vcAnswerReadAgain:
      take_read_again(trelvo);
      break;
    case vcPrint:  // accepted; nothing to do
    default:       // other codes, also a code byte followed by non-zero bytes
      break;
  }
}

}  // namespace

ViewMode DefaultViewMode() {
  ViewMode mode;
  mode.entry.viewIndex = 0;
  mode.entry.editable = 0;
  mode.entry.viewKey = "ORIGIN";
  mode.entry.viewTitle = "Исходная";
  return mode;
}

ViewerWindowOpener SetViewerWindowOpener(ViewerWindowOpener opener) {
  ViewerWindowOpener previous = g_opener;
  g_opener = opener;
  return previous;
}

Trelvo::Trelvo(const void* command, int size) {
  if (command && size > 0) {
    data_ = static_cast<const std::uint8_t*>(command);
    size_ = size;
  }
  std::uint8_t word[4] = {};
  if (size_ > 0) std::memcpy(word, data_, size_ < 4 ? static_cast<std::size_t>(size_) : 4);
  command_word_ = platform::ByteReader(word, 4).I32();
}

void Trelvo::keep() {
  if (!own_.empty() || taken_ || size_ == 0) return;
  own_.assign(data_, data_ + size_);
  data_ = own_.data();
}

std::string_view Trelvo::callers_block1() const {
  if (!refers_ || !own_.empty() || taken_) return {};
  return CommandBlock1(data_, static_cast<std::size_t>(size_));
}

void Trelvo::set_note(std::string_view text) { note_ = platform::Utf8Left(text, kMaxNoteChars); }

const std::vector<std::string>& RequiredFiles() {
  // The system's own libraries this build makes (set by the build), in checking order.
  static const std::vector<std::string> files = {KL_COMPANION_LIBRARIES};
  return files;
}

void report_text(const std::string& text) {
  if (g_callback) g_callback(text.c_str(), 0);
}

bool send_reply(Trelvo& trelvo, std::uint8_t code, TRecordHeader& header, const void* block1,
                std::size_t length1, const void* block2, std::size_t length2,
                std::optional<std::string>* refused, Trelvo** offered) {
  if (refused) refused->reset();
  if (offered) *offered = nullptr;
  constexpr std::size_t kLimit = static_cast<std::size_t>(std::numeric_limits<int>::max()) -
                                 kCommandPrefixSize - kRecordHeaderSize;
  if (length1 > kLimit || length2 > kLimit - length1) {
    trelvo.last_error().set_last_error(kErrorUndefined);
  }
  if (trelvo.last_error().get_last_error() != kErrorNone) {
    report_text(trelvo.last_error().last_error_text());
    return false;
  }
  // The record the command brought goes back without a copy of it to a caller that asked
  // for that form: it reads the record in its own command, which lives until this call
  // returns.
  const std::string_view given = trelvo.callers_block1();
  const std::string reply =
      block1 && length1 > 0 && given.data() == block1 && given.size() == length1
          ? BuildAnswerOfCommandBlock1(code, header, length1, block2, length2)
          : BuildRecordCommand(code, header, block1, length1, block2, length2);
  if (!g_callback) return false;
  std::optional<std::string> refusal;
  Trelvo* offer = nullptr;
  {
    struct Restore {
      std::optional<std::string>* refusal;
      Trelvo* answering;
      Trelvo** offer;
      ~Restore() {
        g_refusal = refusal;
        g_answering = answering;
        g_offer = offer;
      }
    } restore{std::exchange(g_refusal, &refusal), std::exchange(g_answering, &trelvo),
              std::exchange(g_offer, offered ? &offer : nullptr)};
    g_callback(reply.data(), static_cast<int>(reply.size()));
  }
  if (refused) *refused = std::move(refusal);
  // A record read again comes only with a refusal.
  if (offer && !(refused && *refused)) destroy_trelvo(std::exchange(offer, nullptr));
  if (offered) *offered = offer;
  return true;
}

void register_trelvo(Trelvo* trelvo) {
  if (trelvo) Registry()[Key(trelvo)] = trelvo;
}

bool is_registered(const Trelvo* trelvo) { return Registry().count(Key(trelvo)) != 0; }

std::size_t registered_count() { return Registry().size(); }

void destroy_trelvo(Trelvo* trelvo) {
  if (!trelvo) return;
  if (ViewerWindow* window = trelvo->view()) {
    trelvo->clear_view();
    window->close_from_trelvo();
  }
  Registry().erase(Key(trelvo));
  delete trelvo;
}

bool check_command(const Trelvo& trelvo) {
  if (trelvo.size() < static_cast<int>(kCommandPrefixSize + kRecordHeaderSize)) return false;
  platform::ByteReader reader(trelvo.data(), static_cast<std::size_t>(trelvo.size()));
  reader.Skip(4);
  if (reader.I32() <= 0) return false;
  const TRecordHeader header = UnpackRecordHeader(trelvo.data() + kCommandPrefixSize,
                                                  kRecordHeaderSize);
  const std::int64_t room = trelvo.size() - static_cast<std::int64_t>(kCommandPrefixSize +
                                                                       kRecordHeaderSize);
  if (header.Block1Length <= 0 || header.Block1Length > room) return false;
  if ((trelvo.command_word() == vcView || trelvo.command_word() == vcAnswerReadAgain) &&
      (header.Block2Length < 0 ||
       static_cast<std::int64_t>(header.Block2Length) > room - header.Block1Length))
    return false;
  return true;
}

Trelvo* InitTrelvo(const void* command, int size, ViewerAnswerFunction callback,
                   TakenBuffer taken, bool referToBlock1) {
  if (!command || size == 0 || !callback) return nullptr;
  try {
    if (!g_callback) {
      g_callback = callback;
      if (!required_files_check()) return nullptr;
    }
    auto* trelvo = new Trelvo(command, size);
    trelvo->take(std::move(taken));
    if (referToBlock1) trelvo->refer_to_block1();
    try {
      g_textsUsed = true;
      if (!LanguageTextsLoaded())
        report_text(LanguageTextsErrorText());
      else
        run_command(*trelvo);
    } catch (...) {
      if (!is_registered(trelvo)) destroy_trelvo(trelvo);
      throw;
    }
    // Only a command with an open window (or a record read again for one) lives on; every
    // other one ends here, so no handle of a freed command is ever handed out.
    if (is_registered(trelvo)) return trelvo;
    const bool asked = trelvo->command_word() == vcAnsweringWindow;
    destroy_trelvo(trelvo);
    return asked ? g_answering : nullptr;
  } catch (const std::exception& e) {
    LogException("_InitTrelvo", e.what());
  } catch (...) {
    LogException("_InitTrelvo", nullptr);
  }
  try {
    LastError error;
    error.set_last_error(kErrorUndefined);
    report_text(error.last_error_text());
  } catch (...) {
  }
  return nullptr;
}

void FreeTrelvo(Trelvo* handle) {
  try {
    auto& registry = Registry();
    auto it = registry.find(Key(handle));
    if (it == registry.end()) return;
    Trelvo* trelvo = it->second;
    registry.erase(it);
    destroy_trelvo(trelvo);
  } catch (...) {
  }
}

void ReloadResource() {
  auto& registry = Registry();
  while (!registry.empty()) {
    Trelvo* trelvo = registry.begin()->second;
    registry.erase(registry.begin());
    try {
      destroy_trelvo(trelvo);
    } catch (...) {
    }
  }
  if (!g_textsUsed) return;
  try {
    ReloadLanguageTexts();
  } catch (...) {
  }
}

}  // namespace viewer
