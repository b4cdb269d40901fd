#pragma once
// Update packages ("*.out") of the COM-link instruments, read on the PC only to find
// "config_info.dat" in the section "/tmp/prog". Section and file names hold at most 255
// bytes; a package with a longer one is refused.
#include <cstdio>
#include <string>

#include "device/com/ComTypes.h"

namespace device {

constexpr std::size_t kPackageNameMax = 255;
constexpr std::size_t kConfigInfoSize = 28;

// The package at the path: true when it is one; CONFIG_INFO is filled when its "/tmp/prog"
// section holds "config_info.dat" and keeps what it held otherwise.
bool ParseUpdatePackage(const std::string& path, CONFIG_INFO& config);
// The same on an open file positioned at its start.
bool ParseUpdatePackageFile(std::FILE* file, CONFIG_INFO& config);

}  // namespace device
