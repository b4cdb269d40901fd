#pragma once
// The menu rows of the flaw-detector settings: one row per parameter key, each showing the
// DeviceSettings field of that key, captioned by its screen text within its family.
#include <string_view>
#include <vector>

#include "decoders/ruvelo/screen/ScreenItems.h"

// Adds the rows to the settings items (called once, when the list is made).
void scr_add_settings_section_items(std::vector<SettingsItemRow>& rows);

// The row of a parameter key ("psusSpeed"); null for a key without one.
const ScreenItem* scr_settings_key_item(std::string_view key);

// The value texts of the TCG method item: set 0 (TEXT 1600, 1601, 1599 for the methods
// 32, 64, 16) or set 1 (TEXT 1604, 1605, 1603).
void scr_set_tcg_method_texts(int set);
