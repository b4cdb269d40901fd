#pragma once
// The record of one report: taken out of the viewer's CommandBuffer, decoded by the plug-in
// of its device (or, for a video frame of device kind 7, decoded here), and kept as the
// parameters, pictures and record tables that the template walk asks for.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/common/DecoderHost.h"
#include "decoders/common/ParameterStream.h"

namespace quenvo {

// Bit 0: the record type has a picture; bit 1: it has record tables.
int RecordTypeFlags(int recordType);

// The TableBlock counts are 16-bit: tables whose title row and rows do not fit are left out.
inline constexpr std::int64_t kMaxTableBlockCount = 32767;

class CCommandRecord {
 public:
  // Reads the record out of the command and decodes it: 0, or 1 with the reason recorded
  // as the last error text. The command is outside input: every length is checked against
  // the bytes given.
  int ParseCommandData(const void* commandData, int commandLen, int yrtMode);

  const ParameterQueue& DecoderParameters() const { return decoderParameters_; }
  const ParameterQueue& EditParameters() const { return editParameters_; }
  int RecordType() const { return recordType_; }
  int DeviceType() const { return deviceType_; }

  // The picture for the next Image element: for record type 5123 the next frame, for every
  // other type the whole picture. False when there is none (or its length is 0).
  bool NextImage(std::string_view& picture);
  // The table the next Table element takes, and the step to the next one (0 -> 1, stays 1).
  const TableElement& CurrentTable() const { return tables_[currentTable_]; }
  void NextTable() { currentTable_ = 1; }

 private:
  int RunRecordPlugin(const char* fileName);
  int LoadFramePicture(std::string_view bitmap);
  void ReadSerializedTables(DecoderHost& plugin);

  std::uint32_t block1Length_ = 0;
  std::uint32_t block2Length_ = 0;
  int yrtMode_ = 0;
  int recordType_ = 0;
  int deviceType_ = 0;
  int recordFlags_ = 0;
  std::vector<std::uint8_t> recordBytes_;
  std::string editBlock_;
  std::vector<std::uint8_t> picture_;
  std::size_t frameCursor_ = 0;
  ParameterQueue decoderParameters_;
  ParameterQueue editParameters_;
  int currentTable_ = 0;
  TableElement tables_[2];
};

}  // namespace quenvo
