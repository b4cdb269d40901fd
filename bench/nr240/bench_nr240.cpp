// Decodes 10,000 NR240 protocols (320 x 260 picture, handed out as a frame) and 10,000
// reports of 50 entries through the exports of the built Pexlor.so, in the viewer's call
// order, and in the same run fills 10,000 frames of 640 x 480 with memcpy. Prints the
// records per second and the ratio of the protocol rate to the frame-fill rate.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/PluginDecoder.h"
#include "testsupport/NR240Fixture.h"

namespace {

constexpr int kCount = 10000;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  PluginDecoder decoder;
  if (!decoder.Open(std::string(KL_BENCH_DIST_DIR) + "/Pexlor.so")) return 1;

  NR240RecordSpec protocolSpec;
  protocolSpec.picture = BuildNR240Picture({320, 260});
  const std::string protocol = BuildNR240Record(protocolSpec);
  const std::string report = BuildNR240Record(NR240ReportSpec(50));

  std::size_t bytesOut = 0;
  int failures = 0;
  auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < kCount; ++n) decoder.Decode(protocol, 771, 8, true, bytesOut, failures);
  const double protocolRate = kCount / Seconds(start);

  start = std::chrono::steady_clock::now();
  for (int n = 0; n < kCount; ++n) decoder.Decode(report, 4, 8, false, bytesOut, failures);
  const double reportRate = kCount / Seconds(start);

  constexpr std::size_t kFrameBytes = 640 * 480 * 4;
  std::vector<unsigned char> source(kFrameBytes, 0x5A), target(kFrameBytes);
  std::size_t check = 0;
  start = std::chrono::steady_clock::now();
  for (int n = 0; n < kCount; ++n) {
    source[static_cast<std::size_t>(n) % kFrameBytes] = static_cast<unsigned char>(n);
    std::memcpy(target.data(), source.data(), kFrameBytes);
    check += target[static_cast<std::size_t>(n * 7919) % kFrameBytes];
  }
  const double frameRate = kCount / Seconds(start);

  std::printf("NR240 protocols (320 x 260 picture): %.0f records per second\n", protocolRate);
  std::printf("NR240 reports (50 entries): %.0f records per second\n", reportRate);
  std::printf("frame fills (640 x 480, memcpy): %.0f per second (check %zu)\n", frameRate, check);
  std::printf("protocol rate / frame-fill rate: %.3f (%zu bytes handed out, %d failures)\n",
              protocolRate / frameRate, bytesOut, failures);
  return failures == 0 ? 0 : 1;
}
