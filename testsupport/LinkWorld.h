#pragma once
// A program folder with "Tables.cfg" of two record kinds (one without a note field), a
// database with their two record tables, and the viewer link's two parts over it talking
// to the viewer double: the world of the tests of the answer savers and of the import.
#include <QSqlQuery>
#include <QSqlRecord>
#include <memory>
#include <string>
#include <vector>

#include "config/CfgFile.h"
#include "config/DeviceTypes.h"
#include "config/Language.h"
#include "records/Catalog.h"
#include "testsupport/LinkTestSupport.h"
#include "testsupport/TestDatabase.h"

namespace link_test {

using Rows = std::vector<std::vector<std::string>>;

struct FieldSpec {
  const char* name;
  const char* title;
  int typeField;  // kind | length << 4
  int visible;
};

inline CfgLines TablesConfig() {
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

struct World {
  ProgramFolderScope folder;
  TestDatabase t;
  records::FirebirdCatalog catalog{t.db};
  records::DuplicateAnswers ownAnswers;
  records::DuplicateAnswers& answers;  // the import session's, or ownAnswers
  Recorder recorder;
  FakeViewer viewer;
  MessageLog messages;
  std::unique_ptr<LinkParts> link;

  // batchAnswers: the duplicate answers of an import session; nullptr: own ones.
  explicit World(records::DuplicateAnswers* batchAnswers = nullptr)
      : answers(batchAnswers ? *batchAnswers : ownAnswers) {
    SetLanguageDictionary({});
    LoadDeviceTypeNames();
    t.Exec("CREATE TABLE PROT (NUMBER INTEGER NOT NULL PRIMARY KEY, RECORD INTEGER, "
           "NAMEOPERA VARCHAR(10), OBJECT VARCHAR(20), TYPEDEVICE VARCHAR(20), "
           "OPERNOTE VARCHAR(20), KODOPERA INTEGER, DATA BLOB, EDIT BLOB)");
    t.Exec("CREATE TABLE REPS (NUMBER INTEGER NOT NULL PRIMARY KEY, RECORD INTEGER, "
           "OPERNOTE VARCHAR(20), DATA BLOB, EDIT BLOB)");
    CfgWriteLines(folder.File("Tables.cfg"), TablesConfig());
    link = std::make_unique<LinkParts>(answers, t.db, catalog, viewer.Entry(), recorder.Hooks());
    LoadTablesConfig(folder.File("Tables.cfg"), link->grid.typesList, catalog);
  }

  records::GridState& grid() { return link->grid; }
  records::InterfaceState& ui() { return link->ui; }

  std::string File(const std::string& name, const std::string& bytes) {
    WriteFileText(folder.File(name), bytes);
    return folder.File(name);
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
inline std::vector<std::string> Fields(int record, const std::string& operatorName = "Иванов") {
  return {Line("RECORD", std::to_string(record)), Line("NAMEOPERA", operatorName),
          Line("OBJECT", "Труба 1"), Line("TYPEDEVICE", "НР58")};
}

inline const char kSaveFailed[] = "Произошел сбой при сохранении документа в базу данных.";

}  // namespace link_test
