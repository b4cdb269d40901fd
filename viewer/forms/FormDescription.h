#pragma once
// Form descriptions: the XML files in "xml/" of the program folder that say how a record
// type of a device model is shown in one view. This file names the file of a record,
// loads a file (template expansion, parsing) and reads it into the element models.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "decoders/common/ParameterStream.h"
#include "viewer/forms/ElementModels.h"

namespace viewer {
class LastError;
}

// The base name of the form of a record: record name, model suffix, "_" and the view key
// (at most 8 characters, ended at its first NUL); record type 8 gives "VideoFrame" alone.
std::string record_form_name(std::uint16_t recordType, std::uint8_t deviceType,
                             std::string_view viewMode);

// The fallback form of every record that has no form of its own.
inline constexpr char kUndefinedFormFile[] = "Undefined_XXX.xml";
// Where a form that failed to parse is left, expanded, for its author.
inline constexpr char kErrorXmlFile[] = "error.xml";

struct FormLoadOptions {
  const ParameterQueue* parameters = nullptr;  // the decoded record (the template's inputs)
  pugi::xml_document* document = nullptr;      // the viewer's document; keeps the parsed DOM
  bool dropPictureSection = false;             // remove the Section "sImage" before parsing
};

// The language text that tells why the parser stopped: kTextParseStatusBase + the parser's
// status; 0 for a document it read.
inline constexpr int kTextParseStatusBase = 240;
int parse_status_text(pugi::xml_parse_status status);

// The file of "xml/" that shows a record of the form name: "<formName>.xml", else
// "Undefined_XXX.xml"; empty when neither exists.
std::string form_description_file(const std::string& formName);

// Loads form_description_file(formName); null without an error when there is none.
std::unique_ptr<CRecordModel> find_form_description(const std::string& formName,
                                                    const FormLoadOptions& options,
                                                    viewer::LastError& error);

// Expands, parses and reads "xml/<fileName>". On failure: null, `error` set with code 7
// (and for a form that does not parse or read, "error.xml" holds the expanded text).
// Never throws.
std::unique_ptr<CRecordModel> load_form_description(const std::string& fileName,
                                                    const FormLoadOptions& options,
                                                    viewer::LastError& error);

// The reader of one element of the given kind and its accepted children.
class InitElement_cl {
 public:
  InitElement_cl(pugi::xml_node node, std::uint8_t kind);
  // The model of the element, or null with `failure` set when an attribute does not
  // convert (the text names the element, the attribute and the value).
  std::unique_ptr<CElementModel> read(std::string& failure);

  // The attributes the reader knows, each with its slot.
  enum Attribute : std::uint8_t {
    kName, kHeader, kVisible, kRowPos, kColPos, kHvisible, kDescr, kHposition, kHalign, kHtype,
    kHstate, kWidth, kHeight, kMeasure, kValue, kEditable, kLocked, kType, kStrlength, kStrcount,
    kColCount, kAttributeCount
  };

 private:
  // Takes the element's attributes in one walk; the first of a repeated name counts.
  void collect_attributes();
  bool read_common(std::string& failure);
  bool read_text(Attribute attribute, std::string_view& out) const;
  bool read_bool(Attribute attribute, bool& out, std::string& failure) const;
  bool read_int(Attribute attribute, std::int32_t& out, std::string& failure) const;
  std::string conversion_failure(Attribute attribute, std::string_view text,
                                 const char* what) const;
  ElementValues values() const;

  pugi::xml_node node_;
  std::uint8_t kind_;
  const char* attributes_[kAttributeCount] = {};  // the values present, else null
  std::string_view name_;
  std::string_view header_;
  std::string_view descr_;
  bool visible_ = true;
  bool hvisible_ = false;
  bool htype_ = false;
  bool hstate_ = false;
  std::int32_t rowPos_ = 0;
  std::int32_t colPos_ = 0;
  std::int32_t hposition_ = kHeaderAbove;
  std::int32_t halign_ = 1;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
};

// The kind of a child element under a parent of the given kind; 0 when it is not read.
std::uint8_t child_element_kind(std::uint8_t parentKind, std::string_view elementName);
// The attribute words: hposition ("hpAbove"/"1" 1, "hpLeft"/"2" 2, else 1), halign (the
// six words, else 1) and type (the four field kinds, else PMT_Parameter).
std::int32_t header_position_code(std::string_view text);
std::int32_t header_align_code(std::string_view text);
std::int32_t field_type_code(std::string_view text);
