#pragma once
// The state of the main window that every part of the main program reads and writes.
#include <cstdint>
#include <string>
#include <vector>

#include "config/InterfaceConfig.h"
#include "config/OperatorsConfig.h"
#include "config/TablesConfig.h"
#include "config/TemplatesConfig.h"

namespace forms {

constexpr std::size_t kRecordBufferSize = 0x20010;

struct MainState {
  std::vector<std::uint8_t> RecordBuffer;  // bytes of one record; grown, never shrunk
  std::int32_t RecordBufferSize = 0;       // bytes of the record now in it
  TFieldList FieldList;                    // fields of the current kind
  TTypeList typesList;                     // kinds of "Tables.cfg" the database holds
  TOperatorList OperatorList;              // operators (empty until read)
  bool OperatorsRead = false;              // OperatorList holds what "Operators.cfg" held
  int CurrentType = 0;                     // position in typesList of the kind shown
  bool AutoCommit = true;
  TSearchParams SearchParams;              // pending search of the grid (used once)
  bool DeveloperMode = false;
  TSortList SortList;                      // ORDER BY columns of the grid
  std::string UndoCopyPath;
  bool ImportGoOn = false;                 // a batch may go on; Cancel clears it
  TInterfaceConfig Interface;              // "Interface.cfg" values (backup schedule, ...)
  TTemplateList TemplateList;
  bool ReplaceDuplicate = false;
  bool DuplicateAnswerForAll = false;
  bool ImportCancelled = false;
  std::int32_t ImportFilesLeft = 0;
  bool BulkLinkInUse = false;
  std::uint32_t DeviceId = 0;
  std::int32_t DeviceNumber = 0;
  bool GlobalViewOpen = false;
  // The start read the configuration files: only then may closing write them back.
  bool ConfigRead = false;
};

}  // namespace forms
