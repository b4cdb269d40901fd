#pragma once
// The NR240 record package built over the bulk link: the instrument keeps a record as a
// description file (".xml", UTF-8, one element a line) and, for a protocol, a picture
// (".bmp") of the same name. The builder reads both, checks the description and lays out
// a complete viewer command whose block 1 is the record image in the layout of the other
// instruments' device records.
#include <memory>
#include <string>

#include "import/NR240Packages.h"

namespace imports {

// Splits the device path (for example "NR:/PROTOCOLS/10312_045.xml") into its folder and
// 9-character name and builds the package at once; none when the path has no separator or
// the name is not 9 characters long. A creator whose record could not be read or checked
// holds no package: its SetCommand gives null.
std::unique_ptr<NR240CommandCreator> CreateBulkNR240CommandCreator(std::string path);

}  // namespace imports
