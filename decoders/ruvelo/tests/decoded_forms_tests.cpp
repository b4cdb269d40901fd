// The shipped forms against what the decoders give: every record type, device kind and
// scanning type that Halvine and Pexlor decode, built from its layout with a description
// list of every code the instruments describe with, and decoded in the viewer's order, is
// matched, record by record, with the form that record_form_name picks for it in either
// view, expanded with the record's own parameters (so its loops run the record's counts):
// - every parameter the record gives has a place in the form;
// - every row of the form shows something for the record: a value or caption of the
//   record's, the window's own (the company names), or nothing because the row's item
//   does not apply to the record (its parameter comes without caption, unit or value), or
//   because the record's scanning type or device variant, which the form cannot tell,
//   leaves the key out while another scanning type or variant of the same record type and
//   kind gives it;
// - every table of the record fills the form's table through the viewer's own table fill,
//   each data row in a row of its own;
// - the form holds a picture for every frame the window shows.
// For a record that fails, the check prints its blank rows and the keys without a place.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

// The renderer's state before any Qt header: it has a member named like a Qt keyword.
#include "testsupport/HalvineHost.h"
#include "testsupport/NR240Fixture.h"
#include "testsupport/WrittenRecord.h"
#include "viewer/forms/FormDescription.h"
#include "viewer/forms/XmlPreprocessor.h"
#include "viewer/window/RecordView.h"

#include <QWidget>

#include "viewer/forms/ViewBuilder.h"
#include "viewer/forms/ViewWidgets.h"
#include "viewer/window/ViewForm.h"

