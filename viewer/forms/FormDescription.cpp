/*
 * Finds and reads a record's form description. The record type, device type and view key give a
 * form name, and the name picks an XML file in the program's xml folder, or the undefined-form
 * file. The preprocessor expands that file into a buffer that a pugixml document parses in place.
 * InitElement_cl then walks the document from its root element, reading each element's attributes
 * into slots and building the model tree depth-first. Each failure leaves a text in the caller's
 * LastError and returns null, and a failed parse or a failed tree also writes the expanded text to
 * the error file. The models copy their texts, so the tree does not depend on the document once it
 * is built.
 */
#include "viewer/forms/FormDescription.h"

#include <charconv>
#include <exception>
#include <initializer_list>
#include <iterator>

#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCodec.h"
#include "runtime/KLResources.h"
#include "viewer/LastError.h"
#include "viewer/forms/XmlPreprocessor.h"

namespace {

// Language texts of the loader's failures.
constexpr int kTextNoPreprocessor = 189;
constexpr int kTextNoStream = 190;
constexpr int kTextNoDocument = 191;
constexpr int kTextParseFailed = 192;
constexpr int kTextAtPosition = 235;

// Maps a record type to the first part of its form name. Several pairs of types share one name,
// and a type not listed gives "Undefined".
const char* RecordName(std::uint16_t recordType) {
  switch (recordType) {
    case 4: return "ReportShort";
    case 8: return "VideoFrame";
    case 256: case 257: return "SettingsUZ";
    case 259: case 1027: return "ProtocolA";
    case 512: case 513: return "SettingsUZT";
    case 517: case 20997: return "ReportUZT";
    case 768: case 769: return "SettingsVT";
    case 771: return "ProtocolVT";
    case 1024: return "SettingsUSK";
    case 1280: return "SettingsTOFD";
    case 1283: return "ProtocolA_TOFD";
    case 1536: return "SettingsSVK";
    case 1539: return "ProtocolSVK";
    case 4355: return "ProtocolB";
    case 5123: return "ProtocolB_USK";
    case 5379: return "ProtocolB_TOFD";
    case 13824: return "SettingsSPS";
    case 13827: return "ProtocolSPS";
    case 13828: return "ReportSPS";
    case 30211: return "ProtocolSPS_CONTROL";
    default: return "Undefined";
  }
}

// Indexed by device type. Any type above 8 falls back to the first entry, so the table must keep
// nine entries.
const char* ModelSuffix(std::uint8_t deviceType) {
  static const char* const kSuffixes[] = {"_XXX", "_71",   "_62",   "_54",    "_45",
                                          "_36",  "_NR58", "_NR67", "_NR240M"};
  return deviceType <= 8 ? kSuffixes[deviceType] : kSuffixes[0];
}

// Every language-text failure gets kErrorUndefined as its code. The text is looked up by number at
// the moment of the failure, so it follows whichever language is loaded then.
void SetLanguageError(viewer::LastError& error, int number) {
  error.set_last_error_text(KLResources::instance().language_text(number).c_str(),
                            viewer::kErrorUndefined);
}

// Leaves the expanded text of a form that failed for its author; a failure to write it
// changes nothing of the load's result.
void WriteErrorXml(const char* text, std::size_t length) {
  // A null text writes an empty file rather than reading from null.
  platform::WriteFileAtomic(platform::ProgramFile(kErrorXmlFile),
                            std::string_view(text ? text : "", text ? length : 0));
}

// An attribute value as it is quoted in a failure text: short enough for the error state.
std::string Quoted(std::string_view value) {
  // A 30-character value keeps its first 24 characters, as platform::Utf8Left counts them, and
  // then gains "...". A value of 24 characters or fewer is quoted whole.
  constexpr std::size_t kMaxChars = 24;
  std::string shown = platform::Utf8Left(value, kMaxChars);
  if (shown.size() < value.size()) shown += "...";
  return "\"" + shown + "\"";
}

// Accepts only a whole decimal number. Spaces at both ends and one leading '+' are dropped, and a
// '-' is left to from_chars. For example, " +12 " gives 12, while "12px" and "" fail. A value
// beyond the int32 range fails through from_chars' out-of-range error. out is written only on
// success.
bool ParseInt(std::string_view text, std::int32_t& out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

// Only text is folded to lower case, and only ASCII letters, so word must be given in lower case.
// "TRUE" matches "true", but a word such as "True" can never match.
bool EqualsNoCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

// Record type 8 ignores the device and the view and always gives one form. Otherwise the view key
// is cut to 8 bytes and then at its first NUL. For example, type 256, device 2 and view "ORIGIN"
// give "SettingsUZ_62_ORIGIN".
std::string record_form_name(std::uint16_t recordType, std::uint8_t deviceType,
                             std::string_view viewMode) {
  if (recordType == 8) return "VideoFrame";
  std::string_view key = viewMode.substr(0, 8);
  key = key.substr(0, key.find('\0'));
  return std::string(RecordName(recordType)) + ModelSuffix(deviceType) + "_" + std::string(key);
}

// Names the child elements a reader accepts under a parent kind; 0 means the child is skipped.
// Only Record, Section, Group and Table take children, and names are compared case-sensitively.
std::uint8_t child_element_kind(std::uint8_t parentKind, std::string_view elementName) {
  switch (parentKind) {
    case kElementRecord:
      return elementName == "Section" ? kElementSection : 0;
    case kElementSection:
      if (elementName == "Group") return kElementGroup;
      if (elementName == "Image") return kElementImage;
      if (elementName == "Table") return kElementTable;
      if (elementName == "Panel") return kElementPanel;
      return 0;
    case kElementGroup:
      return elementName == "Parameter" ? kElementParameter : 0;
    case kElementTable:
      return elementName == "TableColumn" ? kElementTableColumn : 0;
    default:
      return 0;
  }
}

// Either the word "hpLeft" or the digit "2" selects left. Any other text, including an empty one,
// means above.
std::int32_t header_position_code(std::string_view text) {
  if (text == "hpLeft" || text == "2") return kHeaderLeft;
  return kHeaderAbove;
}

// The horizontal and vertical words share codes: a centre word gives 2, right or bottom gives 3,
// and anything else gives 1.
std::int32_t header_align_code(std::string_view text) {
  if (text == "hahCenter" || text == "havCenter") return 2;
  if (text == "hahRight" || text == "havBottom") return 3;
  return 1;
}

// An unknown type word falls back to PMT_Parameter instead of failing the element.
std::int32_t field_type_code(std::string_view text) {
  if (text == "PMT_EditField") return PMT_EditField;
  if (text == "PMT_StaticText") return PMT_StaticText;
  if (text == "PMT_MultiLineField") return PMT_MultiLineField;
  return PMT_Parameter;
}

namespace {

// The attribute names by slot.
constexpr std::string_view kAttributeNames[] = {
    "name",  "header", "visible", "rowPos", "colPos",    "hvisible", "descr",
    "hposition", "halign", "htype", "hstate", "width",   "height",   "measure",
    "value", "editable", "locked", "type",  "strlength", "strcount", "colCount"};
// The assert checks only the count. A slot is used as an index into this array, so the order of
// the names must line up with the Attribute slots as well.
static_assert(std::size(kAttributeNames) == InitElement_cl::kAttributeCount);

// The slot of an attribute name; kAttributeCount for a name the reader does not know.
// Only the names that begin with the same letter are compared.
InitElement_cl::Attribute AttributeSlot(std::string_view name) {
  using A = InitElement_cl::Attribute;
  // Compares the whole name with each candidate slot's name. A name that starts with a listed
  // letter but matches none of them, or differs only in case, gives kAttributeCount.
  auto among = [name](std::initializer_list<A> slots) {
    for (A slot : slots)
      if (kAttributeNames[slot] == name) return slot;
    return InitElement_cl::kAttributeCount;
  };
  // An empty name is switched on '\0' and so lands on the default.
  switch (name.empty() ? '\0' : name[0]) {
    case 'c': return among({A::kColPos, A::kColCount});
    case 'd': return among({A::kDescr});
    case 'e': return among({A::kEditable});
    case 'h':
      return among({A::kHeader, A::kHvisible, A::kHposition, A::kHalign, A::kHtype, A::kHstate,
                    A::kHeight});
    case 'l': return among({A::kLocked});
    case 'm': return among({A::kMeasure});
    case 'n': return among({A::kName});
    case 'r': return among({A::kRowPos});
    case 's': return among({A::kStrlength, A::kStrcount});
    case 't': return among({A::kType});
    case 'v': return among({A::kVisible, A::kValue});
    case 'w': return among({A::kWidth});
    default: return InitElement_cl::kAttributeCount;
  }
}

}  // namespace

InitElement_cl::InitElement_cl(pugi::xml_node node, std::uint8_t kind) : node_(node), kind_(kind) {}

// The slots keep pointers into the document's attribute values, which stay valid as long as the
// document does. A repeated attribute keeps its first value, and unknown names are ignored.
void InitElement_cl::collect_attributes() {
  for (pugi::xml_attribute attribute = node_.first_attribute(); attribute;
       attribute = attribute.next_attribute()) {
    const Attribute slot = AttributeSlot(attribute.name());
    if (slot != kAttributeCount && attributes_[slot] == nullptr)
      attributes_[slot] = attribute.value();
  }
}

// An absent attribute returns false and leaves out untouched, so the caller's default stands.
bool InitElement_cl::read_text(Attribute attribute, std::string_view& out) const {
  if (attributes_[attribute] == nullptr) return false;
  out = attributes_[attribute];
  return true;
}

// For example, a Group named g1 with rowPos="x" gives: Group "g1": rowPos="x" is not a number.
std::string InitElement_cl::conversion_failure(Attribute attribute, std::string_view text,
                                               const char* what) const {
  return std::string(node_.name()) + " " + Quoted(name_) + ": " +
         std::string(kAttributeNames[attribute]) + "=" + Quoted(text) + " is not " + what;
}

// An absent attribute is not a failure: the result is true and out is left unchanged. The method
// accepts true or false in any letter case, or any integer, where non-zero means true. A word such
// as "yes" fails and leaves a text in failure.
bool InitElement_cl::read_bool(Attribute attribute, bool& out, std::string& failure) const {
  std::string_view text;
  if (!read_text(attribute, text)) return true;
  std::int32_t number = 0;
  if (EqualsNoCase(text, "true")) {
    out = true;
  } else if (EqualsNoCase(text, "false")) {
    out = false;
  } else if (ParseInt(text, number)) {
    out = number != 0;
  } else {
    failure = conversion_failure(attribute, text, "a boolean");
    return false;
  }
  return true;
}

// An absent attribute gives true with out unchanged. A bad number also leaves out unchanged,
// because ParseInt writes only on success.
bool InitElement_cl::read_int(Attribute attribute, std::int32_t& out,
                              std::string& failure) const {
  std::string_view text;
  if (!read_text(attribute, text)) return true;
  if (ParseInt(text, out)) return true;
  failure = conversion_failure(attribute, text, "a number");
  return false;
}

// The name is read before anything that can fail, so every conversion failure can quote it. The
// first failing conversion stops the reading and leaves the later fields at their defaults. Width
// and height are read for every kind, although only images and table columns use them.
bool InitElement_cl::read_common(std::string& failure) {
  std::string_view word;
  read_text(kName, name_);
  read_text(kHeader, header_);
  if (!read_bool(kVisible, visible_, failure)) return false;
  if (!read_int(kRowPos, rowPos_, failure)) return false;
  if (!read_int(kColPos, colPos_, failure)) return false;
  if (!read_bool(kHvisible, hvisible_, failure)) return false;
  read_text(kDescr, descr_);
  // hposition and halign never fail, because unknown words map to default codes.
  if (read_text(kHposition, word)) hposition_ = header_position_code(word);
  if (read_text(kHalign, word)) halign_ = header_align_code(word);
  if (!read_bool(kHtype, htype_, failure)) return false;
  if (!read_bool(kHstate, hstate_, failure)) return false;
  if (!read_int(kWidth, width_, failure)) return false;
  return read_int(kHeight, height_, failure);
}

ElementValues InitElement_cl::values() const {
  ElementValues values;
  values.name = name_;
  values.header = header_;
  values.descr = descr_;
  values.visible = visible_;
  values.rowPos = rowPos_;
  values.colPos = colPos_;
  values.hvisible = hvisible_;
  values.hposition = hposition_;
  values.halign = halign_;
  values.htype = htype_;
  values.hstate = hstate_;
  return values;
}

// A null node gives null with failure left empty, and the loader then reports a general parse
// failure.
std::unique_ptr<CElementModel> InitElement_cl::read(std::string& failure) {
  if (!node_) return nullptr;
  collect_attributes();
  if (!read_common(failure)) return nullptr;
  std::unique_ptr<CElementModel> model;
  switch (kind_) {
    case kElementRecord: model = std::make_unique<CRecordModel>(values()); break;
    case kElementSection: model = std::make_unique<CSectionModel>(values()); break;
    case kElementGroup: model = std::make_unique<CGroupModel>(values()); break;
    // A Parameter's own attributes are read only here, and absent ones keep false and 0.
    case kElementParameter: {
      std::string_view measure, value, type;
      bool editable = false, locked = false;
      std::int32_t strlength = 0, strcount = 0;
      read_text(kMeasure, measure);
      read_text(kValue, value);
      if (!read_bool(kEditable, editable, failure) || !read_bool(kLocked, locked, failure))
        return nullptr;
      read_text(kType, type);
      if (!read_int(kStrlength, strlength, failure) || !read_int(kStrcount, strcount, failure))
        return nullptr;
      model = std::make_unique<CParameterModel>(values(), measure, value, editable, locked,
                                                field_type_code(type), strlength, strcount);
      break;
    }
    case kElementImage: model = std::make_unique<CImageModel>(values(), width_, height_); break;
    case kElementTable: {
      std::int32_t colCount = 0;
      if (!read_int(kColCount, colCount, failure)) return nullptr;
      model = std::make_unique<CTableModel>(values(), colCount);
      break;
    }
    case kElementPanel: model = std::make_unique<CPanelModel>(values()); break;
    case kElementTableColumn:
      model = std::make_unique<CTableColumnModel>(values(), width_);
      break;
    default: return nullptr;
  }
  // Children are counted first, so the children vector is reserved once and no model moves while
  // the tree grows. Non-element nodes and names not accepted under this kind are skipped in both
  // passes.
  std::size_t accepted = 0;
  for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && child_element_kind(kind_, child.name()) != 0)
      ++accepted;
  if (accepted == 0) return model;
  model->reserve_children(accepted);
  for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    std::uint8_t childKind = child_element_kind(kind_, child.name());
    if (childKind == 0) continue;
    // The tree is built depth-first. A child's failure discards this element and everything built
    // under it so far, and the child's failure text is the one passed up.
    std::unique_ptr<CElementModel> childModel = InitElement_cl(child, childKind).read(failure);
    if (!childModel) return nullptr;
    model->add_child(std::move(childModel));
  }
  return model;
}

