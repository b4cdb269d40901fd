#pragma once
// The states of the main program that belong to no lower folder: the stored operators
// and the instrument session. The grid, interface and import session states are those
// of records/link and import/.
#include <cstdint>

#include "config/OperatorsConfig.h"

namespace forms {

// The operators of "Operators.cfg".
struct OperatorsState {
  TOperatorList OperatorList;  // operators (empty until read)
  bool OperatorsRead = false;  // OperatorList holds what "Operators.cfg" held
};

// The link with an instrument.
struct DeviceSessionState {
  bool BulkLinkInUse = false;
  std::uint32_t DeviceId = 0;
  std::int32_t DeviceNumber = 0;
};

}  // namespace forms
