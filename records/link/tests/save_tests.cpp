// Imports and the viewer's answers against a temporary database: new records, duplicate
// answers, batches, "SaveList.lst", record numbers above 65535, edited copies and notes,
// stored records sent back.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>

#include "config/CfgFile.h"
#include "config/DeviceTypes.h"
#include "config/Language.h"
#include "platform/TextCodec.h"
#include "records/Catalog.h"
#include "records/link/tests/LinkTestSupport.h"
#include "testsupport/TestDatabase.h"

using namespace link_test;
using Rows = std::vector<std::vector<std::string>>;

namespace {

struct FieldSpec {
  const char* name;
  const char* title;
  int typeField;  // kind | length << 4
  int visible;
};

CfgLines TablesConfig() {
  struct Kind {
    const char* table;
    const char* title;
    int type;
    std::vector<FieldSpec> fields;
  };
  const Kind kinds[] = {
      {"PROT", "Протоколы", 259,
       {{"NUMBER", "Номер", 1, 1},
        {"RECORD", "Запись", 1, 1},
        {"NAMEOPERA", "Оператор", 2 | 10 << 4, 1},
        {"OBJECT", "Объект", 2 | 20 << 4, 0},
        {"TYPEDEVICE", "Прибор", 2 | 20 << 4, 1},
        {"OPERNOTE", "Примечание", 2 | 20 << 4, 1},
        {"DATA", "Данные", 11, 1},
        {"EDIT", "Правка", 11, 1}}},
      // A kind without a note field.
      {"REPS", "Отчеты", 20997,
       {{"NUMBER", "Номер", 1, 1}, {"RECORD", "Запись", 1, 1}, {"DATA", "Данные", 11, 1},
        {"EDIT", "Правка", 11, 1}}},
  };
  CfgLines lines = {"[Tables]", "\"TablesCount\"=\"2\""};
  int n = 0;
  for (const auto& kind : kinds) {
    const std::string section = "Tables\\Table" + std::to_string(++n);
    lines.insert(lines.end(), {"[" + section + "]", Line("TableName", kind.table),
                               Line("TableTitle", kind.title), Line("KodType", std::to_string(kind.type)),
                               Line("KodFileName", "P"), Line("TypeVisible", "1"),
                               Line("FieldsCount", std::to_string(kind.fields.size()))});
    int m = 0;
    for (const auto& f : kind.fields)
      lines.insert(lines.end(), {"[" + section + "\\Field" + std::to_string(++m) + "]",
                                 Line("FieldName", f.name), Line("Title", f.title),
                                 Line("TypeField", std::to_string(f.typeField)),
                                 Line("Visible", std::to_string(f.visible))});
  }
  return lines;
}

// A program folder with "Tables.cfg", a database with its two record tables, the main
// window's state and a link to the viewer double.
struct World {
  ProgramFolderScope folder;
  TestDatabase t;
  records::FirebirdCatalog catalog{t.db};
  TestState state;
  Recorder recorder;
  FakeViewer viewer;
  MessageLog messages;
  std::unique_ptr<records::ViewerLink> link;

  World() {
    SetLanguageDictionary({});
    LoadDeviceTypeNames();
    t.Exec("CREATE TABLE PROT (NUMBER INTEGER NOT NULL PRIMARY KEY, RECORD INTEGER, "
           "NAMEOPERA VARCHAR(10), OBJECT VARCHAR(20), TYPEDEVICE VARCHAR(20), "
           "OPERNOTE VARCHAR(20), KODOPERA INTEGER, DATA BLOB, EDIT BLOB)");
    t.Exec("CREATE TABLE REPS (NUMBER INTEGER NOT NULL PRIMARY KEY, RECORD INTEGER, "
           "OPERNOTE VARCHAR(20), DATA BLOB, EDIT BLOB)");
    CfgWriteLines(folder.File("Tables.cfg"), TablesConfig());
    LoadTablesConfig(folder.File("Tables.cfg"), state.typesList, catalog);
    link = std::make_unique<records::ViewerLink>(state.Bind(), t.db, catalog, viewer.Entry(),
                                                 recorder.Hooks(state));
    link->BatchPause = std::chrono::milliseconds(0);
  }

