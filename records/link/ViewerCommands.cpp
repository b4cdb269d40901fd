// Commands to the viewer library and the answers that come back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "config/Language.h"
#include "platform/ByteReader.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "platform/TextCodec.h"
#include "records/link/ViewerCommands.h"

namespace records {
namespace {

ViewerCommands* g_receiver = nullptr;

std::string NoMemoryText() {
  return GetLanguageText("MessageNoMemory", "Не хватает свободной памяти для буффера");
}

std::string DimensionErrorLine(std::int64_t length1, std::int64_t length2) {
  return "<-- ReadCommand --> ERROR -> " + GetLanguageText("TextDimensionError", "Ошибка размерности") +
         " Const=" + std::to_string(length1) + "  Edit=" + std::to_string(length2);
}

// Writes a diagnostic file whole. It only shows the last exchange, so it is neither
// flushed to disk nor replaced through a temporary file: a new file for every command
// would cost more than the rest of an import. It holds record data: it has the mode of a
// file of records (platform::DataFileMode: its owner's, and the group's in a group's
// installation, whose members' programs rewrite it in turn; also for a file an older
// version left readable to others). Only a regular file is written, never through a link
// that another user made.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
  // Overwritten in place and then cut to its new length: the blocks of the last dump are
  // used again instead of being freed and allocated anew.
  const mode_t mode = platform::DataFileModeOfFile(path);
  const int fd = platform::OpenRegularFile(path, O_WRONLY | O_CREAT, mode, &error);
  if (fd < 0) return false;
  // Another member's dump that has the mode already is written as it is.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || ((st.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)) {
    error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

void ViewerCallback(const char* data, int size) {
  ViewerCommands* link = g_receiver;
  if (!link) return;
  try {
    link->HandleViewerCallback(data, size);
  } catch (const std::exception& e) {
    try {
      link->LogTestLine(std::string("<-- ReadCommand --> ERROR -> ") + e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      link->LogTestLine("<-- ReadCommand --> ERROR");
    } catch (...) {
    }
  }
}

ViewerCommands::ViewerCommands(ViewerEntry entry, const InterfaceState& ui,
                               ViewerLinkHooks hooks)
    : entry_(std::move(entry)), ui_(ui), hooks_(std::move(hooks)) {
  g_receiver = this;
}

ViewerCommands::~ViewerCommands() {
  if (g_receiver == this) g_receiver = nullptr;
}

void ViewerCommands::LogTestLine(const std::string& text) { hooks_.Log(text); }

void ViewerCommands::WriteDumpFile(const char* name, std::string_view bytes) {
  const std::string path = platform::ProgramFile(name);
  std::string error;
  if (WriteWholeFile(path, bytes.substr(0, kMaxDumpBytes), error)) return;
  const std::string text =
      GetLanguageText("TextDumpFileNotWritten", "Файл не записан") + " - " + path + ": " + error;
  LogTestLine(text);
  // What stands in the file's place is told once; a folder the user may not write is not.
  const bool refused =
      error == platform::NotRegularFileText() || error == platform::AnotherUsersLinkText();
  if (refused && refusedDumps_.insert(path).second) platform::ShowErrorMessage(text);
}

void ViewerCommands::LogCommandDump() {
  LogTestLine(GetLanguageText("TextCommandSaveFile", "Подготовленая команда сохранена в файле"));
  LogTestLine(platform::ProgramFile("KL_Cmd_Buffer.tst"));
}

std::string ViewerCommands::BuildCommandBuffer(std::uint8_t code, const std::string* data) {
  std::string command;
  try {
    command = ::BuildCommandBuffer(code, data);
  } catch (const std::bad_alloc&) {
    platform::ShowErrorMessage(NoMemoryText());
    return {};
  }
  WriteDumpFile("KL_Cmd_Buffer.tst", command);
  LogCommandDump();
  return command;
}

std::string ViewerCommands::BuildRecordCommand(std::uint8_t code, TRecordHeader& header,
                                               std::string_view block1, std::string_view block2) {
  std::string command;
  try {
    command = ::BuildRecordCommand(code, header, block1.data(), block1.size(), block2.data(),
                                   block2.size());
  } catch (const std::bad_alloc&) {
    platform::ShowErrorMessage(NoMemoryText());
    return {};
  }
  DumpRecordCommand(command);
  return command;
}

void ViewerCommands::DumpRecordCommand(std::string_view command) {
  WriteDumpFile("KL_Data_Buffer.tst", command.substr(kCommandPrefixSize));
  LogTestLine(GetLanguageText("TextDataArraySaveFile", "Массив данных сохранен в файле"));
  LogTestLine(platform::ProgramFile("KL_Data_Buffer.tst"));
  WriteDumpFile("KL_Cmd_Buffer.tst", command);
  LogCommandDump();
}

void* ViewerCommands::SendCommandToViewer(const void* buffer, int size) {
  void* handle = nullptr;
  SendTraced(size, [&] { handle = EnterViewer(buffer, size); });
  return handle;
}

void ViewerCommands::SendTraced(int size, const std::function<void()>& call) {
  LogTestLine("<-- SendCommandDLL --> " + std::to_string(size));
  ++sendDepth_;
  try {
    call();
  } catch (...) {
    LogTestLine(GetLanguageText("TextDataTransferFailed", "Передача данных не удалась"));
  }
  --sendDepth_;
  LogTestLine("<-- SendCommandDLL --> END");
}

void* ViewerCommands::CallViewer(const void* buffer, int size) {
  return EnterViewer(buffer, size);
}

void* ViewerCommands::EnterViewer(const void* buffer, int size) {
  if (!entry_) return nullptr;
  // A command sent while another runs (an answer's handling may send one) names its own
  // block 1; the outer one's is back when it returns.
  struct Restore {
    std::string_view& block;
    std::string_view outer;
    ~Restore() { block = outer; }
  } restore{sentBlock1_, sentBlock1_};
  sentBlock1_ = CommandBlock1(buffer, size > 0 ? static_cast<std::size_t>(size) : 0);
  return entry_(buffer, size, &ViewerCallback);
}

void ViewerCommands::RefuseWindowAnswer(const std::string& reason) {
  LogTestLine(reason);
  TRecordHeader header;
  // The text with its zero byte: a block is never empty.
  const std::string command = ::BuildRecordCommand(vcAnswerRefused, header, reason.c_str(),
                                                   reason.size() + 1, nullptr, 0);
  CallViewer(command.data(), static_cast<int>(command.size()));
}

const void* ViewerCommands::AnsweringWindow() {
  TRecordHeader header;
  const std::string command = ::BuildRecordCommand(vcAnsweringWindow, header, "", 1, nullptr, 0);
  return CallViewer(command.data(), static_cast<int>(command.size()));
}

const void* ViewerCommands::OfferReadAgain(TRecordHeader& header, std::string_view record,
                                           std::string_view editCopy) {
  std::string command;
  try {
    command = ::BuildRecordCommand(vcAnswerReadAgain, header, record.data(), record.size(),
                                   editCopy.data(), editCopy.size());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return CallViewer(command.data(), static_cast<int>(command.size()));
}

void* ViewerCommands::SendRecordCommand(std::uint8_t code, TRecordHeader& header,
                                        std::string_view block1, std::string_view block2) {
  // The record goes into the command once: the record data is a part of it. Without
  // memory for it the command still goes out, as a bare one.
  std::string command = BuildRecordCommand(code, header, block1, block2);
  if (command.empty()) command = BuildCommandBuffer(code, nullptr);
  if (command.empty()) return nullptr;
  return SendCommandToViewer(command.data(), static_cast<int>(command.size()));
}

void ViewerCommands::SendBareCommand(std::uint8_t code) {
  const std::string command = BuildCommandBuffer(code, nullptr);
  if (command.empty()) return;
  SendCommandToViewer(command.data(), static_cast<int>(command.size()));
}

std::string ViewerCommands::ChosenViewKey() const {
  const int index = hooks_.SelectedTemplate ? hooks_.SelectedTemplate() : -1;
  if (index < 0 || index >= static_cast<int>(ui_.TemplateList.size())) return "ORIGIN";
  return platform::Utf8LeftBytes(ui_.TemplateList[static_cast<std::size_t>(index)].Name,
                                 kViewKeySize);
}

bool ViewerCommands::SendRecordToViewer(std::uint8_t code, const void* record, std::int32_t size) {
  const std::size_t length = record && size > 0 ? static_cast<std::size_t>(size) : 0;
  TRecordHeader header = HeaderFromRawRecord(record, length, ChosenViewKey());
  SendRecordCommand(code, header,
                    std::string_view(static_cast<const char*>(record), length), {});
  return true;
}

bool ViewerCommands::SendRecordReadInto(std::uint8_t code, std::size_t size,
                                        const std::function<bool(std::uint8_t* record)>& read) {
  constexpr std::size_t kHead = kCommandPrefixSize + kRecordHeaderSize;
  // A view's window outlives the call: its command goes to the library as a buffer the
  // library takes, instead of one it would copy.
  const bool handOver = code == vcView && takingEntry_;
  // The record is read over the whole buffer: nothing needs clearing first.
  std::unique_ptr<char, decltype(&std::free)> given(
      static_cast<char*>(std::malloc(kHead + size)), &std::free);
  if (!given) throw std::bad_alloc();
  char* const bytes = given.get();
  const std::string_view command(bytes, kHead + size);
  auto* record = reinterpret_cast<std::uint8_t*>(bytes) + kHead;
  if (!read(record)) return false;
  TRecordHeader header = HeaderFromRawRecord(record, size, ChosenViewKey());
  header.Block1Length = static_cast<std::int32_t>(size);
  header.Block2Length = 0;
  const std::string head =
      platform::ByteWriter()
          .U8(code)
          .Zeros(3)
          .U32(static_cast<std::uint32_t>(kRecordHeaderSize + size))
          .Bytes(PackRecordHeader(header))
          .Take();
  std::copy(head.begin(), head.end(), bytes);
  DumpRecordCommand(command);
  if (handOver)
    SendTraced(static_cast<int>(command.size()), [&] {
      takingEntry_(given.release(), static_cast<int>(command.size()), &ViewerCallback);
    });
  else
    SendCommandToViewer(command.data(), static_cast<int>(command.size()));
  return true;
}

void ViewerCommands::HandleViewerCallback(const char* data, int size) {
  if (!data) return;
  if (size == 0) {
    // A text of the library, whatever its length: shown and traced.
    const std::string text = platform::DecodeConfigText(data);
    LogTestLine(text);
    hooks_.Status(0, text);
    if (sendDepth_ > 0 && textReceiver_)
      textReceiver_(text);
    else
      platform::ShowMessage(text);
    return;
  }
  if (size < 0) {
    LogTestLine(DimensionErrorLine(size, 0));
    return;
  }
  if (sendDepth_ > 0) {
    // The answer to the command being sent (an import): part of its batch.
    SaveViewerAnswer(data, size);
  } else {
    // An answer of an open viewer window.
    if (receiver_)
      receiver_->WindowAnswer([&] { SaveViewerAnswer(data, size); });
    else
      SaveViewerAnswer(data, size);
    if (hooks_.WindowAnswerEnded) hooks_.WindowAnswerEnded();
  }
  if (ui_.GlobalViewOpen && hooks_.RaiseGlobalView) hooks_.RaiseGlobalView();
}

void ViewerCommands::SaveViewerAnswer(const char* data, int size) {
  WriteDumpFile("Answer_DLL.tst", std::string_view(data, static_cast<std::size_t>(size)));
  ReadViewerAnswer(data, size);
}

void ViewerCommands::ReadViewerAnswer(const char* data, int size) {
  LogTestLine("<-- ReadCommand --> " + std::to_string(size));
  const std::size_t total = data && size > 0 ? static_cast<std::size_t>(size) : 0;
  const CommandPrefix prefix = ReadCommandPrefix(data, total);
  if (prefix.Length != 0) {
    const char* payload = total > kCommandPrefixSize ? data + kCommandPrefixSize : nullptr;
    const std::size_t room = total > kCommandPrefixSize ? total - kCommandPrefixSize : 0;
    const TRecordHeader sent =
        room >= kRecordHeaderSize ? UnpackRecordHeader(payload, room) : TRecordHeader{};
    const std::int64_t length1 = sent.Block1Length;
    const std::int64_t length2 = sent.Block2Length;
    const std::int64_t blocks = static_cast<std::int64_t>(room) - kRecordHeaderSize;
    // An answer whose block 1 is the record of the command now running reads it there.
    SplitAnswer a;
    const bool fits =
        prefix.Flags & kAnswerBlock1OfCommand
            ? SplitAnswerOfCommandBlock1(payload, room, sentBlock1_, a)
            : !(length1 < 0 || length2 < 0 ||
                ((length1 > 0 || length2 > 0) && length1 + length2 > blocks));
    // A negative block length, or a block that runs past the bytes received (or is not the
    // command's), refuses the whole answer: a saver never stores a cut record or edited copy.
    if (!fits) {
      LogTestLine(DimensionErrorLine(length1, length2));
    } else {
      if (!(prefix.Flags & kAnswerBlock1OfCommand)) a = SplitViewerAnswer(payload, room);
      switch (prefix.Code) {
        case vaSaveUnderNumber:
          if (receiver_) receiver_->SaveRecordUnderNumber(a.Header, a.Block1, a.Block2);
          break;
        case vaSaveRecord:
          if (receiver_) receiver_->SaveRecordFromAnswer(a.Header, a.Block1, a.Block2);
          break;
        case vaRewriteFields:
          if (receiver_) receiver_->RewriteRecordFields(a.Header, a.Block1, a.Block2);
          break;
        case vaAcceptUpdates:
          platform::ShowMessage(GetLanguageText("TextAcceptUpdates", "Принять обновления"));
          break;
        default:
          break;
      }
    }
  } else {
    switch (prefix.Code) {
      case vaCloseMain:
        if (hooks_.CloseMainWindow) hooks_.CloseMainWindow();
        break;
      case vaCheckUpdates:
        platform::ShowMessage(GetLanguageText("TextCheckUpdates", "Проверить обновления"));
        break;
      case vaAdvertising:
        platform::ShowMessage(GetLanguageText("TextAdvertisingRequest", "Запрос рекламы"));
        break;
      case vaError:
        LogTestLine(GetLanguageText("TextAcceptedCommandError",
                                    "Принята команда - ERROR - Ошибка или Запись не распознана"));
        break;
      default:
        break;
    }
  }
  LogTestLine("<-- ReadCommand --> END ");
}

void ViewerCommands::ResendCommandFile() {
  const std::string path = platform::ProgramFile("KL_Cmd_Buffer.tst");
  std::string command;
  std::string error;
  // What another user's link leads to is not sent, as no dump is written through it.
  std::string target;
  if (!platform::ResolveOwnLinks(path, target)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), platform::AnotherUsersLinkText().c_str());
    return;
  }
  if (!platform::ReadFileBytes(target, command, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return;
  }
  if (command.empty() || command.size() > static_cast<std::size_t>(INT32_MAX)) return;
  WriteDumpFile("Send_To_DLL.tst", command);
  ++sendDepth_;
  try {
    EnterViewer(command.data(), static_cast<int>(command.size()));
  } catch (...) {
    LogTestLine(GetLanguageText("TextDataTransferFailed", "Передача данных не удалась"));
  }
  --sendDepth_;
}

}  // namespace records
