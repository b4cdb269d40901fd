#include "forms/MainDatabase.h"

#include <stdexcept>

#include "config/Language.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "records/Catalog.h"
#include "records/Database.h"
#include "records/RecordSql.h"

namespace forms {

MainDatabase::MainDatabase(std::string location)
    : location_(std::move(location)), connection_(std::make_unique<records::DatabaseConnection>()) {
  records::DatabaseSettings settings;
  if (const platform::ReadStatus read =
          records::ReadDatabaseSettings(records::DatabaseSettingsFile(), settings);
      !read)
    settingsProblem_ = read.text;
  if (location_.empty())
    location_ = records::DatabaseLocation(settings, platform::ProgramFolder());
  user_ = settings.User;
  password_ = settings.Password;
}

MainDatabase::~MainDatabase() {
  sql_.reset();
  catalog_.reset();
  if (connection_) connection_->Close();
}

DatabaseOpenError::DatabaseOpenError(std::string location, std::string engineText,
                                     std::string settingsFile)
    : std::runtime_error(engineText),
      Location(std::move(location)),
      EngineText(std::move(engineText)),
      SettingsFile(std::move(settingsFile)),
      Message(DatabaseOpenMessage(*this)) {}

std::string DatabaseOpenMessage(const DatabaseOpenError& error) {
  if (!error.SettingsFile.empty())
    return GetLanguageText("MessageCannotReadFile", "Не удалось прочитать файл") + " " +
           error.SettingsFile + "\n\n" + error.EngineText + "\n\n" +
           GetLanguageText("TextDatabaseNotOpen", "База данных не открыта");
  // The path is right when another program's engine holds the file.
  std::string message = GetLanguageText("MessageNoDatabase", "Не удалось открыть базу данных") +
                        ":\n" + error.Location + "\n\n" +
                        (records::DatabaseFileHeld(error.Location)
                             ? GetLanguageText("MessageDatabaseHeld",
                                               "Базу данных держит другая программа: KorvanLodex "
                                               "другого пользователя или другой установки. "
                                               "Закройте ее и запустите программу снова")
                             : GetLanguageText("MessageCheckDatabaseCfg",
                                               "Проверьте путь к базе данных в файле Database.cfg"));
  if (!error.EngineText.empty()) message += "\n\n" + error.EngineText;
  return message;
}

void MainDatabase::Open() {
  if (!settingsProblem_.empty()) {
    // The file is read once more for its reason in the operator's language: this object
    // is made before the dictionary is read.
    records::DatabaseSettings settings;
    const platform::ReadStatus read =
        records::ReadDatabaseSettings(records::DatabaseSettingsFile(), settings);
    throw DatabaseOpenError(location_, read ? settingsProblem_ : read.text,
                            records::DatabaseSettingsFile());
  }
  // What another user may have put in the place of a database file is not handed to the
  // engine: it would wait on a FIFO, and write through a link into another file.
  if (!records::IsServerDatabasePath(location_)) {
    if (platform::AnotherUsersLink(location_))
      throw DatabaseOpenError(location_, platform::AnotherUsersLinkText());
    if (platform::NoRegularFileAt(location_))
      throw DatabaseOpenError(location_, platform::NotRegularFileText());
  }
  // A database an earlier build left open to others is closed by its owner's start.
  if (!records::IsServerDatabasePath(location_)) platform::GiveDataFileMode(location_);
  std::string error;
  if (!connection_->Open(location_, user_, password_, &error))
    throw DatabaseOpenError(location_, error);
}

void MainDatabase::Close() {
  if (connection_->IsOpen()) connection_->Close();
}

bool MainDatabase::IsOpen() const { return connection_->IsOpen(); }

void MainDatabase::CommitRetaining() {
  if (!connection_->IsOpen()) return;
  // Statements outside a transaction commit by themselves; one that a part of the
  // program began is committed here and begun again.
  if (!connection_->InTransaction()) return;
  connection_->Commit();
  connection_->Begin();
}

bool MainDatabase::CheckFile(const std::string& path, std::string* error) const {
  return records::CheckDatabaseFile(path, user_, password_, error);
}

TableCatalog& MainDatabase::Catalog() {
  if (!catalog_) catalog_ = std::make_unique<records::FirebirdCatalog>(*connection_, trace_);
  return *catalog_;
}

records::RecordTableSql& MainDatabase::Sql(const TTypeList* kinds) {
  if (!sql_)
    sql_ = std::make_unique<records::RecordTableSql>(*connection_, kinds,
                                                     records::RecordSqlHooks{{}, {}, waiting_});
  sql_->SetKinds(kinds);
  return *sql_;
}

}  // namespace forms
