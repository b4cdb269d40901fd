/*
 * Runs one record through parsing, parameter building, formatting and serialization, with DoWork
 * fixing that order after clearing all state. Parsing copies the header and prefix that the
 * renderer already holds. The builders then fill the plain parameter list, the list of item-bound
 * parameters formatted later, and a deque of tables whose table 0 always exists. Types 1024 and
 * 5123 take a multi-pass route through a collector. Type 13827 also renders a frame sequence.
 */
#include "decoders/ruvelo/CRecordRuvelo.h"

#include <cstring>

#include "decoders/common/ParameterStream.h"
#include "decoders/ruvelo/RuveloMultiPass.h"
#include "decoders/ruvelo/RuveloSPS.h"
#include "decoders/ruvelo/screen/ScreenRecord.h"
#include "decoders/ruvelo/screen/ScreenState.h"
#include "runtime/KLResources.h"

CRecordRuvelo::CRecordRuvelo(int type, int kind, std::span<const std::uint8_t> bytes, bool only)
    : tables(1) {
  recordType = type;
  deviceKind = kind;
  input = bytes;
  headerOnly = only;
}

CRecordRuvelo::~CRecordRuvelo() = default;

std::string CRecordRuvelo::Text(int n) { return KLResources::instance().language_text(n); }

void CRecordRuvelo::ClearRecord() {
  ClearResults();
  outedParameters.clear();
  prefixElement.clear();
  tables.clear();
  // Table 0 is recreated after clearing, so that currentTable 0 still refers to a table.
  tables.emplace_back();
  extraTableCount = currentTable = 0;
  frameSequence.clear();
  // shrink_to_fit also releases the storage of an earlier frame sequence, not just its contents.
  frameSequence.shrink_to_fit();
  collector.reset();
  spsFrames.reset();
  deviceVariant = 0;
}

void CRecordRuvelo::DoWork() {
  // A second run starts from nothing, so it gives the same result as the first.
  ClearRecord();
  if (!ParseRecord()) return;
  BuildParameters();
  BuildSerializedRecord();
  deviceVariant = 0;
}

bool CRecordRuvelo::ParseRecord() {
  if (input.empty()) return false;
  // When the renderer cannot parse the prefix, DoWork builds nothing.
  if (!scr_parse_record_prefix(input.data(), input.size())) return false;
  RendererState& s = Screen();
  prefixCopy = s.prefix;
  headerCopy = s.header;
  std::uint8_t kind = prefixCopy.DeviceKind();
  // Kind 0 becomes 4, written into the top byte of flags with the low 24 bits kept. It goes into
  // both the copy and the renderer's prefix, so the two agree.
  if (kind == 0) {
    kind = 4;
    prefixCopy.flags = (prefixCopy.flags & 0xFFFFFFu) | (4u << 24);
    s.prefix.flags = prefixCopy.flags;
  }
  recordType = static_cast<std::int32_t>(headerCopy.recordType);
  // storedType keeps the header's own type. 30211 is then handled as 13827, so it is listed as
  // having tables and a picture.
  storedType = recordType;
  if (recordType == 30211) recordType = 13827;
  hasTables = OneOf(recordType, {4, 517, 1536, 13824, 13827, 13828});
  hasPicture = OneOf(recordType, {259, 4355, 771, 1283, 5379, 1539, 1027, 5123, 13827});
  deviceKind = kind;
  headerFlags = headerCopy.layoutVersion;
  return true;
}

void CRecordRuvelo::AddBody() {
  AddProtocolParameters();
  AddConclusionParameters();
  AddDepthParameters();
  if (recordType == 4 || recordType == 13828) {
    SetTableHeader();
    AddColumnHeads();
    AddTableRows();
    AddReportObjectParameters();
  }
  AddSettingsParameters();
  AddSettingsTables();
}

void CRecordRuvelo::BuildParameters() {
  // These types return before the single-pass path, because BuildPasses formats its own passes.
  if (recordType == 1024 || recordType == 5123) {
    BuildPasses();
    return;
  }
  // 1027 is built as 259, while storedType remembers 1027.
  if (recordType == 1027) {
    storedType = 1027;
    recordType = 259;
  }
  AddHeaderParameters();
  if (headerOnly) {
    AddHeaderOnlyParameters();
    // Header-only table types still get report row 0.
    if (recordType == 4 || recordType == 13828) AddReportRow(0);
  } else {
    AddBody();
  }
  // The SPS frames are rendered from the plain parameters, before the item-bound ones are
  // formatted.
  if (recordType == 13827) {
    spsFrames = std::make_unique<SPSFrameSequence>();
    spsFrames->RenderSPSFrames(parameters);
    frameSequence = spsFrames->TakeFrames();
  }
  FormatParameters();
}

