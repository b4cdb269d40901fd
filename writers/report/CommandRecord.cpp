/*
 * Decodes one command buffer. It checks the buffer against a 40-byte head, reads the record header
 * at byte 8, takes block 1 as the record bytes and an optional block 2 as the edit parameters,
 * then either decodes a device-kind-7 video frame itself or loads the device's decoder plug-in
 * over block 1. The plug-in's parameters, picture and serialized tables are collected from it.
 * ParseCommandData must run first. NextImage then hands out the picture through frameCursor_, and
 * the template walk reads tables_ through CurrentTable.
 */
#include "writers/report/CommandRecord.h"

#include <cstring>

#include "decoders/common/DeviceKinds.h"
#include "decoders/common/VideoFrame.h"
#include "runtime/KLLog.h"
#include "runtime/KLResources.h"
#include "viewer/protocol/ViewerProtocol.h"
#include "writers/report/ReportFolder.h"

namespace quenvo {
namespace {

// The command prefix and the TRecordHeader before block 1.
constexpr std::size_t kCommandHead = 40;
constexpr std::size_t kHeaderOffset = 8;
// Where a record type 4355 keeps the type of what it holds: byte 20 of block 1.
constexpr std::size_t kInnerTypeOffset = kCommandHead + 20;

// Linear search of a short literal list; an empty list gives false.
bool Among(std::initializer_list<int> types, int type) {
  for (int t : types)
    if (t == type) return true;
  return false;
}

std::string_view View(const void* data, std::size_t size) {
  return {static_cast<const char*>(data), size};
}

}  // namespace

// The lists are checked in order and do not overlap, for example 1536 gives 2 (tables), 4355 gives
// 1 (picture), 13827 gives 3 (both bits) and any unlisted type gives 0.
int RecordTypeFlags(int recordType) {
  if (Among({4, 517, 1536, 13824, 13828, 20997}, recordType)) return 2;
  if (Among({8, 259, 771, 1027, 1283, 1539, 4355, 5123, 5379}, recordType)) return 1;
  if (Among({13827, 30211}, recordType)) return 3;
  return 0;
}

int CCommandRecord::ParseCommandData(const void* commandData, int commandLen, int yrtMode) {
  if (!commandData || commandLen < 1) {
    kllog::SetErrorText("command data are invalid(nulldata or length <= 0)");
    return 1;
  }
  // This state is cleared after the null check but before the length check, so a too-short command
  // still drops the previous record's picture and blocks.
  picture_.clear();
  frameCursor_ = 0;
  editBlock_.clear();
  recordBytes_.clear();
  const auto length = static_cast<std::size_t>(commandLen);
  // At least one byte must follow the 40-byte head; a command of exactly 40 bytes is refused.
  if (length <= kCommandHead) {
    kllog::SetErrorText("command data are invalid(too low)");
    return 1;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(commandData);
  const TRecordHeader header = UnpackRecordHeader(bytes + kHeaderOffset, 32);
  recordType_ = static_cast<std::int16_t>(header.RecordType);
  // The wrapper type 4355 is replaced by the inner type, read little-endian from bytes 60 and 61,
  // so bytes 0x03 0x14 give 0x1403 = 5123. With fewer than 62 bytes the type stays 4355, and the
  // flags below follow whichever type is kept.
  if (recordType_ == 4355 && length > kInnerTypeOffset + 1)
    recordType_ = static_cast<std::int16_t>(bytes[kInnerTypeOffset] |
                                            bytes[kInnerTypeOffset + 1] << 8);
  deviceType_ = static_cast<int>(header.DeviceType & 0xFF);
  block1Length_ = static_cast<std::uint32_t>(header.Block1Length);
  block2Length_ = static_cast<std::uint32_t>(header.Block2Length);
  recordFlags_ = RecordTypeFlags(recordType_);
  // Any yrtMode outside 0..2 falls back to 0.
  yrtMode_ = yrtMode >= 0 && yrtMode <= 2 ? yrtMode : 0;

  // The frame path takes every byte after the head as the bitmap and ignores both block lengths.
  if (deviceType_ == 7 && recordType_ == 8)
    return LoadFramePicture(View(bytes + kCommandHead, length - kCommandHead));

  // Block bounds in 64 bits: the lengths are u32 words of outside input.
  const std::uint64_t end1 = std::uint64_t{block1Length_} + kCommandHead;
  // For example, a block1Length_ of 100 needs at least 140 bytes; a zero length is refused.
  if (block1Length_ < 1 || length < end1) {
    kllog::SetErrorText("cmd has not data to extract");
    return 1;
  }
  recordBytes_.assign(bytes + kCommandHead, bytes + end1);
  // Block 2 is optional and is dropped without an error when it is shorter than 2 bytes or not
  // fully present.
  if (block2Length_ >= 2 && length >= end1 + block2Length_)
    editBlock_.assign(View(bytes + end1, block2Length_));

  const char* file = DecoderFile(DecoderUse::Report, static_cast<std::uint8_t>(deviceType_));
  if (!file) {
    kllog::SetErrorText("undef device, cannot link library");
    return 1;
  }
  return RunRecordPlugin(file);
}

int CCommandRecord::RunRecordPlugin(const char* fileName) {
  DecoderHost plugin;
  if (plugin.Load(ReportFile(fileName)) != 0) {
    kllog::SetErrorText("unable to init dll");
    kllog::LogMessage(std::string("load \"") + fileName + "\": " + plugin.LoadError());
    return 1;
  }
  const int init = plugin.InitRecord(recordBytes_.data(), static_cast<int>(block1Length_),
                                     recordType_, deviceType_, 0);
  if (init != 0) {
    kllog::SetErrorText("unable to connect dll");
    plugin.Free();  // a plug-in that refused the record is still released and unloaded
    return 1;
  }
  plugin.SetYRT(yrtMode_);
  plugin.DoWork();
  void* list = nullptr;
  int listSize = 0;
  const int count = plugin.GetParameters(&list, &listSize);
  const DecoderBuffer listOwner(list);
  decoderParameters_.clear();
  // Parameters are read only for a non-null list, a positive size and a positive count; otherwise
  // the queue stays empty.
  if (list && listSize > 0 && count > 0)
    ReadParameterList(View(list, static_cast<std::size_t>(listSize)), decoderParameters_);
  // Edit parameters are replaced only when a new edit block came with the command; without one the
  // previous record's queue is kept.
  if (!editBlock_.empty()) {
    editParameters_.clear();
    ReadParameterList(editBlock_, editParameters_);
  }
  if (recordFlags_ & 1) {
    int pictureLength = 0;
    plugin.GetDefectImage(recordType_, picture_, &pictureLength);
    // The picture is trimmed to the reported length, and a negative length leaves it empty.
    picture_.resize(static_cast<std::size_t>(std::max(pictureLength, 0)));
    frameCursor_ = 0;
  }
  if (recordFlags_ & 2) ReadSerializedTables(plugin);
  plugin.Free();
  // The result comes from the log's error flag, not from the plug-in calls above.
  return kllog::HasErrorFlag() ? 1 : 0;
}

// The element order is an optional prefix, the parameter list, the first table, and a second table
// only after an SPS protocol table. Failures set the error text and return nothing.
void CCommandRecord::ReadSerializedTables(DecoderHost& plugin) {
  void* data = nullptr;
  int size = 0;
  const int result = plugin.GetSerializedRecord(&data, &size);
  const DecoderBuffer owner(data);
  if (result != 0 || !data || size < 1) {
    kllog::SetErrorText("unconvertTable error!");
    return;
  }
  std::string_view bytes = View(data, static_cast<std::size_t>(size));
  // The 64-bit sum is clamped to what remains, so a length past the end empties the view instead
  // of overrunning it.
  auto skip = [&bytes](const ElementHead& head) {
    bytes.remove_prefix(std::min<std::uint64_t>(kElementHeadSize + std::uint64_t{head.length},
                                                bytes.size()));
  };
  ElementHead head;
  if (!ReadElementHead(bytes, head)) {
    kllog::SetErrorText("type error during table unconverting");
    return;
  }
  if (head.tag == TagRecordPrefix) {
    bytes.remove_prefix(kElementHeadSize);  // the prefix has no value bytes
    // With no element after the prefix, head is zeroed so the tag check below fails.
    if (!ReadElementHead(bytes, head)) head = {};
  }
  if (head.tag != TagParamList) {
    kllog::SetErrorText("type error during table unconverting");
    return;
  }
  skip(head);  // the parameters came from DllGetParameters
  // ReadElementHead only peeks, so ReadTableElement parses the table from the same position, and
  // skip then steps past it.
  if (!ReadElementHead(bytes, head) || !ReadTableElement(bytes, tables_[0])) {
    kllog::SetErrorText("type error during table unconverting");
    return;
  }
  // Table 74 (the SPS protocol) is always followed by its settings table.
  if (head.tag != RecordTableProtocolSPS) return;
  skip(head);
  // The result of reading the second table is not checked.
  ReadTableElement(bytes, tables_[1]);
}

int CCommandRecord::LoadFramePicture(std::string_view bitmap) {
  // Frame parameters are appended to any parameters already queued.
  for (CParameter& p : VideoFrameParameters(7, KLResources::instance().device_kind_name(7)))
    decoderParameters_.push_back(std::move(p));
  // Width, height and pixel count are checked against the bytes as the viewer does.
  const std::vector<std::uint32_t> frame = DecodeVideoFrame(bitmap, 7);
  if (frame.empty()) return 1;
  picture_.resize(frame.size() * sizeof(std::uint32_t));
  std::memcpy(picture_.data(), frame.data(), picture_.size());
  frameCursor_ = 0;
  return 0;
}

bool CCommandRecord::NextImage(std::string_view& picture) {
  const auto* data = reinterpret_cast<const char*>(picture_.data());
  // Type 5123 is handed out one fixed frame at a time, and a remainder shorter than a frame is
  // never returned. For example, 2.5 frames of bytes give true twice and then false.
  if (recordType_ == 5123) {
    if (picture_.size() - frameCursor_ < kDefectImageFrameSize || picture_.empty()) return false;
    picture = {data + frameCursor_, static_cast<std::size_t>(kDefectImageFrameSize)};
    frameCursor_ += kDefectImageFrameSize;
    return true;
  }
  // Every other type returns the whole picture on each call without moving the cursor.
  if (picture_.empty()) return false;
  picture = {data, picture_.size()};
  return true;
}

}  // namespace quenvo
