#pragma once
// The main program's side of the exchange with the record viewer library: commands out
// through the viewer library's entry (each also written to a dump file of the program folder), answers
// and texts in through ViewerCallback. Answers that carry a record go to the receiver of
// answers (the answer savers). Everything runs on the GUI thread; answers may arrive
// while a command is being sent.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "records/RecordSql.h"
#include "records/link/LinkHooks.h"
#include "records/link/SessionStates.h"

namespace records {

// The answer function handed to the viewer library. It passes every call to the commands
// object installed last and never lets an exception out.
void ViewerCallback(const char* data, int size);

// What is done with the viewer's answers that carry a record.
class AnswerReceiver {
 public:
  virtual ~AnswerReceiver() = default;
  virtual void SaveRecordFromAnswer(const TRecordHeader& header, std::string_view record,
                                    std::string_view fieldLines) = 0;
  virtual void SaveRecordUnderNumber(const TRecordHeader& header, std::string_view record,
                                     std::string_view editCopy) = 0;
  virtual void RewriteRecordFields(const TRecordHeader& header, std::string_view fieldLines,
                                   std::string_view editCopy) = 0;
  // An answer of an open viewer window, not of a command being sent: read runs it.
  virtual void WindowAnswer(const std::function<void()>& read) { read(); }
};

class ViewerCommands {
 public:
  // The object installs itself as the receiver of ViewerCallback; the last one
  // constructed receives. ui: the view templates and whether the global view is open.
  ViewerCommands(ViewerEntry entry, const InterfaceState& ui, ViewerLinkHooks hooks = {});
  ~ViewerCommands();
  ViewerCommands(const ViewerCommands&) = delete;
  ViewerCommands& operator=(const ViewerCommands&) = delete;

  // Where a view of a record file hands its command over instead of lending it; empty:
  // lent through the entry, and the library keeps a copy for the window.
  void SetTakingEntry(ViewerTakingEntry entry) { takingEntry_ = std::move(entry); }
  // Where answers that carry a record go; nullptr: nowhere.
  void SetAnswerReceiver(AnswerReceiver* receiver) { receiver_ = receiver; }
  // While set, a text that the library sends instead of the answer to a command being sent
  // goes here, traced but not shown: an import reports it with the file's name. An empty
  // function shows such texts again.
  void SetTextReceiver(std::function<void(const std::string& text)> receiver) {
    textReceiver_ = std::move(receiver);
  }

  void LogTestLine(const std::string& text);
  // The command (code, three zero bytes, int32 length, data), also written to
  // "KL_Cmd_Buffer.tst"; empty when no memory could be had.
  std::string BuildCommandBuffer(std::uint8_t code, const std::string* data);
  // The command of a header and its blocks, built in one buffer: written to
  // "KL_Cmd_Buffer.tst", and its header and blocks (the record data) to
  // "KL_Data_Buffer.tst"; sets the header's block lengths. Empty when no memory could be
  // had.
  std::string BuildRecordCommand(std::uint8_t code, TRecordHeader& header,
                                 std::string_view block1, std::string_view block2);
  // Both return the handle of the command while its viewer window is open, otherwise null.
  void* SendCommandToViewer(const void* buffer, int size);
  // Hands a command to the library as it is: no dump file, no trace lines, no guard.
  void* CallViewer(const void* buffer, int size);
  // Tells the viewer window whose answer is being handled that it was not stored, and why
  // (the window says so and keeps what it would have saved). Traced.
  void RefuseWindowAnswer(const std::string& reason);
  // While a viewer window's answer is handled: the handle of the window's command (as its
  // send returned it), null when the library names none.
  const void* AnsweringWindow();
  // While a viewer window's answer is handled, before its refusal: the record as it is now
  // (its header, bytes and edited copy), which the window's box offers to show in its place.
  // The handle the window's command has once it shows it; null when it is not offered.
  const void* OfferReadAgain(TRecordHeader& header, std::string_view record,
                             std::string_view editCopy);
  // The handle of the command while its viewer window is open, otherwise null.
  void* SendRecordCommand(std::uint8_t code, TRecordHeader& header, std::string_view block1,
                          std::string_view block2);
  void SendBareCommand(std::uint8_t code);
  // Sends a raw record (the header taken from its bytes) as block 1; always true.
  bool SendRecordToViewer(std::uint8_t code, const void* record, std::int32_t size);
  // The same for a record of `size` bytes that `read` writes straight into the command, so
  // that a large record file is held once (a view hands the command over to the library
  // for its window when it can): false, and nothing sent, when `read` fails.
  // Throws std::bad_alloc when the command does not fit in memory.
  bool SendRecordReadInto(std::uint8_t code, std::size_t size,
                          const std::function<bool(std::uint8_t* record)>& read);
  // The view key of the template chosen in ComboBoxShablon; "ORIGIN" when none.
  std::string ChosenViewKey() const;
  // What ViewerCallback does for this object.
  void HandleViewerCallback(const char* data, int size);
  void SaveViewerAnswer(const char* data, int size);
  void ReadViewerAnswer(const char* data, int size);
  // Sends "KL_Cmd_Buffer.tst" again (the hidden "Command" item); the bytes are also
  // written to "Send_To_DLL.tst". Nothing is sent when it cannot be read, is no regular
  // file or is reached through a link that another user made (told on standard error).
  void ResendCommandFile();

  // Writes a dump file of the program folder; dump files hold record data: they are
  // written with the mode of a file of records (0600; 0660 in a group's installation,
  // where every member's program rewrites them). Of a large command or answer only the
  // first kMaxDumpBytes are written: a dump is for looking at, and a record may be
  // hundreds of megabytes.
  // A failure is traced; the first refusal of each file in a run (another user's link, a
  // FIFO in its place) is also shown to the operator, naming the file.
  void WriteDumpFile(const char* name, std::string_view bytes);
  static constexpr std::size_t kMaxDumpBytes = std::size_t{1} << 20;

 private:
  void LogCommandDump();
  // Calls the library with a command; while it runs, an answer may name the command's
  // block 1 instead of carrying it.
  void* EnterViewer(const void* buffer, int size);
  // The trace lines and guard of a command being sent around call.
  void SendTraced(int size, const std::function<void()>& call);
  // The dump files and trace lines of a record command.
  void DumpRecordCommand(std::string_view command);

  ViewerEntry entry_;
  ViewerTakingEntry takingEntry_;
  const InterfaceState& ui_;
  ViewerLinkHooks hooks_;
  AnswerReceiver* receiver_ = nullptr;
  std::function<void(const std::string& text)> textReceiver_;
  int sendDepth_ = 0;  // commands being sent
  std::set<std::string> refusedDumps_;  // the dump files whose failure has been shown
  std::string_view sentBlock1_;  // block 1 of the command the library runs now
};

}  // namespace records
