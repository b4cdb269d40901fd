#include "viewer/forms/FormDescription.h"

#include <charconv>
#include <exception>

#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/ReadStatus.h"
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

const char* ModelSuffix(std::uint8_t deviceType) {
  static const char* const kSuffixes[] = {"_XXX", "_71",   "_62",   "_54",    "_45",
                                          "_36",  "_NR58", "_NR67", "_NR240M"};
  return deviceType <= 8 ? kSuffixes[deviceType] : kSuffixes[0];
}

void SetLanguageError(viewer::LastError& error, int number) {
  error.set_last_error_text(KLResources::instance().language_text(number).c_str(),
                            viewer::kErrorUndefined);
}

// Leaves the expanded text of a form that failed for its author; a failure to write it
// changes nothing of the load's result.
void WriteErrorXml(const char* text, std::size_t length) {
  platform::WriteFileAtomic(platform::ProgramFile(kErrorXmlFile),
                            std::string_view(text ? text : "", text ? length : 0));
}

// An attribute value as it is quoted in a failure text: short enough for the error state.
std::string Quoted(std::string_view value) {
  constexpr std::size_t kMaxChars = 24;
  std::string shown = platform::Utf8Left(value, kMaxChars);
  if (shown.size() < value.size()) shown += "...";
  return "\"" + shown + "\"";
}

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

std::string record_form_name(std::uint16_t recordType, std::uint8_t deviceType,
                             std::string_view viewMode) {
  if (recordType == 8) return "VideoFrame";
  std::string_view key = viewMode.substr(0, 8);
  key = key.substr(0, key.find('\0'));
  return std::string(RecordName(recordType)) + ModelSuffix(deviceType) + "_" + std::string(key);
}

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

std::int32_t header_position_code(std::string_view text) {
  if (text == "hpLeft" || text == "2") return kHeaderLeft;
  return kHeaderAbove;
}

std::int32_t header_align_code(std::string_view text) {
  if (text == "hahCenter" || text == "havCenter") return 2;
  if (text == "hahRight" || text == "havBottom") return 3;
  return 1;
}

std::int32_t field_type_code(std::string_view text) {
  if (text == "PMT_EditField") return PMT_EditField;
  if (text == "PMT_StaticText") return PMT_StaticText;
  if (text == "PMT_MultiLineField") return PMT_MultiLineField;
  return PMT_Parameter;
}

InitElement_cl::InitElement_cl(pugi::xml_node node, std::uint8_t kind) : node_(node), kind_(kind) {}

bool InitElement_cl::read_text(const char* attribute, std::string& out) {
  pugi::xml_attribute found = node_.attribute(attribute);
  if (!found) return false;
  out = found.value();
  return true;
}

bool InitElement_cl::read_bool(const char* attribute, bool& out, std::string& failure) {
  std::string text;
  if (!read_text(attribute, text)) return true;
  std::int32_t number = 0;
  if (EqualsNoCase(text, "true")) {
    out = true;
  } else if (EqualsNoCase(text, "false")) {
    out = false;
  } else if (ParseInt(text, number)) {
    out = number != 0;
  } else {
    failure = std::string(node_.name()) + " " + Quoted(name_) + ": " + attribute + "=" +
              Quoted(text) + " is not a boolean";
    return false;
  }
  return true;
}

bool InitElement_cl::read_int(const char* attribute, std::int32_t& out, std::string& failure) {
  std::string text;
  if (!read_text(attribute, text)) return true;
  if (ParseInt(text, out)) return true;
  failure = std::string(node_.name()) + " " + Quoted(name_) + ": " + attribute + "=" +
            Quoted(text) + " is not a number";
  return false;
}

