#pragma once
// "Forms.cfg": the reduced copy of the tables configuration that the record viewer
// library reads. The main program and the installer write it with this one function.
#include <sys/types.h>

#include <optional>
#include <string>

// Rebuilds the forms file from the tables file (every table section that the tables file
// counts, whether or not the database holds the table). A missing tables file gives a
// forms file with "CountTables" 0. False, with *error set and the forms file untouched,
// when the counts of the tables file would make an absurdly large file, or when the file
// cannot be written. Without a mode the forms file is one of its installation's (as
// CfgWriteLines writes it); a tool that builds a release gives the mode of a new file.
bool WriteFormsConfig(const std::string& formsFileName, const std::string& tablesFileName,
                      std::string* error = nullptr, std::optional<mode_t> mode = std::nullopt);

// The main program's form: the tables file is "Tables.cfg" of the program folder.
bool WriteFormsConfig(const std::string& formsFileName, std::string* error = nullptr);
