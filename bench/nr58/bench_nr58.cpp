// Decodes 10,000 NR58 thickness reports through the exports of the built Morvask.so, in
// the viewer's call order, and prints the records per second.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "decoders/common/DecoderContract.h"
#include "testsupport/NR58Fixture.h"
#include "platform/SharedLibrary.h"

int main() {
  constexpr int kRecords = 10000;
  const std::string path = std::string(KL_BENCH_DIST_DIR) + "/Morvask.so";
  platform::SharedLibrary lib;
  if (!lib.Open(path)) {
    std::fprintf(stderr, "%s\n", lib.Error().c_str());
    return 1;
  }
  auto init = lib.Function<DllInitRecordFn>("DllInitRecord");
  auto yrt = lib.Function<DllSetYRTFn>("DllSetYRT");
  auto work = lib.Function<DllDoWorkFn>("DllDoWork");
  auto parameters = lib.Function<DllGetParametersFn>("DllGetParameters");
  auto serialized = lib.Function<DllGetSerializedRecordFn>("DllGetSerializedRecord");
  auto release = lib.Function<DllFreeFn>("DllFree");
  if (!init || !yrt || !work || !parameters || !serialized || !release) {
    std::fprintf(stderr, "%s: exports missing\n", path.c_str());
    return 1;
  }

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
  for (int n = 0; n < kRecords; ++n) {
    const std::string& record = records[static_cast<std::size_t>(n) % records.size()];
    if (init(reinterpret_cast<const unsigned char*>(record.data()), static_cast<int>(record.size()),
             20997, 6, 0) != 0)
      ++failures;
    yrt(0);
    work();
    void* out = nullptr;
    int len = 0;
    if (parameters(&out, &len) <= 0) ++failures;
    bytesOut += static_cast<std::size_t>(len);
    FreeDecoderBuffer(out);
    out = nullptr;
    if (serialized(&out, &len) != 0) ++failures;
    bytesOut += static_cast<std::size_t>(len);
    FreeDecoderBuffer(out);
    release();
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("NR58 decoding: %d records in %.3f s, %.0f records per second "
              "(%zu bytes handed out, %d failures)\n",
              kRecords, seconds, kRecords / seconds, bytesOut, failures);
  return failures == 0 ? 0 : 1;
}
