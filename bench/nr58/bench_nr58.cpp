// Decodes 10,000 NR58 thickness reports through the exports of the built Morvask.so, in
// the viewer's call order, and prints the records per second.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/PluginDecoder.h"
#include "testsupport/NR58Fixture.h"

int main() {
  constexpr int kRecords = 10000;
  PluginDecoder decoder;
  if (!decoder.Open(std::string(KL_BENCH_DIST_DIR) + "/Morvask.so")) return 1;

  // A set of reports with 1 to 99 measurements, statistics on and off.
  std::vector<std::string> records;
  for (int i = 0; i < 16; ++i) {
    ReportSpec report;
    report.statisticsMode = i % 2;
    report.limitMode = static_cast<std::uint8_t>(i % 4);
    report.measurements.assign(static_cast<std::size_t>(1 + i * 98 / 15), MeasurementSpec{});
    for (std::size_t m = 0; m < report.measurements.size(); ++m)
      report.measurements[m].thickness = 4.0f + 0.01f * static_cast<float>(m);
    records.push_back(NR58Record(report));
  }

  std::size_t bytesOut = 0;
  int failures = 0;
  auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < kRecords; ++n)
    decoder.Decode(records[static_cast<std::size_t>(n) % records.size()], bytesOut, failures);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("NR58 decoding: %d records in %.3f s, %.0f records per second "
              "(%zu bytes handed out, %d failures); target: at least 50000 records per second\n",
              kRecords, seconds, kRecords / seconds, bytesOut, failures);
  return failures == 0 ? 0 : 1;
}