  std::string File(const std::string& name, const std::string& bytes) {
    WriteFileText(folder.File(name), bytes);
    return folder.File(name);
  }
  bool Import(const std::string& name, const std::string& bytes) {
    return link->ImportRecordFile(File(name, bytes), true);
  }
  Rows Prot() { return t.Rows("SELECT NUMBER, DATA FROM PROT ORDER BY NUMBER"); }
  std::vector<std::string> SaveList() {
    CfgLines lines;
    EXPECT_TRUE(CfgReadLines(folder.File("SaveList.lst"), lines)) << "SaveList.lst is missing";
    return lines;
  }
  void Answer(std::uint8_t code, const TRecordHeader& header, const std::string& block1,
              const std::string& block2) {
    const std::string answer = link_test::Answer(code, header, block1, block2);
    records::ViewerCallback(answer.data(), static_cast<int>(answer.size()));
  }
};

// Header fields of a record of the first kind.
std::vector<std::string> Fields(int record, const std::string& operatorName = "Иванов") {
  return {Line("RECORD", std::to_string(record)), Line("NAMEOPERA", operatorName),
          Line("OBJECT", "Труба 1"), Line("TYPEDEVICE", "НР58")};
}

const char kSaveFailed[] = "Произошел сбой при сохранении документа в базу данных.";

TEST(LinkSave, NewRecordsGetTheNextNumberTheirFieldsAndTheirBytes) {
  World w;
  const std::string a = RecordFile(259, Fields(5, "Константинопольский"), "one");
  const std::string b = RecordFile(259, Fields(6, "O'Brien \"x\""), "two");
  ASSERT_TRUE(w.Import("a.rec", a));
  ASSERT_TRUE(w.Import("b.rec", b));
  EXPECT_EQ(w.t.Rows("SELECT NUMBER, RECORD, NAMEOPERA, OBJECT, TYPEDEVICE, OPERNOTE, DATA, "
                     "EDIT FROM PROT ORDER BY NUMBER"),
            (Rows{{"1", "5", "Константин", "Труба 1", "НР58", "", a, ""},
                  {"2", "6", "O'Brien", "Труба 1", "НР58", "", b, ""}}));
  EXPECT_TRUE(w.recorder.question.asked.empty());
  EXPECT_EQ(w.recorder.status[0].back(), "Пишем новую запись");
  EXPECT_EQ(w.recorder.status[1].back(), "Len = " + std::to_string(b.size()));
  EXPECT_GE(w.recorder.reloads, 2);

  // A field changed in "Tables.cfg" counts from the next record on.
  CfgLines config = TablesConfig();
  for (auto& line : config)
    if (line == Line("TypeField", std::to_string(2 | 10 << 4))) line = Line("TypeField", std::to_string(2 | 3 << 4));
  CfgWriteLines(w.folder.File("Tables.cfg"), config);
  ASSERT_TRUE(w.Import("d.rec", RecordFile(259, Fields(8, "Петров"), "four")));
  EXPECT_EQ(w.t.Scalar("SELECT NAMEOPERA FROM PROT WHERE NUMBER = 3"), "Пет");

  // A record type of no kind stores nothing.
  ASSERT_TRUE(w.Import("c.rec", RecordFile(4355, Fields(7), "three")));
  EXPECT_EQ(w.Prot().size(), 3u);
  EXPECT_EQ(w.t.Scalar("SELECT COUNT(*) FROM REPS"), "0");
  EXPECT_TRUE(w.recorder.Traced("Нет вида записей для кода типа записи 4355"));
  EXPECT_EQ(w.recorder.status[0].back(), kSaveFailed);
}

TEST(LinkSave, DuplicateAnswers) {
  const std::string first = RecordFile(259, Fields(5), "one");
  const std::string second = RecordFile(259, Fields(5), "two");
  struct Case {
    int answer;
    Rows rows;
  } cases[] = {
      {records::daYes, {{"1", second}}},
      {records::daNo, {{"1", first}, {"2", second}}},
      {records::daCancel, {{"1", first}}},
  };
  for (const auto& c : cases) {
    World w;
    ASSERT_TRUE(w.Import("first.rec", first));
    w.recorder.question.answers = {c.answer};
    ASSERT_TRUE(w.Import("second.rec", second));
    EXPECT_EQ(w.Prot(), c.rows) << c.answer;
    ASSERT_EQ(w.recorder.question.asked.size(), 1u) << c.answer;
    const auto& asked = w.recorder.question.asked[0];
    EXPECT_EQ(asked.title, "Внимание");
    EXPECT_FALSE(asked.showToAll);
    EXPECT_EQ(asked.text,
              "Такая запись уже существует !!!\n\nПротоколы  1\n\n"
              "   Запись = 5\n   Оператор = Иванов\n   Прибор = НР58\n   Примечание = \n"
              "\n\n\nЧтобы заменить существующую запись на новую нажмите - ДА."
              "\nЧтобы создать новую запись нажмите - НЕТ."
              "\nДля отказа от записи данных нажмите - ОТМЕНА.");
    // The answer ends with the import.
    EXPECT_FALSE(w.state.ReplaceDuplicate || w.state.ImportCancelled);
  }
}

TEST(LinkSave, BatchOfThreeAnsweredForAll) {
  struct Case {
    int answer;
    std::size_t rows;
    const char* data;       // DATA of the first three rows afterwards
    std::size_t notHandled;  // paths left in the list
  } cases[] = {
      {records::daYesToAll, 3, "new", 0},
      {records::daNoToAll, 6, "old", 0},
      {records::daCancel, 3, "old", 2},
  };
  for (const auto& c : cases) {
    World w;
    std::vector<std::string> batch;
    for (int r = 1; r <= 3; ++r) {
      ASSERT_TRUE(w.Import("old" + std::to_string(r), RecordFile(259, Fields(r), "old")));
      batch.push_back(w.File("new" + std::to_string(r), RecordFile(259, Fields(r), "new")));
    }
    w.recorder.question.answers = {c.answer};
    // A viewer window saves a note while the batch waits after its first file: the
    // batch's answer does not decide it, and it does not change the batch's answer.
    TRecordHeader header;
    header.RecordType = 259;
    SetRecordNumber(header, 1);
    w.recorder.whileBatchWaits = [&](int done) {
      if (done == 1) w.Answer(vaRewriteFields, header, Line("OPERNOTE", "во время"), "edit");
    };
    w.link->ImportFileList(batch);
    EXPECT_EQ(w.t.Scalar("SELECT OPERNOTE FROM PROT WHERE NUMBER = 1"), "во время") << c.answer;
    EXPECT_EQ(batch.size(), c.notHandled) << c.answer;
    ASSERT_EQ(w.recorder.question.asked.size(), 1u) << c.answer;
    EXPECT_TRUE(w.recorder.question.asked[0].showToAll);
    const Rows rows = w.Prot();
    ASSERT_EQ(rows.size(), c.rows) << c.answer;
    for (int r = 0; r < 3; ++r) EXPECT_EQ(rows[r][1].substr(rows[r][1].size() - 3), c.data);
    EXPECT_EQ(w.recorder.commits, 2);  // the note's and the batch's
    EXPECT_FALSE(w.state.DuplicateAnswerForAll || w.state.ImportCancelled ||
                 w.state.ReplaceDuplicate || w.state.ImportFilesLeft != 0);

    // A viewer window's save after the batch is asked about again; its own Cancel does
    // not outlive it.
    w.Answer(vaSaveUnderNumber, header, "viewer data", "viewer edit");
    EXPECT_EQ(w.recorder.question.asked.size(), 2u);
    EXPECT_FALSE(w.state.ImportCancelled);
  }
}

TEST(LinkSave, SaveListRuns) {
  auto path = [](World& w, int n) {
    return w.File("r" + std::to_string(n), RecordFile(259, Fields(n), "list"));
  };
  {  // A missing file in the middle; the list is rewritten after each file.
    World w;
    const std::vector<std::string> list = {path(w, 1), w.folder.File("missing"), path(w, 3)};
    CfgWriteLines(w.folder.File("SaveList.lst"), list);
    std::vector<std::vector<std::string>> seen;
    w.viewer.duringImport = [&](const std::string&) { seen.push_back(w.SaveList()); };
    w.link->ImportSaveList();
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{list, {list[2]}}));
    EXPECT_EQ(w.Prot().size(), 2u);
    EXPECT_TRUE(w.SaveList().empty());
    EXPECT_EQ(ReadFileText(w.folder.File("SaveList.lst")), "");
  }
  {  // Cancel pressed while the first file is imported.
    World w;
    const std::vector<std::string> list = {path(w, 1), path(w, 2), path(w, 3)};
    CfgWriteLines(w.folder.File("SaveList.lst"), list);
    w.recorder.cancelAfter = 1;
    w.link->ImportSaveList();
    EXPECT_EQ(w.Prot().size(), 1u);
    EXPECT_EQ(w.SaveList(), (std::vector<std::string>{list[1], list[2]}));
  }
  {  // Cancel at a duplicate question.
    World w;
    ASSERT_TRUE(w.Import("stored", RecordFile(259, Fields(1), "stored")));
    const std::vector<std::string> list = {path(w, 1), path(w, 2), path(w, 3)};
    CfgWriteLines(w.folder.File("SaveList.lst"), list);
    w.recorder.question.answers = {records::daCancel};
    w.link->ImportSaveList();
    EXPECT_EQ(w.Prot().size(), 1u);
    EXPECT_EQ(w.SaveList(), (std::vector<std::string>{list[1], list[2]}));
  }
  {  // Lists written during the run: kept after the paths not handled, not imported.
    World w;
    const std::vector<std::string> list = {path(w, 1), path(w, 2)};
    const std::string other = path(w, 8), third = path(w, 9);
    CfgWriteLines(w.folder.File("SaveList.lst"), list);
    int imports = 0;
    w.viewer.duringImport = [&](const std::string&) {
      if (++imports == 1) {
        CfgWriteLines(w.folder.File("SaveList.lst"), {other});  // a new list
      } else {
        auto now = w.SaveList();  // a line added to the current one
        now.push_back(third);
        CfgWriteLines(w.folder.File("SaveList.lst"), now);
      }
    };
    w.link->ImportSaveList();
    EXPECT_EQ(imports, 2);
    EXPECT_EQ(w.SaveList(), (std::vector<std::string>{other, third}));
  }
}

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
  low.RecordType = 259;
  low.Number = 4464;
  TRecordHeader mixed = full;
  mixed.Number = 1;
  for (const TRecordHeader& h : {low, mixed}) {
    w.recorder.question.answers = {records::daYes};
    w.Answer(vaSaveUnderNumber, h, "wrong", "wrong");
    w.Answer(vaRewriteFields, h, Line("OPERNOTE", "wrong"), "wrong");
  }
  EXPECT_EQ(w.recorder.question.asked.size(), 1u);
  EXPECT_EQ(w.t.Rows("SELECT NUMBER, DATA, EDIT, OPERNOTE FROM PROT ORDER BY NUMBER"),
            (Rows{{"4464", "d4464", "e4464", "<null>"}, {"70000", "new data", "note edit", "к 70000"}}));
  EXPECT_TRUE(w.recorder.Traced("Номер записи неоднозначен, запись не сохранена - 4464"));
  EXPECT_EQ(w.recorder.status[0].back(), kSaveFailed);

  // In a table without such numbers the low 16 bits name the record.
  w.t.Exec("INSERT INTO REPS (NUMBER, DATA, EDIT) VALUES (7, 'd7', 'e7')");
  low.RecordType = 20997;
  low.Number = 7;
  w.recorder.question.answers = {records::daYes};
  w.Answer(vaSaveUnderNumber, low, "r7", "s7");
  EXPECT_EQ(w.t.Rows("SELECT DATA, EDIT FROM REPS"), (Rows{{"r7", "s7"}}));
}

