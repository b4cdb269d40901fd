// The viewer's answers against a temporary database: record numbers above 65535, edited
// copies and notes, stored records sent back.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/TextCodec.h"
#include "testsupport/LinkWorld.h"

using namespace link_test;

namespace {

// 70000 and 4464 share their low 16 bits (70000 − 65536 = 4464), so the two rows test whether the
// link tells them apart. The full number goes into the header, and the save updates row 70000
// after one duplicate question.
TEST(LinkSave, RecordNumbersAboveTheU16) {
  World w;
  w.t.Exec("INSERT INTO PROT (NUMBER, DATA, EDIT) VALUES (4464, 'd4464', 'e4464')");
  w.t.Exec("INSERT INTO PROT (NUMBER, DATA, EDIT) VALUES (70000, 'd70000', 'e70000')");
  TRecordHeader full;
  full.RecordType = 259;
  SetRecordNumber(full, 70000);
  w.recorder.question.answers = {records::daYes};
  w.Answer(vaSaveUnderNumber, full, "new data", "new edit");
  EXPECT_EQ(w.recorder.question.asked.size(), 1u);
  EXPECT_EQ(w.t.Rows("SELECT NUMBER, DATA, EDIT FROM PROT ORDER BY NUMBER"),
            (Rows{{"4464", "d4464", "e4464"}, {"70000", "new data", "new edit"}}));
  w.Answer(vaRewriteFields, full, Line("OPERNOTE", "к 70000"), "note edit");
  EXPECT_EQ(w.t.Scalar("SELECT OPERNOTE FROM PROT WHERE NUMBER = 70000"), "к 70000");

  // Only the low 16 bits, or a full number that disagrees with them: refused while the
  // table holds numbers above 65535.
  TRecordHeader low;
  // low carries only the 16-bit number 4464; mixed keeps the full number 70000 but sets Number to
  // 1, which disagrees with it.
  low.RecordType = 259;
  low.Number = 4464;
  TRecordHeader mixed = full;
  mixed.Number = 1;
  // Each header is tried with both a save and a field rewrite, and each try is offered a Yes
  // answer.
  for (const TRecordHeader& h : {low, mixed}) {
    w.recorder.question.answers = {records::daYes};
    w.Answer(vaSaveUnderNumber, h, "wrong", "wrong");
    w.Answer(vaRewriteFields, h, Line("OPERNOTE", "wrong"), "wrong");
  }
  // The count stays at one, so the refusal comes before the duplicate question is ever asked.
  EXPECT_EQ(w.recorder.question.asked.size(), 1u);
  // Neither row changes, and row 4464 still has no note.
  EXPECT_EQ(w.t.Rows("SELECT NUMBER, DATA, EDIT, OPERNOTE FROM PROT ORDER BY NUMBER"),
            (Rows{{"4464", "d4464", "e4464", "<null>"}, {"70000", "new data", "note edit", "к 70000"}}));
  EXPECT_TRUE(w.recorder.Traced("Номер записи неоднозначен, запись не сохранена - 4464"));
  EXPECT_EQ(w.recorder.status[0].back(), kSaveFailed);

  // In a table without such numbers the low 16 bits name the record.
  w.t.Exec("INSERT INTO REPS (NUMBER, DATA, EDIT) VALUES (7, 'd7', 'e7')");
  // REPS holds no number above 65535, so Number 7 alone is enough to find its row.
  low.RecordType = 20997;
  low.Number = 7;
  w.recorder.question.answers = {records::daYes};
  w.Answer(vaSaveUnderNumber, low, "r7", "s7");
  EXPECT_EQ(w.t.Rows("SELECT DATA, EDIT FROM REPS"), (Rows{{"r7", "s7"}}));
}

// A note the window does not get stored is refused back to it, with the reason: the
// window says so and keeps its Save button.
TEST(LinkSave, EditedCopyAndNote) {
  const std::string note20 = "Примечание в 20 букв";
  ASSERT_EQ(platform::Utf8Length(note20), 20u);
  struct Case {
    const char* what;
    std::uint16_t type;
    int gridKind;
    int number;
    std::string note;
    std::string stored;   // OPERNOTE afterwards
    bool written;         // EDIT rewritten
    const char* refusal;  // the start of the reason the window is told; null: none
  } cases[] = {
      {"note of the field's length", 259, 0, 3, note20, note20, true, nullptr},
      {"longer note", 259, 0, 3, note20 + "1", "old", false,
       "Примечание длиннее поля примечания и не сохранено. Знаков в поле: 20"},
      {"grid shows another kind", 259, 1, 3, "своя", "своя", true, nullptr},
      {"kind without a note field", 20997, 0, 3, "abc", "<null>", true,
       "Примечание не сохранено: у записей этого вида нет поля примечания (REPS)"},
      {"record not stored", 259, 0, 9, "abc", "old", false,
       "Запись не сохранена в базе данных"},
      {"record viewed from its file", 259, 0, 0, "abc", "old", false,
       "Запись открыта из файла, а не из базы данных"},
  };
  // Each case gets a fresh World. The PROT and REPS rows numbered 3 exist in every case, so
  // numbers 9 and 0 find no row.
  for (const auto& c : cases) {
    World w;
    w.grid().CurrentType = c.gridKind;
    w.ui().GlobalViewOpen = true;
    w.t.Exec("INSERT INTO PROT (NUMBER, OPERNOTE, EDIT) VALUES (3, 'old', 'old edit')");
    w.t.Exec("INSERT INTO REPS (NUMBER, EDIT) VALUES (3, 'old edit')");
    TRecordHeader h;
    h.RecordType = c.type;
    SetRecordNumber(h, static_cast<std::uint32_t>(c.number));
    w.viewer.commands.clear();
    // Block 1 ends with a zero byte after the note line, as a viewer block does. Block 2 is the
    // new edited copy.
    w.Answer(vaRewriteFields, h, Line("OPERNOTE", c.note) + std::string(1, '\0'), "new edit");
    const std::string table = c.type == 259 ? "PROT" : "REPS";
    EXPECT_EQ(w.t.Rows("SELECT EDIT, OPERNOTE FROM " + table),
              (Rows{{c.written ? "new edit" : "old edit", c.type == 259 ? c.stored : "<null>"}}))
        << c.what;
    // No case shows a message box; a refusal goes only to the viewer.
    EXPECT_TRUE(w.messages.texts.empty()) << c.what;
    // The refusal goes back to the viewer as a command whose block 1 is the reason.
    std::vector<std::string> refusals;
    // Block 1 of a command starts at byte 40: an 8-byte prefix (code, 3 zeros, length) plus a
    // 32-byte header. The reason runs from there to its zero byte.
    for (const std::string& command : w.viewer.commands)
      if (!command.empty() && static_cast<std::uint8_t>(command[0]) == vcAnswerRefused)
        refusals.push_back(command.substr(40, command.find('\0', 40) - 40));
    if (c.refusal) {
      ASSERT_EQ(refusals.size(), 1u) << c.what;
      EXPECT_EQ(refusals[0].rfind(c.refusal, 0), 0u) << c.what << ": " << refusals[0];
    } else {
      EXPECT_TRUE(refusals.empty()) << c.what;
    }
    // Only PROT has an OPERNOTE column, so a note only reaches the global view when EDIT was
    // written to PROT.
    const bool noteStored = c.written && c.type == 259;
    EXPECT_EQ(w.recorder.globalNotes,
              noteStored ? std::vector<std::string>{"PROT/3/" + c.stored} : std::vector<std::string>{})
        << c.what;
    // A commit is expected whenever the record number names a stored row, even when the note was
    // refused for its length.
    EXPECT_EQ(w.recorder.commits, c.number == 3 ? 1 : 0) << c.what;
  }
}

TEST(LinkSave, StoredRecordsGoBackWithTheirHeader) {
  World w;
  // Bytes 16 to 19 hold the version, as an instrument writes it, so the header is expected to
  // carry 0x01020304.
  std::string data(24, 'x');
  data[16] = 1, data[17] = 2, data[18] = 3, data[19] = 4;
  QSqlQuery insert(w.t.db.Db());
  ASSERT_TRUE(insert.prepare("INSERT INTO PROT (NUMBER, TYPEDEVICE, DATA, EDIT) VALUES (?, ?, ?, ?)"));
  for (const auto& [number, edit] : {std::pair{70000, "edited"}, std::pair{2, ""}}) {
    insert.addBindValue(number);
    // The device name is stored with spaces and a tab around it; the header is still expected to
    // hold its code, 6.
    insert.addBindValue(QString::fromStdString("  " + DeviceTypeName(6) + " \t"));
    insert.addBindValue(QByteArray(data.data(), static_cast<qsizetype>(data.size())));
    insert.addBindValue(QByteArray(edit));
    ASSERT_TRUE(insert.exec());
  }
  w.ui().TemplateList = {{"ORIGIN", "Исходная"}, {"STANDART", "Стандартная"}};
  // Index 1 picks "STANDART" as the key. Without a template the key is "ORIGIN", padded with zeros
  // to 8 bytes.
  w.recorder.selectedTemplate = 1;
  auto row = [&](int number) {
    QSqlQuery q(w.t.db.Db());
    EXPECT_TRUE(q.exec("SELECT * FROM PROT WHERE NUMBER = " + QString::number(number)));
    EXPECT_TRUE(q.next());
    return q.record();
  };
  struct Case {
    int number;
    bool useTemplate;
    std::uint8_t code;
    std::string key, edit;
  } cases[] = {{70000, true, vcView, "STANDART", "edited"},
               {70000, false, vcPrint, std::string("ORIGIN\0\0", 8), "edited"},
               {2, true, vcPreview, "STANDART", ""}};
  for (const auto& c : cases) {
    w.viewer.commands.clear();
    // Both flags are set before each send and expected cleared after it, so sending a stored
    // record resets the duplicate answers.
    w.answers.DuplicateAnswerForAll = w.answers.ImportCancelled = true;
    w.link->savers.SendStoredRecord(row(c.number), c.useTemplate, c.code);
    ASSERT_EQ(w.viewer.commands.size(), 1u);
    // Expected command: the length is 32 plus both blocks, then the kind and the low 16 bits of
    // the number. For 70000 that gives 4464, followed by the version, the device code, both block
    // lengths, the key and the full 32-bit number, then the data and the edit.
    const std::string expected = platform::ByteWriter()
                                     .U8(c.code).Zeros(3).U32(static_cast<std::uint32_t>(32 + data.size() + c.edit.size()))
                                     .U16(259).U16(static_cast<std::uint16_t>(c.number & 0xFFFF))
                                     .U32(0x01020304).U32(6)
                                     .U32(static_cast<std::uint32_t>(data.size())).U32(static_cast<std::uint32_t>(c.edit.size()))
                                     .Bytes(c.key).U32(static_cast<std::uint32_t>(c.number))
                                     .Bytes(data).Bytes(c.edit)
                                     .Take();
    EXPECT_EQ(w.viewer.commands[0], expected) << c.number;
    EXPECT_FALSE(w.answers.DuplicateAnswerForAll || w.answers.ImportCancelled);
  }
  w.viewer.commands.clear();
  // An empty record has no row to send.
  w.link->savers.SendStoredRecord(QSqlRecord(), true, vcView);  // no row
  EXPECT_TRUE(w.viewer.commands.empty());

  // A row of a named table (the global search window's): the full number in the header.
  EXPECT_TRUE(w.link->savers.SendTableRecord("PROT", row(70000), false, vcView));
  ASSERT_EQ(w.viewer.commands.size(), 1u);
  // Only the first 40 bytes are compared. The block 2 length of 6 is the length of "edited".
  EXPECT_EQ(w.viewer.commands[0].substr(0, 40),
            platform::ByteWriter()
                .U8(vcView).Zeros(3).U32(static_cast<std::uint32_t>(32 + data.size() + 6))
                .U16(259).U16(70000 & 0xFFFF).U32(0x01020304).U32(6)
                .U32(static_cast<std::uint32_t>(data.size())).U32(6)
                .Bytes(std::string("ORIGIN\0\0", 8)).U32(70000)
                .Take());
  // A table name that no kind lists is refused with false, and nothing more is sent.
  EXPECT_FALSE(w.link->savers.SendTableRecord("NO_SUCH_TABLE", row(70000), false, vcView));
  EXPECT_EQ(w.viewer.commands.size(), 1u);
}

}  // namespace
