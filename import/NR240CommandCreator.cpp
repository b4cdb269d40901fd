#include "import/NR240CommandCreator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "device/bulk/BulkLink.h"
#include "import/XMLReader.h"
#include "platform/Prompt.h"
#include "viewer/protocol/ViewerProtocol.h"

namespace imports {
namespace {

constexpr int kNoKind = -1;
constexpr int kProtocolKind = 771;  // a protocol with its picture
constexpr int kReportKind = 4;
constexpr std::uint32_t kDeviceType = 8;
constexpr std::uint32_t kPrefixSize = 20;
constexpr std::uint32_t kRecordHeaderLength = 60;
constexpr std::uint32_t kNumberBlockSize = 8;
// Command prefix, record header, block-1 prefix and record header, number block.
constexpr std::uint32_t kBlockOffset = 8 + 32;
constexpr std::uint32_t kNumberBlockOffset = kBlockOffset + kPrefixSize + kRecordHeaderLength;
constexpr std::uint32_t kTextOffset = kNumberBlockOffset + kNumberBlockSize;
constexpr std::uint32_t kTailSize = 80;
// What the package adds to the description and the picture; the whole package length
// must fit the command's int32.
constexpr std::uint32_t kPackageOverhead = kTextOffset + kTailSize;
constexpr std::uint64_t kLargestPackage = std::numeric_limits<std::int32_t>::max();

constexpr char kVersionMessage[] = "Некоректная версия прибора!";

// A decimal number read as the C library's atol reads it, but saturating instead of
// overflowing.
long DecimalValue(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

void PutU32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}
void PutU16(std::string& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<char>(v);
  out[at + 1] = static_cast<char>(v >> 8);
}

// One file on the instrument, read over the bulk link. Its size is asked when it is made
// (0 when the query fails).
class UsbFileReader {
 public:
  explicit UsbFileReader(std::string path) : path_(std::move(path)) {
    if (!path_.empty() && device::bulk_get_file_size(path_.c_str(), &size_) != device::BULK_OK)
      size_ = 0;
  }
  std::uint32_t Size() const { return size_; }
  // Fills the buffer of capacity bytes; a reply announcing more than that fails with
  // nothing stored.
  bool Read(void* buffer, std::uint32_t capacity) const {
    return buffer && device::bulk_read_file(path_.c_str(), buffer, capacity) == device::BULK_OK;
  }

