/*
 * Maps record-kind numbers to display names and back through the language dictionary. The reverse
 * lookup compares against the same text the forward lookup produces, so both follow the current
 * language.
 */
#include "config/RecordKinds.h"

#include "config/Language.h"

const std::array<const char*, 12> RecordKindKeys = {
    "NameZap_Set", "NameZap_ContSet", "NameZap_PEP", "NameZap_Prot",
    "NameZap_Rep", "NameZap_RepTh",   "NameZap_ARD", "NameZap_Blc",
    "NameZap_Vid", "NameZap_Wnds",    "NameZap_Aud", "0",
};

std::string RecordKindName(int number) {
  if (number < 0 || number >= static_cast<int>(RecordKindKeys.size())) return "0";
  const std::string key = RecordKindKeys[static_cast<std::size_t>(number)];
  return GetLanguageText(key, key);
}

int RecordKindIndex(const std::string& displayName) {
  int found = -1;
  // The loop ends at the "0" marker (position 11), so only kinds 0 to 10 can match. It does not
  // stop at the first match, which is why a later equal name wins.
  for (int i = 0; std::string(RecordKindKeys[static_cast<std::size_t>(i)]) != "0"; ++i)
    if (RecordKindName(i) == displayName) found = i;
  return found;
}
