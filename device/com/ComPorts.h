#pragma once
// Serial port discovery and the local file helpers of the device link.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace device {

// The ports to probe for an instrument: the paths of KL_SERIAL_PORTS (colon-separated),
// then "/dev/" + name for every entry of the tty class folder that has a USB device among
// its ancestors, sorted. The list is replaced.
void ListComPorts(std::vector<std::string>& list, const std::string& ttyClassFolder = "/sys/class/tty");

// The length of a local file; -1 when it cannot be opened.
std::int64_t GetLocalFileSize(const std::string& path);

// The names of the files (not folders) whose names match the mask's last part ("*.cfg",
// with wildcards) in the mask's folder, in the order of the search; nothing when none
// matches, not even a folder.
std::optional<std::vector<std::string>> ListMatchingFiles(const std::string& mask);

// A modal message with an OK button, through the program's message door; the caption,
// when given, is the title of its box.
void ShowMessageText(const std::string& text, const char* caption = nullptr);

}  // namespace device
