#pragma once
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/common/CRecord.h"
#include "decoders/common/DeviceRecord.h"
#include "decoders/ruvelo/CParamoutedParameter.h"
#include "decoders/ruvelo/screen/ScreenItems.h"

class MultiPassCollector;
class SPSFrameSequence;

// One record table: its header and its cells (the head row, then the data rows).
struct RecordTable {
  RecordTableHeader header;
  ParameterQueue cells;
  int rowsMade = 0;  // data rows that carry cells
};

// The record object of Halvine, the plug-in of the Ruvelo instrument family. The screen
// renderer has read the record into its own state during DllInitRecord; this object takes
// the record type and device kind from the record's own header, makes the parameters of
// the record type (header, protocol, settings, multi-channel, table, scan and depth
// parameters), most of them bound to screen items and formatted from them, and writes the
// parameter list and the SerializedRecord with its tables.
class CRecordRuvelo : public CRecord {
 public:
  CRecordRuvelo(int recordType, int deviceKind, std::span<const std::uint8_t> input,
                bool headerOnly);
  ~CRecordRuvelo() override;

  void DoWork() override;
  bool ParseRecord() override;
  void BuildParameters() override;
  void FormatParameters() override;
  void BuildParameterList() override;
  void BuildSerializedRecord() override;

  // The frames DllGetDefectImage hands out for the multi-frame record types: their length
  // (0 when the record has none), and the frames written into a buffer of that length. The
  // wheel-set protocol's frames are drawn as they are written, so they are never held twice.
  std::size_t FrameSequenceLength() const;
  void WriteFrameSequence(std::uint8_t* frames) const;
  std::int32_t StoredType() const { return storedType; }
  std::uint8_t DeviceVariant() const { return deviceVariant; }
  bool HasPicture() const { return hasPicture; }
  bool HasTables() const { return hasTables; }
  const OutedQueue& OutedParameters() const { return outedParameters; }
  const std::deque<RecordTable>& Tables() const { return tables; }

  // Table access of the table builders.
  void addTable();
  void selectTable(int n);

  // The builders, each appending to the parameter lists (see the .cpp files by name).
  void AddHeaderParameters();
  void AddHeaderOnlyParameters();
  void AddProtocolParameters();
  void AddObjectParameters();
  void AddFixedDescriptionParameters();
  void AddListedDescriptionParameters();
  void AddMeasurementParameters();
  void AddConclusionParameters();
  void AddSettingsParameters();
  void AddScannerParameters();
  void AddScannerZoneParameters();
  void AddDepthParameters();
  void SetTableHeader();
  void AddColumnHeads();
  void AddTableRows();
  void AddReportRows();
  void AddReportRow(int entry);
  void AddReportCell(ItemCode code);
  void AddReportObjectParameters();
  void AddSettingsTables();
  void AddScannerZoneRow(int index);
  void AddUZTRows();
  void AddUZTCell(std::string_view text, int column);
  void AddProtocolSPSRows();
  void AddProtocolSPSRow(int scan);
  void AddSettingsSPSRow(int scanner);

 private:
  // The full-mode body builders, in their order.
  void AddBody();
  // Record types 1024 and 5123: one pass a channel.
  void BuildPasses();
  void ClearRecord();
  std::string DeviceVersion();

  // Parameter makers.
  void AddPlain(std::string_view key, std::string_view caption, std::string_view unit,
                std::string_view value);
  void AddItem(std::string_view key, ItemCode code);
  void AddSetting(std::string_view key, int caption);
  void AddSetting(std::string_view key, ItemFamily family, int caption);
  void AddOuted(std::string_view key, const ScreenItem* item);
  void AddMarker(std::string_view key);
  // A table cell: final at once.
  void AddCell(std::string_view key, std::string_view caption, std::string_view unit,
               std::string_view value);
  // A cell bound to a screen item, formatted at once.
  void AddItemCell(std::string_view key, const ScreenItem* item, bool present = true);
  RecordTable& Current() { return tables[static_cast<std::size_t>(currentTable)]; }
  // Language text n (UTF-8).
  static std::string Text(int n);

  OutedQueue outedParameters;
  std::uint32_t headerFlags = 0;
  DeviceRecordHeader headerCopy;
  DeviceRecordPrefix prefixCopy;
  std::uint8_t deviceVariant = 0;
  std::string prefixElement;
  std::int32_t extraTableCount = 0;
  std::int32_t currentTable = 0;
  std::deque<RecordTable> tables;
  std::vector<std::uint8_t> frameSequence;
  std::unique_ptr<SPSFrameSequence> spsFrames;
  std::unique_ptr<MultiPassCollector> collector;
  std::int32_t storedType = -1;
  bool hasPicture = false;
  bool hasTables = false;
};

// A parameter or cell key bound to a screen item code.
struct KeyedCode {
  ItemCode code;
  const char* key;
};

inline bool OneOf(std::int32_t value, std::initializer_list<std::int32_t> values) {
  for (std::int32_t v : values)
    if (v == value) return true;
  return false;
}

// "psusDeviceOn": screen text 1389 or 1388 by bit 0 of the settings flag word.
CParameter MakeDeviceOnParameter();
// "pDepthValid": whether every depth lies within the limits, when a limit is set.
CParameter MakeDepthValidParameter();

// The screen row bound to a settings item named by its caption's screen text, looked up
// in one family or, without one, the first row of that caption; null when the renderer
// has none.
const ScreenItem* RuveloSettingsItem(int caption);
const ScreenItem* RuveloSettingsItem(ItemFamily family, int caption);
