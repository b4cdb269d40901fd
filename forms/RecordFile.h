#pragma once
// The "Сохранить в файл" command: the bytes of the record shown in the grid, read into
// the import session's record buffer, written to a file the operator names.
#include <QtGlobal>

#include "forms/GridModel.h"
#include "import/ImportSession.h"

namespace forms {

// Reads the record of the kind shown that the grid showed (seen); tells the operator when it
// was deleted since or its number is another record's now, when there is nothing to save
// or no memory; asks for the file (a name without "." gets the chosen filter's extension)
// and writes it. Throws when the file cannot be written.
void SaveRecordToFile(GridModel& grid, const records::RecordSeen& seen,
                      imports::ImportSessionState& session);

}  // namespace forms
