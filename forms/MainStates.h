#pragma once
// The states of the main program that belong to no lower folder: the stored operators.
// The grid, interface, import session and instrument link states are those of
// records/link and import/.
#include <cstdint>

#include "config/OperatorsConfig.h"

namespace forms {

// The operators of "Operators.cfg".
struct OperatorsState {
  TOperatorList OperatorList;  // operators (empty until read)
  bool OperatorsRead = false;  // OperatorList holds what "Operators.cfg" held
};

}  // namespace forms
