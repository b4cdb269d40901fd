// Opens wheel-set protocols (5123) through the built Halvine.so in the viewer's order (load,
// init, YRT, work, parameters, picture, free) and prints, for each size, the time to open
// (the best of three), the time each defect zone adds to a record without zones (target:
// 5 ms at most) and the peak memory over the frames' own bytes (target: 1.5 at most), also
// as what the zones add over the record without zones, measured in a child process of its
// own for each size.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "decoders/common/DecoderHost.h"
#include "decoders/ruvelo/tests/WrittenRecord.h"

namespace {

struct Size {
  int channels;
  std::uint32_t zones;  // a channel
};

std::string Record(const Size& size) {
  std::vector<std::uint32_t> numbers, zones;
  for (int c = 0; c < size.channels; ++c) {
    numbers.push_back(static_cast<std::uint32_t>(c) + 1);
    zones.push_back(size.zones);
  }
  return WheelRecordOf(5123, numbers, zones);
}

// One opening as the viewer does it; the picture's bytes.
std::size_t Open(const std::string& plugin, const std::string& record) {
  DecoderHost host;
  if (host.Load(plugin) != 0) return 0;
  DecoderRelease release(host);
  host.InitRecord(reinterpret_cast<const std::uint8_t*>(record.data()),
                  static_cast<int>(record.size()), 5123, 4, 0);
  host.SetYRT(0);
  host.DoWork();
  void* parameters = nullptr;
  int length = host.GetParametersSize();
  host.GetParameters(&parameters, &length);
  DecoderBuffer owned(parameters);
  std::vector<std::uint8_t> picture;
  int pictureLength = 0;
  host.GetDefectImage(5123, picture, &pictureLength);
  return static_cast<std::size_t>(std::max(pictureLength, 0));
}

long long StatusKilobytes(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::string(key).size());
  return 0;
}

// The growth of the peak resident size while one opening runs, in a child of its own.
long long PeakBytes(const std::string& plugin, const std::string& record) {
  int pipe[2];
  if (::pipe(pipe) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    const long long before = StatusKilobytes("VmRSS:");
    Open(plugin, record);
    const long long peak = (StatusKilobytes("VmHWM:") - before) * 1024;
    (void)!::write(pipe[1], &peak, sizeof peak);
    ::_exit(0);
  }
  ::close(pipe[1]);
  long long peak = -1;
  if (::read(pipe[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) peak = -1;
  ::close(pipe[0]);
  ::waitpid(child, nullptr, 0);
  return peak;
}

}  // namespace

int main() {
  HalvineFolder folder(KL_TEST_DIST_DIR);
  const std::string plugin = folder.Plugin();
  const Size sizes[] = {{3, 0}, {3, 10}, {5, 100}};
  double base = 0;
  long long basePeak = 0;
  int failures = 0;
  for (const Size& size : sizes) {
    const std::string record = Record(size);
    const int zones = size.channels * static_cast<int>(size.zones);
    const std::size_t frameBytes = static_cast<std::size_t>(zones + 1) * kFrame;
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      if (Open(plugin, record) != frameBytes) ++failures;
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const long long peak = PeakBytes(plugin, record);
    if (zones == 0) {
      base = best;
      basePeak = peak;
    }
    std::printf("%d channels x %u zones: %d frames, opened in %.1f ms", size.channels, size.zones,
                zones + 1, best * 1000);
    if (zones > 0)
      std::printf(", %.2f ms a zone over the record without zones (target 5)",
                  (best - base) * 1000 / zones);
    std::printf("; peak %.1f MB, %.2f x the frames' %.1f MB (target 1.5)", peak / 1e6,
                static_cast<double>(peak) / static_cast<double>(frameBytes), frameBytes / 1e6);
    if (zones > 0)
      std::printf(", the zones' frames %.2f x their bytes over the record without zones",
                  static_cast<double>(peak - basePeak) / (static_cast<double>(zones) * kFrame));
    std::printf("\n");
  }
  std::printf("%d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
