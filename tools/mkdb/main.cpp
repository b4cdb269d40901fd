// Builds the database and the viewer and template files of an assembled program folder
// as the installer leaves them:
//   mkdb <program folder> <Tables.cfg> [--medium]
// A missing "Db/Ruvelo.gdb" is created empty; an existing one is upgraded in place, so the
// records it holds stay. The database of a program folder holds records: it is closed to
// others (platform::DataFileMode); the empty one of an install medium (--medium) is
// readable by whoever installs from it, as the umask leaves it. "Forms.cfg" is written from the tables file, and "Templ.cfg" keeps
// its templates and gains the two standard views.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "config/FormsConfig.h"
#include "config/TemplatesConfig.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "records/Database.h"
#include "records/EngineLock.h"
#include "records/InstallTemplates.h"
#include "records/SchemaUpgrade.h"

namespace {

// The settings the release ships are read by everyone who installs from it: a new one gets
// what the umask leaves of 0666, as any file the build makes.
constexpr mode_t kReleaseFileMode = 0666;

int Fail(const std::string& text) {
  std::fprintf(stderr, "mkdb: %s\n", text.c_str());
  return 1;
}

int Run(const std::string& folder, const std::string& sourceTables, bool medium) {
  namespace fs = std::filesystem;
  if (!platform::FileExists(sourceTables)) return Fail("no tables file " + sourceTables);
  const records::DatabaseSettings settings;

  // The upgrade may add view settings to the tables file it reads: it works on a copy,
  // never on the source tree.
  char tmpl[] = "/tmp/mkdb_XXXXXX";
  if (!::mkdtemp(tmpl)) return Fail("cannot create a temporary folder");
  const std::string work = tmpl;
  const std::string tables = platform::JoinPath(work, "Tables.cfg");
  std::string error;
  int result = 0;
  if (!platform::CopyFileAtomic(sourceTables, tables, &error)) {
    result = Fail(error);
  } else {
    std::error_code ec;
    fs::create_directories(platform::JoinPath(folder, "Db"), ec);
    const std::string database = records::DatabaseLocation(settings, folder);
    if (!platform::FileExists(database)) {
      // Built beside its final name and moved there only when complete.
      const std::string fresh = database + ".new";
      fs::remove(fresh, ec);
      if (!records::CreateDatabaseFile(fresh, settings.User, settings.Password, &error))
        result = Fail("cannot create " + fresh + ": " + error);
      else if (!records::UpgradeDatabaseSchema(tables, fresh, settings.User, settings.Password))
        result = Fail("the schema of " + fresh + " cannot be built");
      else if (::rename(fresh.c_str(), database.c_str()) != 0)
        result = Fail("cannot rename " + fresh);
      if (result != 0) fs::remove(fresh, ec);
    } else if (!records::UpgradeDatabaseSchema(tables, database, settings.User,
                                               settings.Password)) {
      result = Fail("the schema of " + database + " cannot be upgraded");
    }
    if (result == 0 && !medium) platform::GiveDataFileMode(database);
    std::string before, after;
    platform::ReadFileBytes(sourceTables, before);
    platform::ReadFileBytes(tables, after);
    if (result == 0 && before != after)
      std::fprintf(stderr, "mkdb: warning: %s lacks view settings of some fields\n",
                   sourceTables.c_str());
  }
  if (result == 0 &&
      !WriteFormsConfig(platform::JoinPath(folder, "Forms.cfg"), tables, &error, kReleaseFileMode))
    result = Fail("cannot write Forms.cfg: " + error);
  if (result == 0) {
    const std::string templ = platform::JoinPath(folder, "Templ.cfg");
    TTemplateList templates;
    const platform::ReadStatus read = LoadTemplatesConfig(templ, templates);
    if (!read)
      std::fprintf(stderr, "mkdb: warning: %s: %s\n", templ.c_str(), read.Describe().c_str());
    records::EnsureStandardTemplates(templates);
    if (!records::SaveTemplatesConfig(templ, templates, nullptr, kReleaseFileMode))
      result = Fail("cannot write Templ.cfg");
  }
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  records::UseOwnEngineLockFolder();
  const bool medium = argc == 4 && std::string(argv[3]) == "--medium";
  if (argc != 3 && !medium) {
    std::fprintf(stderr, "usage: mkdb <program folder> <Tables.cfg> [--medium]\n");
    return 2;
  }
  try {
    return Run(argv[1], argv[2], medium);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
