#pragma once
// The embedded database engine keeps its lock files in one folder, by default one for the
// whole machine: made by one account, it shuts every other account out. Every program
// that opens the database gives the engine a folder of the user's own instead.
#include <string>

namespace records {

// Unless FIREBIRD_LOCK is set already, sets it to "KorvanLodex/firebird" under the user's
// runtime folder ($XDG_RUNTIME_DIR), or under the user's cache folder ($XDG_CACHE_HOME,
// else ~/.cache) when there is none, and creates that folder for the user alone. Called
// first in main, before the engine is loaded. The folder in force; empty when none could
// be made (the engine then keeps its default).
std::string UseOwnEngineLockFolder();

}  // namespace records
