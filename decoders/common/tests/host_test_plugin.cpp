// A decoder plug-in for the tests of DecoderHost. It exports DllInitRecord, DllDoWork,
// DllGetDefectImageSize, DllGetDefectImage and DllFree only. The record is a text
// "<init> <size> <written>": DllInitRecord answers <init>, DllGetDefectImageSize <size>,
// and DllGetDefectImage fills the first <written> bytes (as far as the buffer holds) with
// 0xAB and reports <written>. Every export call appends its name as one line to
// "calls.txt" beside the plug-in.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Export.h"
#include "platform/ProgramFolder.h"

namespace {

int g_size = 0;
int g_written = 0;

void Note(const char* call) {
  const std::string path =
      platform::ModuleFolder(reinterpret_cast<const void*>(&Note)) + "calls.txt";
  if (std::FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", call);
    std::fclose(f);
  }
}

}  // namespace

KL_EXPORT int DllInitRecord(const unsigned char* data, int len, int, int, int) {
  Note("DllInitRecord");
  if (!data || len <= 0) return -1;
  const std::string text(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len));
  int init = -1;
  g_size = g_written = 0;
  std::sscanf(text.c_str(), "%d %d %d", &init, &g_size, &g_written);
  return init;
}
KL_EXPORT int DllDoWork() {
  Note("DllDoWork");
  return 0;
}
KL_EXPORT int DllGetDefectImageSize() {
  Note("DllGetDefectImageSize");
  return g_size;
}
KL_EXPORT int DllGetDefectImage(int, void* dst, int* len) {
  Note("DllGetDefectImage");
  const int room = len ? *len : 0;
  const int fill = g_written < room ? g_written : room;
  if (dst && fill > 0) std::memset(dst, 0xAB, static_cast<std::size_t>(fill));
  if (len) *len = g_written;
  return 0;
}
KL_EXPORT int DllFree() {
  Note("DllFree");
  g_size = g_written = 0;
  return 0;
}