 private:
  std::string path_;
  std::uint32_t size_ = 0;
};

// A file's bytes, or nothing when the size exceeds `largest`, memory runs out or the read
// fails. The read goes to the instrument even for a size of 0.
bool ReadWholeFile(const UsbFileReader& reader, std::uint64_t largest, std::string& out) {
  if (reader.Size() > largest) return false;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[reader.Size() ? reader.Size() : 1]);
  if (!buffer || !reader.Read(buffer.get(), reader.Size())) return false;
  try {
    out.assign(buffer.get(), reader.Size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

class BulkNR240CommandCreator final : public NR240CommandCreator {
 public:
  BulkNR240CommandCreator(std::string folder, std::string name)
      : folder_(std::move(folder)), name_(std::move(name)) {
    if (name_[2] == '3') kind_ = kProtocolKind;
    if (name_[2] == '4') kind_ = kReportKind;
    ReadDescriptionFile();
    if (kind_ == kProtocolKind) ReadPictureFile();
    if (ParseDescription()) AssemblePackage();
  }

  const void* SetCommand(int code) override {
    if (code < 0 || code > 9 || kind_ == kNoKind || package_.empty()) return nullptr;
    package_[0] = static_cast<char>(code);
    return package_.data();
  }
  int GetSize() const override { return static_cast<int>(package_.size()); }

 private:
  void ReadDescriptionFile() {
    const UsbFileReader reader(folder_ + name_ + ".xml");
    if (reader.Size() == 0) {
      kind_ = kNoKind;
      return;
    }
    hasDescription_ = ReadWholeFile(reader, kLargestPackage - kPackageOverhead, description_);
  }

  // A picture that cannot be had leaves the package without one.
  void ReadPictureFile() {
    const UsbFileReader reader(folder_ + name_ + ".bmp");
    if (!ReadWholeFile(reader, kLargestPackage - kPackageOverhead - description_.size(), picture_))
      picture_.clear();
  }

  bool ParseDescription() {
    const std::size_t underscore = name_.rfind('_');
    fileNumber_ = underscore == std::string::npos
                      ? 0
                      : static_cast<std::uint32_t>(DecimalValue(name_.substr(underscore + 1)));
    std::unique_ptr<XMLReader> reader;
    if (hasDescription_)
      reader = CreateXMLReader(description_.data(), description_.data() + description_.size(), 1);
    auto value = [&](const char* element) {
      return reader ? reader->GetValue(element) : std::string();
    };
    if (value("soft_ver").empty()) {
      platform::ShowMessage(kVersionMessage);
      return false;
    }
    header_.RecordType = static_cast<std::uint16_t>(kind_);
    header_.Number = static_cast<std::uint16_t>(fileNumber_);
    header_.DeviceVersion = 0;
    header_.DeviceType = kDeviceType;
    header_.Block1Length = static_cast<std::int32_t>(BlockLength());
    header_.Block2Length = 0;
    SetViewKey(header_, "ORIGIN");
    header_.FullNumber = 0;
    // The instrument number belongs to this record alone: without "app_no" it is 0.
    const std::string appNo = value("app_no");
    appNo_ = appNo.empty() ? 0 : DecimalValue(appNo);
    return true;
  }

  std::uint32_t PictureSize() const {
    return kind_ == kProtocolKind ? static_cast<std::uint32_t>(picture_.size()) : 0;
  }
  std::uint32_t TextSize() const {
    return static_cast<std::uint32_t>(description_.size()) + PictureSize();
  }
  std::uint32_t BlockLength() const { return TextSize() + kPrefixSize + kRecordHeaderLength + kNumberBlockSize; }

  void AssemblePackage() {
    try {
      package_.assign(TextSize() + kPackageOverhead, '\0');
    } catch (const std::bad_alloc&) {
      package_.clear();
      return;
    }
    PutU32(package_, 4, static_cast<std::uint32_t>(package_.size()));
    const std::string header = PackRecordHeader(header_);
    package_.replace(8, header.size(), header);
    WriteRecordPrefix();
    PutU32(package_, kNumberBlockOffset, fileNumber_);
    PutU32(package_, kNumberBlockOffset + 4,
           static_cast<std::uint32_t>(description_.size()) + kNumberBlockSize);
    package_.replace(kTextOffset, description_.size(), description_);
    if (kind_ == kProtocolKind)
      package_.replace(kTextOffset + description_.size(), picture_.size(), picture_);
  }

  // Block 1's first 24 bytes: the prefix and the start of the record header.
  void WriteRecordPrefix() {
    const std::size_t at = kBlockOffset;
    PutU32(package_, at, kRecordHeaderLength);
    PutU32(package_, at + 4, TextSize() + kNumberBlockSize);
    const auto appNo = static_cast<std::uint16_t>(appNo_);
    package_[at + 12] = static_cast<char>(appNo >> 8);
    package_[at + 13] = static_cast<char>(appNo);
    package_[at + 15] = static_cast<char>(kDeviceType);
    for (int i = 0; i < 4; ++i)
      package_[at + 16 + i] = static_cast<char>(header_.DeviceVersion >> (8 * (3 - i)));
    PutU16(package_, at + 20, header_.RecordType);
    PutU16(package_, at + 22, header_.Number);
  }

  std::string folder_;
  std::string name_;
  int kind_ = kNoKind;
  long appNo_ = 0;
  std::uint32_t fileNumber_ = 0;
  bool hasDescription_ = false;
  std::string description_;
  std::string picture_;
  TRecordHeader header_;
  std::string package_;
};

}  // namespace

std::unique_ptr<NR240CommandCreator> CreateBulkNR240CommandCreator(std::string path) {
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos) path.erase(dot);
  std::size_t separator = path.rfind('/');
  if (separator == std::string::npos) separator = path.rfind('\\');
  if (separator == std::string::npos) return nullptr;
  std::string name = path.substr(separator + 1);
  path.erase(separator + 1);
  if (name.size() != 9) return nullptr;
  return std::make_unique<BulkNR240CommandCreator>(std::move(path), std::move(name));
}

}  // namespace imports
