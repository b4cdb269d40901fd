// The shipped forms against what the decoders give: every record type, device kind and
// scanning type that Halvine and Pexlor decode, built from its layout and decoded in the
// viewer's order, is matched with the form that record_form_name picks for it in either
// view, expanded with the record's own parameters (so its loops run the record's counts):
// - every key the form names is one the decoder gives for a record of that form (the
//   scanning type and the device variant choose among them), or one the window fills;
// - every parameter the decoder gives has a place in the form;
// - the form holds a picture for every frame the window shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "decoders/ruvelo/tests/HalvineHost.h"
#include "decoders/ruvelo/tests/WrittenRecord.h"
#include "testsupport/NR240Fixture.h"
#include "viewer/forms/FormDescription.h"
#include "viewer/forms/XmlPreprocessor.h"
#include "viewer/window/RecordView.h"

namespace {

// The keys the window fills itself: the company names of "Interface.cfg".
const std::set<std::string> kWindowKeys = {"pFirma", "pSubFirma"};

struct Decoded {
  std::string label;
  std::uint16_t type = 0;
  std::uint8_t kind = 0;
  ParameterQueue params;
  std::size_t frames = 0;
};

// What an expanded form names and shows.
struct FormContent {
  std::set<std::string> keys;      // the Parameter elements read from the record
  std::set<std::string> editable;  // the fields the operator's edits fill
  std::size_t images = 0;
};

FormContent ReadForm(const std::string& expanded) {
  FormContent form;
  pugi::xml_document document;
  EXPECT_TRUE(document.load_buffer(expanded.data(), expanded.size()));
  for (pugi::xml_node section : document.document_element().children("Section")) {
    form.images += static_cast<std::size_t>(
        std::distance(section.children("Image").begin(), section.children("Image").end()));
    for (pugi::xml_node group : section.children("Group"))
      for (pugi::xml_node parameter : group.children("Parameter")) {
        const std::string name = parameter.attribute("name").value();
        if (parameter.attribute("editable").as_bool())
          form.editable.insert(name);
        else
          form.keys.insert(name);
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

// The description codes of a wheel-set record's list.
constexpr std::uint32_t kDescription[] = {0xC0010000, 0xC0020000, 0xC0030000, 0xC0040000,
                                          0xC0050000, 0xC0060000, 0xC0190000, 0xC0070000,
                                          0xC0080000, 0xC0090000, 0xC00A0000, 0x80010000,
                                          0xC00B0000};

// A renderer state of the type, layout and variant text with something in every table and
// count: report entries, scans, scanner zones and configurations, thickness measurements,
// a description list.
void FullState(RendererState& s, std::uint16_t type, std::uint8_t layout,
               const std::string& variant) {
  for (DeviceRecordHeader* h :
       {&s.settings.header, &s.shortReport.header, &s.thickness.header,
        &s.thickness.protocolHeader, &s.eddy.header, &s.protocolRecord.header,
        &s.scanner.header, &s.channels.header, &s.channels.protocolHeader})
    h->layoutVersion = layout;
  s.protocolRecord.header.recordType = type;
  std::copy(variant.begin(), variant.end(), s.settings.variantText.begin());
  for (std::uint32_t code : kDescription) s.info.codes[s.info.codeCount++] = code;
  s.shortReport.entryCount = 2;
  for (std::size_t i = 0; i < 2; ++i) {
    s.shortReport.entries[i].codes[0] = 0xC0190000;
    s.shortReport.entries[i].codeCount = 1;
  }
  s.scanner.zoneCount = 3;
  s.scanner.info.SetZoneCount(3);
  s.scanner.configCount = 2;
  s.scanner.configs[0].number = 10;
  s.scanner.configs[1].number = 11;
  s.scans.scanCount = 2;
  for (std::size_t i = 0; i < 2; ++i) {
    s.scans.table[i].configNumber = 10;
    s.scans.table[i].zoneWord = static_cast<std::uint32_t>(i + 1);
  }
  s.thickness.count = 3;
  for (std::size_t i = 0; i < 3; ++i) s.thickness.table[i].thickness = 3.0f + static_cast<float>(i);
}

std::string Label(std::uint16_t type, std::uint8_t kind, int scanning,
                  const std::string& variant = "") {
  return std::to_string(type) + " kind " + std::to_string(kind) + " scanning " +
         std::to_string(scanning) + (variant.empty() ? "" : " variant " + variant);
}

bool Among(std::initializer_list<int> list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<Decoded> HalvineRecords() {
  std::vector<Decoded> records;
  HalvineFolder folder(kDist, 2);  // English: the variant letters are Latin
  DecoderHost host;
  EXPECT_EQ(host.Load(folder.Plugin()), 0) << host.LoadError();
  const std::uint16_t types[] = {4,    256,  257,  259,  512,  513,   517,   768,   769,
                                 771,  1024, 1027, 1280, 1281, 1283,  1536,  1537,  1539,
                                 4355, 5123, 5379, 13824, 13825, 13827, 13828, 30211};
  for (std::uint16_t type : types)
    for (std::uint8_t kind : {1, 3, 4, 5, 7}) {
      // The scanning type chooses the description of these types; the device variant
      // (the first letter of the version text) the keys of these kinds.
      const bool scanned = Among({4, 259, 517, 771, 1283, 1539, 4355, 5123, 5379, 13828}, type);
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
          records.push_back(
              {label, type, kind, std::move(d.params), FramesShown(type, d.pictureLength)});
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
    records.push_back(
        {Label(type, 8, 0), type, 8, std::move(d.params), FramesShown(type, d.pictureLength)});
  }
  return records;
}

TEST(DecodedForms, EveryFormShowsWhatItsRecordGives) {
  std::vector<Decoded> records = HalvineRecords();
  for (Decoded& d : PexlorRecords()) records.push_back(std::move(d));
  std::map<std::string, std::set<std::string>> findings;  // by form: what is wrong
  // By form: the keys it names and the keys its records give. A key that only some of a
  // form's records give (by scanning type or device variant) keeps its place, empty for
  // the others.
  std::map<std::string, std::set<std::string>> named, given;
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
      const FormContent form = ReadForm(std::string(text, length));
      std::string raw;
      ASSERT_TRUE(platform::ReadFileBytes(path, raw));
      const std::set<std::string> loops = LoopKeys(raw);
      named[name].insert(form.keys.begin(), form.keys.end());
      for (const CParameter& p : d.params) {
        given[name].insert(p.Name());
        if (!form.keys.count(p.Name()) && !form.editable.count(p.Name()) &&
            !loops.count(p.Name()))
          findings[name].insert("has no place for " + p.Name() + " of " + d.label);
      }
      if (form.images < d.frames)
        findings[name].insert(std::to_string(form.images) + " pictures for the " +
                              std::to_string(d.frames) + " frames of " + d.label);
    }
  for (const auto& [name, keys] : named)
    for (const std::string& key : keys)
      if (!given[name].count(key) && !kWindowKeys.count(key))
        findings[name].insert("names " + key + ", which none of its records gives");
  std::size_t shown = 0;
  for (const auto& [form, what] : findings)
    for (const std::string& line : what)
      if (++shown <= 200) ADD_FAILURE() << form << ": " << line;
  EXPECT_TRUE(findings.empty()) << findings.size() << " forms differ from their records";
}

}  // namespace
