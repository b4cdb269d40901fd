#pragma once
#include <string>

#include "decoders/common/CRecord.h"
#include "decoders/common/DeviceRecord.h"
#include "decoders/nr58/NR58Report.h"

// The record object of the NR58 plug-in: a thickness report decoded into header, report
// and statistics parameters, the measurement table "RecordTableNR58" and the
// SerializedRecord that carries them.
class CRecordNR58 : public CRecord {
 public:
  // The report block is the one the record reader took from the same input.
  CRecordNR58(int recordType, int deviceKind, std::span<const std::uint8_t> input,
              bool headerOnly, const NR58ReportBlock& report);

  void DoWork() override;
  bool ParseRecord() override;
  void BuildParameters() override;
  void FormatParameters() override {}
  void BuildParameterList() override;
  void BuildSerializedRecord() override;

  const RecordTableHeader& TableHeader() const { return tableHeader; }

 private:
  void AddHeaderParameters();
  void AddObjectParameters();
  void AddReportParameters();
  void AddStatisticsParameters();
  void BuildTable();
  // The texts of the record are Windows-1251.
  static std::string Text(std::string_view cp1251);

  bool statisticsMode = false;
  NR58ReportBlock report;
  DeviceRecordHeader header;
  DeviceRecordPrefix prefix;
  std::string prefixElement;
  // The table element with its cells: the caption row and the measurement rows, written
  // in their stream form as they are made.
  std::string tableElement;
  RecordTableHeader tableHeader;
};
