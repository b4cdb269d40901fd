#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "decoders/common/CParameter.h"
#include "decoders/common/ParameterStream.h"

// The abstract record of the decoder plug-ins. A record class reads the plug-in's input
// copy and turns it into parameters, the parameter list (a TagParamList element) and the
// SerializedRecord that the exports hand out.
class CRecord {
 public:
  CRecord() = default;
  CRecord(const CRecord&) = delete;
  CRecord& operator=(const CRecord&) = delete;
  virtual ~CRecord() = default;

  // Parses the input and builds everything the getters hand out.
  virtual void DoWork() = 0;
  // Reads the input; false when the record cannot be read.
  virtual bool ParseRecord() = 0;
  // Makes the parameters of the record type (header parameters only in header-only mode).
  virtual void BuildParameters() = 0;
  // Fills the texts of parameters that are formatted late.
  virtual void FormatParameters() = 0;
  // Writes every parameter into `list` and sets `count`.
  virtual void BuildParameterList() = 0;
  // Builds `serialized` (or, in header-only mode, the list only).
  virtual void BuildSerializedRecord() = 0;

  std::int32_t listSize() const { return static_cast<std::int32_t>(list.size()); }
  std::int32_t serializedSize() const { return static_cast<std::int32_t>(serialized.size()); }

  // Appends a copy of the parameter.
  void AddParameter(const CParameter& parameter) { parameters.push_back(parameter); }

 protected:
  // Drops what an earlier DoWork built, so that a second run gives the same as the first.
  void ClearResults() {
    parameters.clear();
    list.clear();
    serialized.clear();
    count = headerCount = 0;
    serializedReady = false;
  }
  // The SerializedRecord: `front` (the prefix and the list), then the table elements, whose
  // buffer it takes over so that a large table is not copied (the table is left empty).
  void JoinSerialized(const std::string& front, std::string& tables) {
    serialized = std::move(tables);
    serialized.insert(0, front);
    tables.clear();
    serializedReady = true;
  }
  // The parameter list element of every parameter, and their count.
  void WriteList() {
    count = static_cast<std::int32_t>(parameters.size());
    list = WriteParameterList(parameters);
  }

 public:

  std::int32_t recordType = -1;
  std::int32_t deviceKind = -1;
  std::span<const std::uint8_t> input;  // the plug-in's input copy (or lent record), not owned
  std::string list;                     // TagParamList element
  std::string serialized;               // SerializedRecord
  std::int32_t count = 0;               // parameters in `list`
  std::int32_t headerCount = 0;         // header parameters
  bool serializedReady = false;
  bool headerOnly = false;
  ParameterQueue parameters;
};