bool InitElement_cl::read_common(std::string& failure) {
  std::string word;
  read_text("name", name_);
  read_text("header", header_);
  if (!read_bool("visible", visible_, failure)) return false;
  if (!read_int("rowPos", rowPos_, failure)) return false;
  if (!read_int("colPos", colPos_, failure)) return false;
  if (!read_bool("hvisible", hvisible_, failure)) return false;
  read_text("descr", descr_);
  if (read_text("hposition", word)) hposition_ = header_position_code(word);
  if (read_text("halign", word)) halign_ = header_align_code(word);
  if (!read_bool("htype", htype_, failure)) return false;
  if (!read_bool("hstate", hstate_, failure)) return false;
  if (!read_int("width", width_, failure)) return false;
  return read_int("height", height_, failure);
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

std::unique_ptr<CElementModel> InitElement_cl::read(std::string& failure) {
  if (!node_ || !read_common(failure)) return nullptr;
  std::unique_ptr<CElementModel> model;
  switch (kind_) {
    case kElementRecord: model = std::make_unique<CRecordModel>(values()); break;
    case kElementSection: model = std::make_unique<CSectionModel>(values()); break;
    case kElementGroup: model = std::make_unique<CGroupModel>(values()); break;
    case kElementParameter: {
      std::string measure, value, type;
      bool editable = false, locked = false;
      std::int32_t strlength = 0, strcount = 0;
      read_text("measure", measure);
      read_text("value", value);
      if (!read_bool("editable", editable, failure) || !read_bool("locked", locked, failure))
        return nullptr;
      read_text("type", type);
      if (!read_int("strlength", strlength, failure) || !read_int("strcount", strcount, failure))
        return nullptr;
      model = std::make_unique<CParameterModel>(values(), measure, value, editable, locked,
                                                field_type_code(type), strlength, strcount);
      break;
    }
    case kElementImage: model = std::make_unique<CImageModel>(values(), width_, height_); break;
    case kElementTable: {
      std::int32_t colCount = 0;
      if (!read_int("colCount", colCount, failure)) return nullptr;
      model = std::make_unique<CTableModel>(values(), colCount);
      break;
    }
    case kElementPanel: model = std::make_unique<CPanelModel>(values()); break;
    case kElementTableColumn:
      model = std::make_unique<CTableColumnModel>(values(), width_);
      break;
    default: return nullptr;
  }
  for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    std::uint8_t childKind = child_element_kind(kind_, child.name());
    if (childKind == 0) continue;
    std::unique_ptr<CElementModel> childModel = InitElement_cl(child, childKind).read(failure);
    if (!childModel) return nullptr;
    model->add_child(std::move(childModel));
  }
  return model;
}

std::unique_ptr<CRecordModel> load_form_description(const std::string& fileName,
                                                    const FormLoadOptions& options,
                                                    viewer::LastError& error) {
  const char* text = nullptr;
  std::size_t length = 0;
  try {
    std::unique_ptr<XmlPreprocessor> preprocessor =
        create_xml_preprocessor(platform::ProgramFile("xml/" + fileName), options.parameters);
    if (!preprocessor) {
      SetLanguageError(error, kTextNoPreprocessor);
      return nullptr;
    }
    if (options.dropPictureSection) preprocessor->remove_element(0, "sImage");
    text = preprocessor->get_expanded_text(length);
    if (!options.document) {
      SetLanguageError(error, kTextNoDocument);
      return nullptr;
    }
    pugi::xml_parse_result parsed;
    try {
      parsed = options.document->load_buffer(text ? text : "", length, pugi::parse_default,
                                             pugi::encoding_utf8);
    } catch (...) {
      SetLanguageError(error, kTextParseFailed);
      WriteErrorXml(text, length);
      return nullptr;
    }
    if (!parsed) {
      std::string description =
          platform::ReadStatus::Error(static_cast<std::size_t>(parsed.offset),
                                      parsed.description())
              .Describe();
      error.set_last_error_text(description.c_str(), viewer::kErrorUndefined);
      WriteErrorXml(text, length);
      return nullptr;
    }
    // A document element that is not a Record is read as the record all the same.
    std::string failure;
    std::unique_ptr<CElementModel> root =
        InitElement_cl(options.document->document_element(), kElementRecord).read(failure);
    if (!root) {
      if (failure.empty())
        SetLanguageError(error, kTextParseFailed);
      else
        error.set_last_error_text(failure.c_str(), viewer::kErrorUndefined);
      WriteErrorXml(text, length);
      return nullptr;
    }
    return std::unique_ptr<CRecordModel>(static_cast<CRecordModel*>(root.release()));
  } catch (const std::exception&) {
    // Out of memory while expanding or reading: the text of a failed load.
    SetLanguageError(error, kTextNoStream);
    return nullptr;
  }
}

std::unique_ptr<CRecordModel> find_form_description(const std::string& formName,
                                                    const FormLoadOptions& options,
                                                    viewer::LastError& error) {
  const std::string own = formName + ".xml";
  if (platform::FileExists(platform::ProgramFile("xml/" + own)))
    return load_form_description(own, options, error);
  if (platform::FileExists(platform::ProgramFile(std::string("xml/") + kUndefinedFormFile)))
    return load_form_description(kUndefinedFormFile, options, error);
  return nullptr;
}
