#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "decoders/common/CRecord.h"
#include "decoders/nr240/NR240Text.h"

// The NR240 record types Pexlor decodes.
constexpr int kNR240Protocol = 771;  // eddy-current protocol with its picture
constexpr int kNR240Report = 4;      // report on a series of protocols

// The device-variant form of a version or variant text (Windows-1251): the first six
// bytes with single blanks skipped, followed by the variant word of the first letter (В,
// М, Т, У), cut to 19 bytes; a text beginning with another byte passes unchanged.
std::string VariantText(std::string_view text);

// The record object of the NR240 plug-in. The record text is read when the object is made,
// provided the record holds its text (88 <= 80 + u32 at 84 <= length) and the record type
// is 771 or 4; otherwise there is no parse result and DoWork builds nothing. The picture of
// a read protocol is made from the bytes behind its text when it is first asked for (the
// header fields of an import never ask), and goes with the object.
class CRecordNR240 : public CRecord {
 public:
  CRecordNR240(int recordType, int deviceKind, bool headerOnly,
               std::span<const std::uint8_t> input);

  void DoWork() override;
  bool ParseRecord() override;
  void BuildParameters() override;
  void FormatParameters() override {}
  void BuildParameterList() override;
  void BuildSerializedRecord() override;

  // The DefectImage frame of a read protocol; null otherwise.
  const std::uint32_t* Picture();
  const RecordTableHeader& TableHeader() const { return tableHeader; }

 private:
  void ReadRecordText();
  void BuildHeaderParameters();
  void BuildHeaderOnlyParameters();
  void BuildProtocolParameters();
  void BuildRecordTable();
  // The number of report entry i: the four bytes behind the first quote of its first line.
  std::string ReportEntryNumber(std::size_t i) const;

  const TagFieldMap& HeaderFields() const;
  // The entry's field; null when absent.
  const std::string* EntryField(std::size_t entry, std::string_view key) const;

  bool readable = false;
  std::size_t textEnd = 0;
  NR240Text text;
  std::optional<NR240Protocol> protocol;
  std::optional<NR240Report> report;
  std::unique_ptr<std::uint32_t[]> picture;
  RecordTableHeader tableHeader;
  std::string tableElement;
};
