/*
 * Saves the raw bytes of one grid record to a file the operator picks. The grid reads the record
 * into a local vector. A memory failure or a warning from that read shows a box and stops.
 * Otherwise the bytes go into the session's record buffer, and an empty record shows a box and
 * stops. The chosen path is then written atomically, and a failed write is thrown to the caller.
 */
#include "forms/RecordFile.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "config/Language.h"
#include "forms/FormMain.h"
#include "forms/GridLogic.h"
#include "forms/MainCommands.h"
#include "gui/Prompts.h"
#include "platform/FileIO.h"

namespace forms {
namespace {
constexpr const char* kAppCaption = TFormMain::kAppCaption;
std::string Text(const char* key, const char* defaultText) {
  return GetLanguageText(key, defaultText);
}
}  // namespace

void SaveRecordToFile(GridModel& grid, const records::RecordSeen& seen,
                      imports::ImportSessionState& session) {
  std::vector<std::uint8_t> data;
  std::string told;
  try {
    grid.ReadRecord(seen, data, &told);
  } catch (const std::bad_alloc&) {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Error, kAppCaption,
                                  Text("MessageNoMemory", "Не хватает свободной памяти для буффера"));
    return;
  }
  // A record deleted since the grid showed it, or whose number another took, is not saved.
  if (!told.empty()) {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, kAppCaption, told);
    return;
  }
  session.RecordBufferSize = std::int32_t(data.size());
  // The buffer only grows. A larger record swaps its vector in, and a smaller one is copied over
  // the front: a 100-byte buffer taking 40 bytes keeps stale bytes 40–99, so RecordBufferSize
  // alone marks the valid length.
  if (session.RecordBuffer.size() < data.size())
    session.RecordBuffer.swap(data);
  else
    std::copy(data.begin(), data.end(), session.RecordBuffer.begin());
  if (session.RecordBufferSize == 0) {
    gui::CurrentPrompts().ShowBox(gui::BoxIcon::Warning, kAppCaption,
                                  Text("MessageNoDataBuffer", "В буффере нет данных для сохранения."));
    return;
  }
  gui::FileDialogRequest request;
  request.filter = Text("TextAllFiles", "Все файлы") + " (*.*)|*.*";
  request.confirmOverwrite = true;
  auto choice = gui::CurrentPrompts().SaveFile(request);
  if (!choice) return;
  const std::string path = ChosenFileName(choice->path, request.filter, choice->filterIndex);
  std::string error;
  if (!platform::WriteFileAtomic(
          path, std::string_view(reinterpret_cast<const char*>(session.RecordBuffer.data()),
                                 std::size_t(session.RecordBufferSize)),
          0666, &error))
    throw std::runtime_error(error);
}

}  // namespace forms
