#pragma once
// What the tests and picture programs of the settings window share: an owner that keeps
// its lists in memory and records the sort orders saved, and the start of a picture
// program.
#include <QDir>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "config/Language.h"
#include "forms/NastrLogic.h"

namespace formstest {

struct FakeNastrOwner : forms::NastrOwner {
  TFieldList fields;
  TSortList sort;
  TSearchParams search;
  std::string title;
  std::vector<TSortList> saved;
  TFieldList& FieldList() override { return fields; }
  TSortList& SortList() override { return sort; }
  TSearchParams& SearchParams() override { return search; }
  std::string ConfigFile() const override { return "Tables.cfg"; }
  std::string Title() const override { return title; }
  bool SaveSortOrder(const TSortList& s) override {
    saved.push_back(s);
    return true;
  }
};

// A picture program's arguments, <Languages.txt> <output folder>: the dictionary of three
// languages loaded and the output folder made; nothing when the arguments are missing.
inline std::optional<QString> StartPictureProgram(int argc, char** argv) {
  if (argc < 3) return std::nullopt;
  LoadLanguageTexts(argv[1]);
  SetLanguagesCount(3);
  const QString out = argv[2];
  QDir().mkpath(out);
  return out;
}

}  // namespace formstest
