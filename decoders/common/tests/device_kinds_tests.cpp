// The plug-in choices of the viewer window and of the report generator (the header-field
// export's rule is pinned by the viewer's tests).
#include <gtest/gtest.h>

#include <string>

#include "decoders/common/DeviceKinds.h"

namespace {

struct Case {
  int deviceKind;
  std::int32_t recordType;
  const char* file;  // null: no plug-in
};

std::string Name(const char* file) { return file ? file : "none"; }

void Check(DecoderUse use, const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(Name(DecoderFile(use, static_cast<std::uint8_t>(c->deviceKind), c->recordType)),
              Name(c->file))
        << "device kind " << c->deviceKind << ", record type " << c->recordType;
  }
}

}  // namespace

TEST(DeviceKinds, ViewChoosesByDeviceKindThenThicknessReport) {
  const Case cases[] = {
      {1, 259, "Halvine.so"},  {3, 4355, "Halvine.so"},  {5, 517, "Halvine.so"},
      {7, 8, "Halvine.so"},
      // The device-kind rows come first: a thickness report of kind 4 goes to Halvine.
      {4, 20997, "Halvine.so"},
      {6, 517, "Morvask.so"},  {6, 20997, "Morvask.so"},
      // A thickness report of any kind without its own row is the NR58's, also before
      // the NR240 row.
      {2, 20997, "Morvask.so"}, {0, 20997, "Morvask.so"}, {8, 20997, "Morvask.so"},
      {8, 771, "Pexlor.so"},
      // Kind 0 is turned into 4 by the caller; unturned it has no row.
      {0, 259, nullptr},       {2, 259, nullptr},        {9, 4, nullptr},
      {255, 517, nullptr},     {2, kAnyRecordType, nullptr},
  };
  Check(DecoderUse::View, std::begin(cases), std::end(cases));
}

TEST(DeviceKinds, ReportChoosesByDeviceKindOnly) {
  const Case cases[] = {
      {0, 259, "Halvine.so"}, {1, 259, "Halvine.so"}, {4, 20997, "Halvine.so"},
      {5, 517, "Halvine.so"}, {7, 8, "Halvine.so"},   {6, 20997, "Morvask.so"},
      {6, 259, "Morvask.so"}, {8, 771, "Pexlor.so"},  {8, 20997, "Pexlor.so"},
      // Kind 3 has a plug-in for the viewer, none for the report.
      {3, 259, nullptr},      {2, 20997, nullptr},    {9, 20997, nullptr},
      {255, 4, nullptr},
  };
  Check(DecoderUse::Report, std::begin(cases), std::end(cases));
}
