/*
 * Keeps one installed builder factory, the bulk-link one from the start. CreateNR240CommandCreator
 * calls it, or gives null when none is installed, and SetNR240CreatorFactory swaps it, returning
 * the old one.
 */
#include "import/NR240Packages.h"

#include "import/NR240CommandCreator.h"

namespace imports {
namespace {
NR240CreatorFactory g_factory = CreateBulkNR240CommandCreator;
}

NR240CreatorFactory SetNR240CreatorFactory(NR240CreatorFactory factory) {
  NR240CreatorFactory old = std::move(g_factory);
  g_factory = std::move(factory);
  return old;
}

std::unique_ptr<NR240CommandCreator> CreateNR240CommandCreator(std::string path) {
  if (!g_factory) return nullptr;
  return g_factory(std::move(path));
}

}  // namespace imports