TEST(LinkSave, EditedCopyAndNote) {
  const std::string note20 = "Примечание в 20 букв";
  ASSERT_EQ(platform::Utf8Length(note20), 20u);
  struct Case {
    const char* what;
    std::uint16_t type;
    int gridKind;
    std::string note;
    std::string stored;   // OPERNOTE afterwards
    bool told;            // the operator is told the note was not saved
  } cases[] = {
      {"note of the field's length", 259, 0, note20, note20, false},
      {"longer note is cut", 259, 0, note20 + "12345", note20, false},
      {"grid shows another kind", 259, 1, "своя", "своя", false},
      {"kind without a note field", 20997, 0, "abc", "<null>", true},
  };
  for (const auto& c : cases) {
    World w;
    w.state.CurrentType = c.gridKind;
    w.state.GlobalViewOpen = true;
    w.t.Exec("INSERT INTO PROT (NUMBER, OPERNOTE, EDIT) VALUES (3, 'old', 'old edit')");
    w.t.Exec("INSERT INTO REPS (NUMBER, EDIT) VALUES (3, 'old edit')");
    TRecordHeader h;
    h.RecordType = c.type;
    SetRecordNumber(h, 3);
    w.Answer(vaRewriteFields, h, Line("OPERNOTE", c.note) + std::string(1, '\0'), "new edit");
    const std::string table = c.type == 259 ? "PROT" : "REPS";
    EXPECT_EQ(w.t.Rows("SELECT EDIT, OPERNOTE FROM " + table),
              (Rows{{"new edit", c.type == 259 ? c.stored : "<null>"}}))
        << c.what;
    EXPECT_EQ(!w.messages.texts.empty(), c.told) << c.what;
    EXPECT_EQ(w.recorder.globalNotes,
              c.told ? std::vector<std::string>{} : std::vector<std::string>{"PROT/3/" + c.stored})
        << c.what;
    EXPECT_EQ(w.recorder.commits, 1) << c.what;
  }
}

