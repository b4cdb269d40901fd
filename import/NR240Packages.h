#pragma once
// The NR240 record package builder as the device record files use it: a builder made for
// one instrument path hands out a ready viewer command for a command code. The builder that
// reads the record over the bulk link serves unless another factory is installed.
#include <functional>
#include <memory>
#include <string>

namespace imports {

class NR240CommandCreator {
 public:
  virtual ~NR240CommandCreator() = default;
  // The package for the command code (0 to 9): a complete command owned by the builder;
  // null for another code or a record of no known kind.
  virtual const void* SetCommand(int code) = 0;
  // The package's size in bytes.
  virtual int GetSize() const = 0;
};

// Makes a builder for the instrument path; null when none can be made.
using NR240CreatorFactory = std::function<std::unique_ptr<NR240CommandCreator>(std::string path)>;

// Installs the factory (empty: none) and returns the previous one.
NR240CreatorFactory SetNR240CreatorFactory(NR240CreatorFactory factory);

// A builder from the installed factory; null without one.
std::unique_ptr<NR240CommandCreator> CreateNR240CommandCreator(std::string path);

}  // namespace imports
