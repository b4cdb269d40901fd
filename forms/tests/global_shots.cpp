// Pictures of the global search window with rows of two record kinds, in Russian and
// English:  global_shots <Languages.txt> <output folder>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMenuBar>
#include <QSqlQuery>
#include <QVariant>

#include "config/CfgFile.h"
#include "config/Language.h"
#include "forms/FormViborGlobal.h"
#include "forms/tests/FakeNastrOwner.h"
#include "gui/Translate.h"
#include "platform/ProgramFolder.h"
#include "records/Database.h"
#include "records/SchemaUpgrade.h"

using namespace forms;

namespace {

// Two kinds sharing "OBJECT", with titles in one language.
void WriteTables(const std::string& file, bool english) {
  struct F {
    const char* name;
    const char* rus;
    const char* eng;
    int type;
  };
  // Both kinds share NUMBER, OBJECT and DATA and differ only in the third field; 2 | (40 << 4) is
  // written as TypeField 642.
  const F a[] = {{"NUMBER", "Номер", "Number", 1}, {"OBJECT", "Объект", "Object", 2 | (40 << 4)},
                 {"THICK", "Толщина", "Thickness", 1}, {"DATA", "Данные", "Data", 11}};
  const F b[] = {{"NUMBER", "Номер", "Number", 1}, {"OBJECT", "Объект", "Object", 2 | (40 << 4)},
                 {"DEFECT", "Дефект", "Defect", 2 | (20 << 4)}, {"DATA", "Данные", "Data", 11}};
  // The [Tables] section declares the two kinds, and each empty string ends a section.
  CfgLines lines = {"[Tables]", "\"TablesCount\"=\"2\"", ""};
  // kind appends the "[Tables\Table<n>]" section and its four field sections; KodType is 300 + n,
  // so 301 and 302.
  auto kind = [&](int n, const char* table, const char* title, const F* fields) {
    const std::string path = "[Tables\\Table" + std::to_string(n);
    for (std::string line : {path + "]", std::string("\"TableName\"=\"") + table + "\"",
                             std::string("\"TableTitle\"=\"") + title + "\"",
                             "\"KodType\"=\"" + std::to_string(300 + n) + "\"",
                             std::string("\"FieldsCount\"=\"4\""), std::string()})
      lines.push_back(line);
    // FieldsCount is fixed at 4, so fields must hold at least four entries; Index runs 0 to 3
    // while the section names run Field1 to Field4.
    for (int f = 0; f < 4; ++f)
      for (std::string line :
           {path + "\\Field" + std::to_string(f + 1) + "]",
            std::string("\"FieldName\"=\"") + fields[f].name + "\"",
            std::string("\"Title\"=\"") + (english ? fields[f].eng : fields[f].rus) + "\"",
            "\"TypeField\"=\"" + std::to_string(fields[f].type) + "\"", std::string("\"Visible\"=\"1\""),
            std::string("\"Checked\"=\"1\""), std::string("\"Width\"=\"90\""),
            "\"Index\"=\"" + std::to_string(f) + "\"", std::string()})
        lines.push_back(line);
  };
  // Only the titles depend on the language, while the table names stay the same in both passes.
  kind(1, "THICKNESS", english ? "Thickness records" : "Записи толщиномера", a);
  kind(2, "FLAWS", english ? "Flaw records" : "Записи дефектоскопа", b);
  CfgWriteLines(file, lines);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> folder = formstest::StartPictureProgram(argc, argv);
  if (!folder) return 2;
  const QString out = *folder;
  // F holds one field of a kind: its column name, its title in each language and the TypeField
  // value, which is written as a plain number.
  platform::SetProgramFolderOverride(out.toStdString());
  const std::string tables = platform::ProgramFile("Tables.cfg");
  const std::string db = platform::ProgramFile("Ruvelo.gdb");
  // Removing the database and GlobalTable.cfg left by an earlier run makes every run start from
  // files it writes itself.
  QFile::remove(QString::fromStdString(db));
  QFile::remove(QString::fromStdString(platform::ProgramFile("GlobalTable.cfg")));
  // The schema is built from the Russian file, since the table and field names are the same in
  // both languages.
  WriteTables(tables, false);
  records::CreateDatabaseFile(db, "SYSDBA", "tulipgate");
  // The schema upgrade makes THICKNESS and FLAWS from Tables.cfg, and if it fails the program
  // exits with 1.
  if (!records::UpgradeDatabaseSchema(tables, db, "SYSDBA", "tulipgate")) return 1;
  {
    // The block ends this connection before any window opens the database.
    records::DatabaseConnection c;
    c.Open(db, "SYSDBA", "tulipgate");
    QSqlQuery q(c.Db());
    // Each kind gets four rows; for n = 2 they are THICKNESS (2, "Pipe 2", 12) and FLAWS (2, "Rail
    // 2", "D2").
    for (int n = 1; n <= 4; ++n) {
      // The statement is prepared again on each insert because the query alternates between two
      // statements, and exec results are not checked.
      q.prepare("INSERT INTO THICKNESS (NUMBER, OBJECT, THICK) VALUES (?, ?, ?)");
      q.addBindValue(n);
      q.addBindValue(QString("Pipe %1").arg(n));
      q.addBindValue(10 + n);
      q.exec();
      q.prepare("INSERT INTO FLAWS (NUMBER, OBJECT, DEFECT) VALUES (?, ?, ?)");
      q.addBindValue(n);
      q.addBindValue(QString("Rail %1").arg(n));
      q.addBindValue(QString("D%1").arg(n));
      q.exec();
    }
  }
  for (int language : {1, 2}) {
    SetCurrentLanguage(language);
    // Tables.cfg is rewritten with this language's titles before the window is built.
    WriteTables(tables, language == 2);
    TFormViborGlobal window(db, nullptr, nullptr, {});
    window.setWindowTitle(QString::fromStdString(GetLanguageText("FormViborGlobal", "Поиск по всем записям")));
    gui::TranslateForm(&window);
    gui::TranslateMenu(window.MainMenu_ViborGlobal);
    window.FormShow();
    // Ticking every kind's check box makes the search run over both kinds.
    for (QCheckBox* box : window.TypeCheckBoxes) box->setChecked(true);
    window.NUpdateClick();
    // A fixed size and position make the two pictures match.
    window.resize(900, 420);
    window.move(0, 0);
    window.show();
    // Pending events are handled so that the window is laid out and painted before it is grabbed.
    QApplication::processEvents();
    window.grab().save(out + (language == 1 ? "/global_rus.png" : "/global_eng.png"));
    window.FormClose();
  }
  return 0;
}