TEST(LinkSave, FailedDuplicateProbeStoresNothing) {
  World w;
  ASSERT_TRUE(w.Import("a.rec", RecordFile(259, Fields(5), "one")));
  // "abc" cannot be compared with the integer column: the probe fails.
  std::vector<std::string> fields = Fields(5);
  fields[0] = Line("RECORD", "abc");
  w.recorder.status[0].clear();
  ASSERT_TRUE(w.Import("b.rec", RecordFile(259, fields, "two")));
  EXPECT_EQ(w.Prot().size(), 1u);
  EXPECT_TRUE(w.recorder.question.asked.empty());
  // Reported, and no insert was tried.
  EXPECT_EQ(w.recorder.status[0], (std::vector<std::string>{
                                      "Открытие файла - " + w.folder.File("b.rec") + " (118 байт)",
                                      "Ошибка в вводимых параметрах !!!", kSaveFailed}));
}

TEST(LinkSave, StoredRecordsGoBackWithTheirHeader) {
  World w;
  std::string data(24, 'x');
  data[16] = 1, data[17] = 2, data[18] = 3, data[19] = 4;
  QSqlQuery insert(w.t.db.Db());
  ASSERT_TRUE(insert.prepare("INSERT INTO PROT (NUMBER, TYPEDEVICE, DATA, EDIT) VALUES (?, ?, ?, ?)"));
  for (const auto& [number, edit] : {std::pair{70000, "edited"}, std::pair{2, ""}}) {
    insert.addBindValue(number);
    insert.addBindValue(QString::fromStdString("  " + DeviceTypeName(6) + " \t"));
    insert.addBindValue(QByteArray(data.data(), static_cast<qsizetype>(data.size())));
    insert.addBindValue(QByteArray(edit));
    ASSERT_TRUE(insert.exec());
  }
  w.state.TemplateList = {{"ORIGIN", "Исходная"}, {"STANDART", "Стандартная"}};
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
    w.state.DuplicateAnswerForAll = w.state.ImportCancelled = true;
    w.link->SendStoredRecord(row(c.number), c.useTemplate, c.code);
    ASSERT_EQ(w.viewer.commands.size(), 1u);
    const std::string expected = platform::ByteWriter()
                                     .U8(c.code).Zeros(3).U32(static_cast<std::uint32_t>(32 + data.size() + c.edit.size()))
                                     .U16(259).U16(static_cast<std::uint16_t>(c.number & 0xFFFF))
                                     .U32(0x01020304).U32(6)
                                     .U32(static_cast<std::uint32_t>(data.size())).U32(static_cast<std::uint32_t>(c.edit.size()))
                                     .Bytes(c.key).U32(static_cast<std::uint32_t>(c.number))
                                     .Bytes(data).Bytes(c.edit)
                                     .Take();
    EXPECT_EQ(w.viewer.commands[0], expected) << c.number;
    EXPECT_FALSE(w.state.DuplicateAnswerForAll || w.state.ImportCancelled);
  }
  w.viewer.commands.clear();
  w.link->SendStoredRecord(QSqlRecord(), true, vcView);  // no row
  EXPECT_TRUE(w.viewer.commands.empty());
}

}  // namespace