namespace {

using viewer::StringGrid;
using viewer::ViewBuilder;
using viewer::fill_table_grid;

// The keys the window fills itself: the company names of "Interface.cfg".
const std::set<std::string> kWindowKeys = {"pFirma", "pSubFirma"};

// The record types that decode as another: their rows are the other's.
std::uint16_t DecodedAs(std::uint16_t type) {
  return type == 1027 ? 259 : type == 30211 ? 13827 : type;
}

// Record types the decoder gives no settings for, although they share the settings form of
// the type named beside them: their settings rows stay empty.
const std::map<std::uint16_t, std::uint16_t> kSettingsOf = {{513, 512}, {769, 768}};

struct Decoded {
  std::string label;
  std::uint16_t type = 0;
  std::uint8_t kind = 0;
  ParameterQueue params;
  std::vector<TableElement> tables;
  std::size_t frames = 0;
};

// What an expanded form names and shows.
struct FormContent {
  std::vector<std::string> rows;   // the Parameter elements read from the record, in order
  std::set<std::string> keys;      // the same as a set
  std::set<std::string> editable;  // the fields the operator's edits fill
  std::size_t images = 0;
};

FormContent ReadForm(const pugi::xml_document& document) {
  FormContent form;
  for (pugi::xml_node section : document.document_element().children("Section")) {
    form.images += static_cast<std::size_t>(
        std::distance(section.children("Image").begin(), section.children("Image").end()));
    for (pugi::xml_node group : section.children("Group"))
      for (pugi::xml_node parameter : group.children("Parameter")) {
        const std::string name = parameter.attribute("name").value();
        if (parameter.attribute("editable").as_bool()) {
          form.editable.insert(name);
        } else if (form.keys.insert(name).second) {
          form.rows.push_back(name);
        }
      }
  }
  return form;
}

// The keys a form's loops count with (uplimit and toshow): they have their place there.
std::set<std::string> LoopKeys(const std::string& text) {
  std::set<std::string> keys;
  for (const char* attribute : {"uplimit=\"", "toshow=\""})
    for (std::size_t at = text.find(attribute); at != std::string::npos;
         at = text.find(attribute, at + 1)) {
      const std::size_t from = at + std::char_traits<char>::length(attribute);
      const std::size_t to = text.find('"', from);
      if (to != std::string::npos) keys.insert(text.substr(from, to - from));
    }
  return keys;
}

// The frames the window shows of the picture the decoder handed out.
std::size_t FramesShown(std::uint16_t type, int pictureLength) {
  viewer::RecordData record;
  record.recordType = static_cast<std::int16_t>(type);
  viewer::has_picture(record);
  record.pictureBuffer.resize(static_cast<std::size_t>(std::max(pictureLength, 0)));
  return viewer::frames_shown(record);
}

std::string Label(std::uint16_t type, std::uint8_t kind, int scanning,
                  const std::string& variant = "") {
  return std::to_string(type) + " kind " + std::to_string(kind) + " scanning " +
         std::to_string(scanning) + (variant.empty() ? "" : " variant " + variant);
}

bool Among(std::initializer_list<int> list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

Decoded Take(const std::string& label, std::uint16_t type, std::uint8_t kind, HalvineDecoded& d) {
  return {label, type, kind, std::move(d.params), std::move(d.record.tables),
          FramesShown(type, d.pictureLength)};
}

std::vector<Decoded> HalvineRecords() {
  std::vector<Decoded> records;
  HalvineFolder folder(kDist, 2);  // English: the variant letters are Latin
  DecoderHost host;
  EXPECT_EQ(host.Load(folder.Plugin()), 0) << host.LoadError();
  for (std::uint16_t type : kHalvineRecordTypes)
    for (std::uint8_t kind : {1, 3, 4, 5, 7}) {
      // The scanning type chooses the description of these types; the device variant
      // (the first letter of the version text) the keys of these kinds.
      // 1027 decodes as 259.
      const bool scanned =
          Among({4, 259, 517, 771, 1027, 1283, 1539, 4355, 5123, 5379, 13828}, type);
      std::vector<std::string> variants = {""};
      if (Among({259, 517, 4355}, type) && Among({4, 5, 7}, kind))
        variants = {"", "P", "C", "S", "W", "U"};
      for (std::uint8_t scanning : scanned ? std::vector<std::uint8_t>{0, 1, 2}
                                           : std::vector<std::uint8_t>{2})
        for (const std::string& variant : variants) {
          const std::string bytes =
              type == 1024 || type == 5123
                  ? WheelRecord(type, {1, 2, 3}, {0, 2, 1}, kind, scanning)
                  : WrittenRecord(type, kind, scanning, [&](RendererState& s) {
                      FullState(s, type, scanning, variant);
                    });
          HalvineDecoded d = DecodeFull(host, bytes, type, kind, true);
          const std::string label = Label(type, kind, scanning, variant);
          EXPECT_EQ(d.init, 0) << label;
          records.push_back(Take(label, type, kind, d));
        }
    }
  return records;
}

std::vector<Decoded> PexlorRecords() {
  std::vector<Decoded> records;
  DecoderHost host;
  EXPECT_EQ(host.Load(kDist + "/Pexlor.so"), 0) << host.LoadError();
  NR240RecordSpec protocol;
  const std::pair<std::uint16_t, std::string> cases[] = {
      {771, BuildNR240Record(protocol)}, {4, BuildNR240Record(NR240ReportSpec(3))}};
  for (const auto& [type, bytes] : cases) {
    HalvineDecoded d = DecodeFull(host, bytes, type, 8, true);
    EXPECT_EQ(d.init, 0) << type;
    records.push_back(Take(Label(type, 8, 0), type, 8, d));
  }
  return records;
}

// The record's tables through the viewer's table fill into the grids the form makes, as
// many as the window fills: what a row of the record does not show where it should.
std::vector<std::string> TableFindings(const Decoded& d, const pugi::xml_document& document) {
  std::vector<std::string> findings;
  std::string failure;
  std::unique_ptr<CElementModel> model =
      InitElement_cl(document.document_element(), kElementRecord).read(failure);
  if (!model) return {"does not read: " + failure};
  QWidget owner;
  ViewBuilder builder;
  viewer::LastError error;
  builder.build_view(model.get(), &owner, error);
  const std::size_t filled = d.type == 13827 || d.type == 30211 ? 2 : 1;
  for (std::size_t t = 0; t < std::min(filled, d.tables.size()); ++t) {
    const TableElement& table = d.tables[t];
    StringGrid* grid = builder.next_grid();
    const std::string which = "table " + std::to_string(table.header.id);
    if (!grid) {
      findings.push_back(which + " has no table to fill");
      continue;
    }
    const int formColumns = grid->columnCount();
    fill_table_grid(grid, table);
    const std::size_t columns = table.header.columns;
    if (static_cast<int>(columns) > formColumns)
      findings.push_back(which + " has " + std::to_string(columns) + " columns, its form " +
                         std::to_string(formColumns));
    if (columns == 0) continue;
    const std::size_t rows = table.cells.size() / columns;  // the head row included
    if (grid->rowCount() != static_cast<int>(std::max<std::size_t>(rows, 1)))
      findings.push_back(which + " shows " + std::to_string(grid->rowCount() - 1) +
                         " rows of its " + std::to_string(rows - 1));
    for (std::size_t i = columns; i < rows * columns; ++i) {
      const int r = static_cast<int>(i / columns), c = static_cast<int>(i % columns);
      if (grid->cell(c, r).toStdString() != table.cells[i].Value()) {
        findings.push_back(which + " shows " + grid->cell(c, r).toStdString() + " where its row " +
                           std::to_string(r) + " holds " + table.cells[i].Value());
        break;
      }
    }
  }
  return findings;
}

// The records a form cannot tell apart: one record type, device kind and form.
std::string Kin(std::uint16_t type, std::uint8_t kind, const std::string& form) {
  return std::to_string(type) + "/" + std::to_string(kind) + "/" + form;
}

struct Shown {
  const Decoded* record;
  std::string form;
  FormContent content;
  std::set<std::string> given;  // the keys the record gives, shown or not
};

TEST(DecodedForms, EveryRecordFindsItsValuesInItsForm) {
  std::vector<Decoded> records = HalvineRecords();
  for (Decoded& d : PexlorRecords()) records.push_back(std::move(d));
  std::vector<Shown> shown;
  // By record type, device kind and form: the keys that any scanning type or variant of
  // it gives (Kin).
  std::map<std::string, std::set<std::string>> siblings;
  std::map<std::string, std::vector<std::string>> findings;  // by record and view
  for (const Decoded& d : records)
    for (const char* view : {"ORIGIN", "STANDART"}) {
      const std::string name = record_form_name(d.type, d.kind, view);
      if (name.rfind("Undefined", 0) == 0) continue;  // no form of its own
      const std::string path = kDist + "/xml/" + name + ".xml";
      auto preprocessor = create_xml_preprocessor(path, &d.params);
      ASSERT_TRUE(preprocessor) << name;
      std::size_t length = 0;
      const char* text = preprocessor->get_expanded_text(length);
      ASSERT_NE(text, nullptr) << name;
      pugi::xml_document document;
      ASSERT_TRUE(document.load_buffer(text, length)) << name;
      Shown s{&d, name, ReadForm(document), {}};
      std::string raw;
      ASSERT_TRUE(platform::ReadFileBytes(path, raw));
      const std::set<std::string> loops = LoopKeys(raw);
      std::vector<std::string>& what = findings[d.label + " in " + name];
      for (const CParameter& p : d.params) {
        s.given.insert(p.Name());
        if (!s.content.keys.count(p.Name()) && !s.content.editable.count(p.Name()) &&
            !loops.count(p.Name()))
          what.push_back("no place for " + p.Name());
      }
      if (s.content.images < d.frames)
        what.push_back(std::to_string(s.content.images) + " pictures for its " +
                       std::to_string(d.frames) + " frames");
      for (std::string& line : TableFindings(d, document)) what.push_back(std::move(line));
      siblings[Kin(DecodedAs(d.type), d.kind, name)].insert(s.given.begin(), s.given.end());
      shown.push_back(std::move(s));
    }
  for (const Shown& s : shown) {
    const Decoded& d = *s.record;
    const std::set<std::string>& others = siblings[Kin(DecodedAs(d.type), d.kind, s.form)];
    std::vector<std::string>& what = findings[d.label + " in " + s.form];
    for (const std::string& row : s.content.rows) {
      if (kWindowKeys.count(row)) continue;
      if (s.given.count(row)) continue;  // shown, or hidden by its item's availability
      if (others.count(row)) continue;   // another scanning type or variant gives it
      const auto settings = kSettingsOf.find(d.type);
      if (settings != kSettingsOf.end() &&
          siblings[Kin(settings->second, d.kind, s.form)].count(row))
        continue;
      what.push_back("blank row " + row);
    }
  }
  std::size_t failed = 0;
  for (const auto& [record, what] : findings) {
    if (what.empty()) continue;
    ++failed;
    std::string lines;
    for (const std::string& line : what) lines += "\n  " + line;
    ADD_FAILURE() << record << ":" << lines;
  }
  EXPECT_EQ(failed, 0u) << failed << " records differ from their forms";
}

}  // namespace
