// Every Ruvelo record fixture cut at every length, through both call orders of the built
// Halvine.so: nothing but the whole record decodes, and nothing reads past the bytes given.
#include <gtest/gtest.h>

#include "testsupport/HalvineHost.h"

TEST_F(Halvine, EveryFixtureCutAtEveryLengthDecodes) {
  std::vector<std::string> fixtures = {ShortReportRecord(4), Record(259, 4, 2), Record(1027, 2),
                                       Record(5123, 2), Record(13827, 2), Record(517, 1),
                                       Record(771, 5), Record(1536, 4), Record(8, 7)};
  for (const std::string& fixture : fixtures) {
    for (std::size_t n = 1; n <= fixture.size(); ++n) {
      const std::string cut = fixture.substr(0, n);
      // Each DllInitRecord drops the record before it.
      HalvineDecoded full = DecodeFull(host, cut, 0, 4, true);
      EXPECT_EQ(full.init, 0);
      HalvineDecoded header = DecodeHeader(host, cut);
      // Only the whole record decodes.
      EXPECT_EQ(header.parameters > 0, n == fixture.size()) << n;
    }
  }
}
