#pragma once
// The "Сохранить в файл" command: the bytes of the record shown in the grid, read into
// the import session's record buffer, written to a file the operator names.
#include <QtGlobal>

#include "forms/GridModel.h"
#include "import/ImportSession.h"

namespace forms {

// Reads the record with the number of the kind shown; tells the operator when there is
// nothing to save or no memory; asks for the file (a name without "." gets the chosen
// filter's extension) and writes it. Throws when the file cannot be written.
void SaveRecordToFile(GridModel& grid, qint64 number, imports::ImportSessionState& session);

}  // namespace forms
