// The update package parser with the input as the package file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "device/com/UpdatePackage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // an empty memory stream cannot be opened
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!file) return 0;
  device::CONFIG_INFO config;
  device::ParseUpdatePackageFile(file, config);
  std::fclose(file);
  return 0;
}
