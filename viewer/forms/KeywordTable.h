#pragma once
// The keywords of the form templates: a template refers to a language text as "${KEYWORD}",
// and the table gives the keyword's text number in KLResources. The table holds numbers
// only, so a language switch leaves it as it is.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

// Keyword -> text number; keys are compared byte for byte.
using KeywordTable = std::map<std::string, std::int32_t, std::less<>>;

// The process-wide table: empty until fill_keyword_table, only read afterwards.
KeywordTable& keyword_table();

// Inserts the 73 keywords; a key already present keeps its number.
void fill_keyword_table();
