#include "import/NR240Packages.h"

namespace imports {
namespace {
NR240CreatorFactory g_factory;
}

NR240CreatorFactory SetNR240CreatorFactory(NR240CreatorFactory factory) {
  NR240CreatorFactory old = std::move(g_factory);
  g_factory = std::move(factory);
  return old;
}

std::unique_ptr<NR240CommandCreator> CreateNR240CommandCreator(const std::string& path,
                                                               const void* data,
                                                               std::size_t size) {
  if (!g_factory) return nullptr;
  return g_factory(path, data, size);
}

}  // namespace imports