std::unique_ptr<CRecordModel> load_form_description(const std::string& fileName,
                                                    const FormLoadOptions& options,
                                                    viewer::LastError& error) {
  try {
    std::unique_ptr<XmlPreprocessor> preprocessor =
        create_xml_preprocessor(platform::ProgramFile("xml/" + fileName), options.parameters);
    if (!preprocessor) {
      SetLanguageError(error, kTextNoPreprocessor);
      return nullptr;
    }
    // The removal happens before the expanded length is taken, so the picture section never
    // reaches the document.
    if (options.dropPictureSection) preprocessor->remove_element(0, "sImage");
    // The expanded text goes straight into a buffer the document takes over and parses in
    // place, NUL-terminated as the parser's own copy would be; the text of a failed load is
    // built again from the preprocessor's lines for "error.xml".
    const std::size_t length = preprocessor->expanded_length();
    // The buffer is allocated with pugixml's own allocation function so that the document can
    // later free it with the matching deallocation function. The extra byte holds the terminator.
    auto* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(length + 1));
    if (buffer == nullptr) {
      SetLanguageError(error, kTextNoStream);
      return nullptr;
    }
    preprocessor->write_expanded_text(buffer);
    buffer[length] = '\0';
    // The document is checked only after the buffer is filled, so here the buffer must be released
    // by hand with pugixml's deallocation function.
    if (!options.document) {
      pugi::get_memory_deallocation_function()(buffer);
      SetLanguageError(error, kTextNoDocument);
      return nullptr;
    }
    // The error.xml text is taken again from the preprocessor, because the buffer now belongs to
    // the document and in-place parsing changes it.
    auto writeErrorXml = [&preprocessor] {
      std::size_t expandedLength = 0;
      const char* text = preprocessor->get_expanded_text(expandedLength);
      WriteErrorXml(text, expandedLength);
    };
    pugi::xml_parse_result parsed;
    try {
      // The size passed here includes the terminator written above.
      parsed = options.document->load_buffer_inplace_own(buffer, length + 1, pugi::parse_default,
                                                         pugi::encoding_utf8);
    } catch (...) {
      SetLanguageError(error, kTextParseFailed);
      writeErrorXml();
      return nullptr;
    }
    // A text of the form's own failure names the file first, so that it stays when the
    // text is cut to the length the error keeps.
    auto setFormError = [&error, &fileName](const std::string& text) {
      error.set_last_error_text(("xml/" + fileName + ": " + text).c_str(),
                                viewer::kErrorUndefined);
    };
    if (!parsed) {
      // Why and where the parser stopped, in the library's own language texts (the
      // parser's words and "at" without them).
      const KLResources& texts = KLResources::instance();
      // When the status has no language text, pugixml's own description is used. The result reads
      // like "<why> at 120", where 120 is the byte offset into the expanded text.
      std::string why = texts.language_text(parse_status_text(parsed.status));
      if (why.empty()) why = parsed.description();
      std::string at = texts.language_text(kTextAtPosition);
      if (at.empty()) at = "at";
      setFormError(why + " " + at + " " + std::to_string(parsed.offset));
      writeErrorXml();
      return nullptr;
    }
    // A document element that is not a Record is read as the record all the same.
    std::string failure;
    // The root is always read as kElementRecord, so the model built is a CRecordModel, which is
    // what makes the static_cast on the return valid.
    std::unique_ptr<CElementModel> root =
        InitElement_cl(options.document->document_element(), kElementRecord).read(failure);
    if (!root) {
      // An empty failure text means no conversion failed, for example when the document has no
      // element, so the general parse-failure text is used.
      if (failure.empty())
        SetLanguageError(error, kTextParseFailed);
      else
        setFormError(failure);
      writeErrorXml();
      return nullptr;
    }
    return std::unique_ptr<CRecordModel>(static_cast<CRecordModel*>(root.release()));
  } catch (const std::exception&) {
    // Out of memory while expanding or reading: the text of a failed load.
    SetLanguageError(error, kTextNoStream);
    return nullptr;
  }
}

// status_ok has no text (0). Every other status maps to a text number offset from
// kTextParseStatusBase by the status's enum value.
int parse_status_text(pugi::xml_parse_status status) {
  return status == pugi::status_ok ? 0 : kTextParseStatusBase + static_cast<int>(status);
}

// Prefers the form's own file, otherwise the shared undefined form. The result is the bare file
// name relative to xml/, or empty when neither file exists.
std::string form_description_file(const std::string& formName) {
  const std::string own = formName + ".xml";
  if (platform::FileExists(platform::ProgramFile("xml/" + own))) return own;
  if (platform::FileExists(platform::ProgramFile(std::string("xml/") + kUndefinedFormFile)))
    return kUndefinedFormFile;
  return {};
}

// When neither file exists, this returns null and leaves error untouched.
std::unique_ptr<CRecordModel> find_form_description(const std::string& formName,
                                                    const FormLoadOptions& options,
                                                    viewer::LastError& error) {
  const std::string file = form_description_file(formName);
  if (file.empty()) return nullptr;
  return load_form_description(file, options, error);
}