void CRecordRuvelo::BuildPasses() {
  storedType = recordType;
  collector = std::make_unique<MultiPassCollector>(storedType);
  // For example, 1024 builds its first pass as 256 and 5123 as 4355. Every later pass uses 256,
  // and the stored type is restored after the loop.
  recordType = storedType == 1024 ? 256 : 4355;
  if (headerOnly) {
    AddBody();
    AddHeaderParameters();
    AddHeaderOnlyParameters();
    FormatParameters();
    return;
  }
  AddHeaderParameters();
  AddHeaderOnlyParameters();
  // After the collector takes both lists they are cleared, so each pass starts empty. The gathered
  // lists replace them after the loop.
  for (int pass = 0; pass < MultiPassCollector::kPasses; ++pass) {
    AddBody();
    FormatParameters();
    collector->Collect(parameters, outedParameters);
    parameters.clear();
    outedParameters.clear();
    recordType = 256;
  }
  parameters = collector->GatheredParameters();
  outedParameters = collector->GatheredOutedParameters();
  recordType = storedType;
}

std::size_t CRecordRuvelo::FrameSequenceLength() const {
  // On the collector route its frames are used and frameSequence stays empty.
  return collector ? collector->FramesLength() : frameSequence.size();
}

// frames must hold at least FrameSequenceLength() bytes. With neither source nothing is written.
void CRecordRuvelo::WriteFrameSequence(std::uint8_t* frames) const {
  if (collector)
    collector->WriteFrames(frames);
  else if (!frameSequence.empty())
    std::memcpy(frames, frameSequence.data(), frameSequence.size());
}

void CRecordRuvelo::FormatParameters() {
  for (CParamoutedParameter& p : outedParameters) p.Format();
}

void CRecordRuvelo::BuildParameterList() {
  // Item-bound parameters are appended as plain copies after the plain ones, so they must already
  // be formatted.
  for (const CParamoutedParameter& p : outedParameters) parameters.push_back(CParameter(p));
  WriteList();
}

void CRecordRuvelo::BuildSerializedRecord() {
  BuildParameterList();
  // A header-only record gets its list, but serializedReady is false and no tables are written.
  if (headerOnly) {
    serializedReady = false;
    return;
  }
  std::string tableBytes;
  if (hasTables) {
    // Indices run from 0 to extraTableCount inclusive, so two extra tables give three elements.
    // Table 0 is reselected afterwards.
    for (int n = 0; n <= extraTableCount; ++n) {
      selectTable(n);
      tableBytes += WriteTableElement(Current().cells, Current().header);
    }
    selectTable(0);
  }
  prefixElement.clear();
  // Only stored type 20997 gets a prefix. Its size counts the list and the table bytes but not the
  // prefix itself.
  if (storedType == 20997)
    prefixElement = WriteRecordPrefix(static_cast<std::uint32_t>(list.size() + tableBytes.size()));
  JoinSerialized(prefixElement + list, tableBytes);
}

void CRecordRuvelo::addTable() {
  tables.emplace_back();
  ++extraTableCount;
}

void CRecordRuvelo::selectTable(int n) {
  // An out-of-range index is ignored and the current table stays selected.
  if (n >= 0 && n <= extraTableCount) currentTable = n;
}

// ---------------------------------------------------------------- parameter makers

void CRecordRuvelo::AddPlain(std::string_view key, std::string_view caption,
                             std::string_view unit, std::string_view value) {
  parameters.push_back(CParameter(key, caption, unit, value));
}

void CRecordRuvelo::AddOuted(std::string_view key, const ScreenItem* item) {
  outedParameters.emplace_back(key, item);
}

void CRecordRuvelo::AddItem(std::string_view key, ItemCode code) {
  AddOuted(key, scr_find_item(code).item);
}

void CRecordRuvelo::AddSetting(std::string_view key, int caption) {
  AddOuted(key, RuveloSettingsItem(caption));
}

void CRecordRuvelo::AddSetting(std::string_view key, ItemFamily family, int caption) {
  AddOuted(key, RuveloSettingsItem(family, caption));
}

void CRecordRuvelo::AddMarker(std::string_view key) {
  outedParameters.push_back(CParamoutedParameter::Marker(key));
}

void CRecordRuvelo::AddCell(std::string_view key, std::string_view caption,
                            std::string_view unit, std::string_view value) {
  Current().cells.push_back(CParameter(key, caption, unit, value));
}

void CRecordRuvelo::AddItemCell(std::string_view key, const ScreenItem* item, bool present) {
  CParamoutedParameter cell(key, item);
  cell.Format();
  // With present false the caption and unit are kept but the value is blanked.
  if (!present) cell.SetValue("");
  Current().cells.push_back(CParameter(cell));
}

const ScreenItem* RuveloSettingsItem(int caption) {
  // The first row with the caption wins, so later rows with the same caption are never returned.
  for (const SettingsItemRow& row : scr_settings_items())
    if (row.caption == caption) return row.item;
  return nullptr;
}

const ScreenItem* RuveloSettingsItem(ItemFamily family, int caption) {
  return scr_settings_item(family, caption);
}
