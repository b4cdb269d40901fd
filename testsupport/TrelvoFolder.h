#pragma once
// A program folder for importing NR58 records through the real viewer library: copies of
// the built Trelvo.so and Morvask.so, the other libraries the viewer library looks for
// (only their presence counts for an NR58 import), its language files, a "Tables.cfg" with
// the thickness-report kind and the "Forms.cfg" written from it. The folder is the
// program folder of this process while the object lives.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/CfgFile.h"
#include "config/FormsConfig.h"
#include "testsupport/TempDir.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "records/link/LinkHooks.h"
#include "testsupport/ProgramFolderFiles.h"

namespace link_test {

// The columns of the thickness-report table, in table order.
inline const char kReportColumns[] =
    "NUMBER, RECORD, DATEFORM, TIMEFORM, TYPEDEVICE, NUMBERDEVICE, VERSDEVICE, NAMEOPERA, "
    "OBJECT, NUMBEROBJ, OPERNOTE, KODOPERA, DATA, EDIT";

inline const char kReportTable[] =
    "CREATE TABLE REPTH (NUMBER INTEGER NOT NULL PRIMARY KEY, RECORD INTEGER, "
    "DATEFORM VARCHAR(10), TIMEFORM VARCHAR(8), TYPEDEVICE VARCHAR(30), "
    "NUMBERDEVICE INTEGER, VERSDEVICE VARCHAR(5), NAMEOPERA VARCHAR(29), OBJECT VARCHAR(19), "
    "NUMBEROBJ VARCHAR(20), OPERNOTE VARCHAR(50), KODOPERA INTEGER, DATA BLOB, EDIT BLOB)";

// The viewer library of a program folder, loaded while the object lives.
class TrelvoModule {
 public:
  explicit TrelvoModule(const std::string& file) {
    module_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) throw std::runtime_error(dlerror());
    init_ = reinterpret_cast<InitFn>(dlsym(module_, "_InitTrelvoInPlace"));
    if (!init_) throw std::runtime_error("Trelvo.so exports no _InitTrelvoInPlace");
    initTaking_ = reinterpret_cast<InitTakingFn>(dlsym(module_, "_InitTrelvoTaking"));
    if (!initTaking_) throw std::runtime_error("Trelvo.so exports no _InitTrelvoTaking");
  }
  ~TrelvoModule() { dlclose(module_); }
  TrelvoModule(const TrelvoModule&) = delete;
  TrelvoModule& operator=(const TrelvoModule&) = delete;

  // The viewer library's entry as the main program calls it (_InitTrelvoInPlace).
  records::ViewerEntry Entry() const {
    return [init = init_](const void* command, int size, ViewerAnswerFunction callback) {
      return init(command, size, callback);
    };
  }

  // Its _InitTrelvoTaking, as the link hands a view's command over.
  records::ViewerTakingEntry TakingEntry() const {
    return [init = initTaking_](void* command, int size, ViewerAnswerFunction callback) {
      return init(command, size, callback);
    };
  }

 private:
  using InitFn = void* (*)(const void*, int, ViewerAnswerFunction);
  using InitTakingFn = void* (*)(void*, int, ViewerAnswerFunction);
  void* module_ = nullptr;
  InitFn init_ = nullptr;
  InitTakingFn initTaking_ = nullptr;
};

class TrelvoFolder {
 public:
  // distFolder: the program folder the build assembled, with a trailing '/'. With
  // shippedTables the folder gets the shipped "Tables.cfg" of every record kind instead.
  // builtPlugins: further plug-ins copied from the build instead of left empty.
  explicit TrelvoFolder(const std::string& distFolder, bool shippedTables = false,
                        const std::vector<std::string>& builtPlugins = {}) {
    namespace fs = std::filesystem;
    const std::string& dist = distFolder;
    fs::copy_file(dist + "Trelvo.so", dir_.File("Trelvo.so"));
    fs::copy_file(dist + "Morvask.so", dir_.File("Morvask.so"));
    for (const char* name : {"Halvine.so", "Pexlor.so", "Quenvo.so", "Pagrix.so"}) {
      if (std::find(builtPlugins.begin(), builtPlugins.end(), name) != builtPlugins.end())
        fs::copy_file(dist + name, dir_.File(name));
      else
        platform::WriteFileAtomic(dir_.File(name), "");
    }
    viewer_test::WriteLanguageFiles(dir_.Path());
    CfgLines tables = {"[Tables]", "\"TablesCount\"=\"1\"", "[Tables\\Table1]",
                       "\"TableName\"=\"REPTH\"", "\"TableTitle\"=\"Отчеты толщинометрии\"",
                       "\"KodType\"=\"20997\"", "\"KodFileName\"=\"R\"", "\"TypeVisible\"=\"1\"",
                       "\"FieldsCount\"=\"14\""};
    const std::pair<const char*, int> fields[] = {
        {"NUMBER", 1},         {"RECORD", 1},         {"DATEFORM", 2 | 10 << 4},
        {"TIMEFORM", 2 | 8 << 4}, {"TYPEDEVICE", 2 | 30 << 4}, {"NUMBERDEVICE", 1},
        {"VERSDEVICE", 2 | 5 << 4}, {"NAMEOPERA", 2 | 29 << 4}, {"OBJECT", 2 | 19 << 4},
        {"NUMBEROBJ", 2 | 20 << 4}, {"OPERNOTE", 2 | 50 << 4}, {"KODOPERA", 1},
        {"DATA", 11},          {"EDIT", 11}};
    int m = 0;
    for (const auto& [name, type] : fields) {
      tables.push_back("[Tables\\Table1\\Field" + std::to_string(++m) + "]");
      tables.push_back("\"FieldName\"=\"" + std::string(name) + "\"");
      tables.push_back("\"Title\"=\"" + std::string(name) + "\"");
      tables.push_back("\"TypeField\"=\"" + std::to_string(type) + "\"");
      tables.push_back("\"Visible\"=\"1\"");
    }
    if (shippedTables)
      fs::copy_file(dist + "Tables.cfg", dir_.File("Tables.cfg"));
    else
      CfgWriteLines(dir_.File("Tables.cfg"), tables);
    std::string error;
    if (!WriteFormsConfig(dir_.File("Forms.cfg"), dir_.File("Tables.cfg"), &error))
      throw std::runtime_error(error);
    platform::SetProgramFolderOverride(dir_.Path());
    module_ = std::make_unique<TrelvoModule>(dir_.File("Trelvo.so"));
  }
  ~TrelvoFolder() {
    module_.reset();
    platform::SetProgramFolderOverride("");
  }
  TrelvoFolder(const TrelvoFolder&) = delete;
  TrelvoFolder& operator=(const TrelvoFolder&) = delete;

  // The viewer library's entry as the main program calls it (_InitTrelvoInPlace).
  records::ViewerEntry Entry() const { return module_->Entry(); }
  records::ViewerTakingEntry TakingEntry() const { return module_->TakingEntry(); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  std::string Path() const { return dir_.Path(); }

 private:
  TempDir dir_;
  std::unique_ptr<TrelvoModule> module_;
};

}  // namespace link_test
