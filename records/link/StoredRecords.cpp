// Stored records back to the viewer library.
#include <QByteArray>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>
#include <new>

#include "config/Language.h"
#include "platform/Prompt.h"
#include "records/link/KindLookup.h"
#include "records/link/AnswerSavers.h"

namespace records {
namespace {

// Bytes 16 to 19 of a record read big-endian; bytes beyond its end count as zero.
std::uint32_t DeviceVersionOf(const QByteArray& data) {
  std::uint32_t version = 0;
  for (qsizetype i = 16; i < 20; ++i)
    version = (version << 8) | (i < data.size() ? static_cast<std::uint8_t>(data[i]) : 0u);
  return version;
}

}  // namespace

void AnswerSavers::SendStoredRecord(const QSqlRecord& row, bool useTemplate, std::uint8_t code) {
  if (row.isEmpty()) return;
  const int current = grid_.CurrentType;
  if (current < 0 || current >= static_cast<int>(grid_.typesList.size())) {
    LogTestLine(GetLanguageText("TextNoRecordKind", "Нет вида записей для кода типа записи"));
    return;
  }
  SendTableRecord(grid_.typesList[static_cast<std::size_t>(current)].TableName, row, useTemplate,
                  code);
}

bool AnswerSavers::RecordCommandOf(const std::string& tableName, const QSqlRecord& row,
                                  TRecordHeader& header, QByteArray& data, QByteArray& edit) {
  // The record-type code as "Tables.cfg" holds it now.
  TTypeList kinds;
  LoadTablesConfig(tablesFile_, kinds, catalog_);
  const int kind = FindTableIndexByName(kinds, tableName);
  if (kind < 0) {
    LogTestLine(GetLanguageText("TextNoRecordKind", "Нет вида записей для кода типа записи") +
                " - " + tableName);
    return false;
  }
  header = TRecordHeader{};
  const qint64 number = row.value("Number").toLongLong();
  if (number > 0 && number <= UINT32_MAX)
    SetRecordNumber(header, static_cast<std::uint32_t>(number));
  else
    header.Number = static_cast<std::uint16_t>(number & 0xFFFF);
  header.RecordType = static_cast<std::uint16_t>(kinds[static_cast<std::size_t>(kind)].KodType);
  header.DeviceType = static_cast<std::uint32_t>(
      DeviceTypeCode(TrimText(row.value("TypeDevice").toString().toStdString())));
  try {
    data = row.value("Data").toByteArray();
    edit = row.value("Edit").toByteArray();
  } catch (const std::bad_alloc&) {
    platform::ShowErrorMessage(
        GetLanguageText("MessageNoMemory", "Не хватает свободной памяти для буффера"));
    return false;
  }
  header.DeviceVersion = DeviceVersionOf(data);
  return true;
}

void AnswerSavers::RememberShown(const void* window, const std::string& tableName,
                                 const QSqlRecord& row) {
  if (!window) return;
  // A row of another database (no version) is no read of a stored record of this one.
  if (row.indexOf(kRecordVersionColumn) < 0) {
    shown_.erase(window);
    return;
  }
  if (shown_.size() >= kShownKept && !shown_.count(window))
    shown_.erase(std::min_element(shown_.begin(), shown_.end(), [](const auto& a, const auto& b) {
      return a.second.order < b.second.order;
    }));
  const RecordSeen seen = RecordSeenOf(row);
  shown_[window] = ShownRead{UpperName(tableName), seen.number, seen, ++shownOrder_};
}

bool AnswerSavers::SendTableRecord(const std::string& tableName, const QSqlRecord& row,
                                   bool useTemplate, std::uint8_t code) {
  if (row.isEmpty()) return false;

  TRecordHeader header;
  QByteArray data;
  QByteArray edit;
  if (!RecordCommandOf(tableName, row, header, data, edit)) return false;
  // The hourglass and the status bar's text stand while the record is sent.
  struct Reading {
    const ViewerLinkHooks& hooks;
    const std::string text = GetLanguageText("TextStatusBar2", "Чтение записи из базы - ");
    explicit Reading(const ViewerLinkHooks& h) : hooks(h) {
      if (hooks.SetBusyCursor) hooks.SetBusyCursor(true);
      if (hooks.SetStatusText) hooks.SetStatusText(0, text);
    }
    ~Reading() {
      if (hooks.SetBusyCursor) hooks.SetBusyCursor(false);
      if (hooks.ClearStatusText) hooks.ClearStatusText(0, text);
    }
  } reading(hooks_);
  SetViewKey(header, useTemplate ? commands_.ChosenViewKey() : "ORIGIN");
  // The window that shows the record keeps the read it shows: its writes reach that record
  // only, as it was read.
  const void* window = nullptr;
  auto send = [&] {
    window = commands_.SendRecordCommand(code, header,
                                         std::string_view(data.constData(), data.size()),
                                         std::string_view(edit.constData(), edit.size()));
  };
  if (code != vcImport && hooks_.RunGoing && hooks_.RunGoing()) {
    // A record shown (viewed, previewed, printed) while a run goes stores nothing of the
    // run's: the run keeps its answers, whatever its window answers meanwhile.
    WithOwnAnswers(send);
    RememberShown(window, tableName, row);
    return true;
  }
  send();
  RememberShown(window, tableName, row);
  // A send ends its answers: one "to all" given during it never reaches the next send,
  // unless both are rows of one transfer.
  if (!answers_.TransferGoing) answers_.Reset();
  return true;
}

}  // namespace records
