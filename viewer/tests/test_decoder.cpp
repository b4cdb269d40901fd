// A decoder plug-in for the tests of the viewer library. What it does is chosen by the
// first byte of the record:
//   'F'  DllInitRecord fails with -1;
//   'N'  no header fields are handed out;
//   'P'  the header fields are the record's remaining bytes, handed out as they are;
//   'X'  DllDoWork throws;
//   'S'  the serialized record is the record's remaining bytes;
//   'I'  the picture holds as many frames as the second byte says, frame f filled with the
//        pixel value f + 1;
//   'B'  three blobs follow, each a 32-bit little-endian length and its bytes: the
//        parameter list, the serialized record and the picture; a picture of one byte n
//        stands for n frames of 640 x 480 whose rows 0 to 119 are red, the rest green on
//        the left half and blue on the right.
// Every export call appends its name as one line to "calls.txt" beside the plug-in.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoders/common/DecoderContract.h"
#include "platform/Export.h"
#include "platform/ProgramFolder.h"

namespace {

std::vector<unsigned char> g_record;

void Note(const char* call) {
  const std::string path =
      platform::ModuleFolder(reinterpret_cast<const void*>(&Note)) + "calls.txt";
  if (std::FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", call);
    std::fclose(f);
  }
}

char Mode() { return g_record.empty() ? '\0' : static_cast<char>(g_record[0]); }

// Blob i of a 'B' record; empty when the record does not hold it.
std::string Blob(int i) {
  if (Mode() != 'B') return {};
  std::size_t at = 1;
  for (int k = 0;; ++k) {
    if (at > g_record.size() || g_record.size() - at < 4) return {};
    std::uint32_t n = 0;
    std::memcpy(&n, g_record.data() + at, 4);
    at += 4;
    if (n > g_record.size() - at) return {};
    if (k == i) return std::string(reinterpret_cast<const char*>(g_record.data() + at), n);
    at += n;
  }
}

int HandOutBlob(int i, void** out, int* len) {
  const std::string blob = Blob(i);
  if (blob.empty() || !out || !len) return kDecoderNothing;
  auto* buffer = new unsigned char[blob.size()];
  std::memcpy(buffer, blob.data(), blob.size());
  *out = buffer;
  *len = static_cast<int>(blob.size());
  return 1;
}

int HandOut(void** out, int* len, char mode = 'P') {
  if (Mode() != mode || !out || !len) return kDecoderNothing;
  *len = static_cast<int>(g_record.size()) - 1;
  if (*len <= 0) return kDecoderNothing;
  auto* buffer = new unsigned char[static_cast<std::size_t>(*len)];
  std::memcpy(buffer, g_record.data() + 1, static_cast<std::size_t>(*len));
  *out = buffer;
  return 1;
}

}  // namespace

KL_EXPORT int DllInitRecord(const unsigned char* data, int len, int, int, int) {
  Note("DllInitRecord");
  if (len <= 0 || !data) return kDecoderNothing;
  g_record.assign(data, data + len);
  return Mode() == 'F' ? kDecoderNothing : kDecoderOk;
}
KL_EXPORT int DllDoWork() {
  Note("DllDoWork");
  if (Mode() == 'X') throw std::runtime_error("test decoder fails");
  return kDecoderOk;
}
KL_EXPORT int DllGetRecordHeaderFieldsSize() {
  Note("DllGetRecordHeaderFieldsSize");
  return Mode() == 'P' ? static_cast<int>(g_record.size()) - 1 : 0;
}
KL_EXPORT int DllGetRecordHeaderFields(void** out, int* len) {
  Note("DllGetRecordHeaderFields");
  return HandOut(out, len);
}
KL_EXPORT int DllGetParametersSize() {
  return Mode() == 'B' ? static_cast<int>(Blob(0).size()) : DllGetRecordHeaderFieldsSize();
}
KL_EXPORT int DllGetParameters(void** out, int* len) {
  return Mode() == 'B' ? HandOutBlob(0, out, len) : HandOut(out, len);
}
int Frames() {
  if (Mode() == 'B') {
    const std::string picture = Blob(2);
    return picture.size() == 1 ? static_cast<unsigned char>(picture[0]) : 0;
  }
  return Mode() == 'I' && g_record.size() > 1 ? g_record[1] : 0;
}
KL_EXPORT int DllGetDefectImage(int, void* dst, int* len) {
  if (!len) return kDecoderNothing;
  const int frames = Frames();
  if (frames == 0 || !dst || *len < frames * kDefectImageFrameSize) {
    *len = 0;
    return kDecoderNothing;
  }
  auto* pixels = static_cast<std::uint32_t*>(dst);
  for (int f = 0; f < frames; ++f)
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        *pixels++ = Mode() == 'I' ? static_cast<std::uint32_t>(f + 1)
                    : y < 120     ? 0xFF0000u
                    : x < 320     ? 0x00FF00u
                                  : 0x0000FFu;
  *len = frames * kDefectImageFrameSize;
  return kDecoderOk;
}
KL_EXPORT int DllGetDefectImageSize() {
  return Frames() > 0 ? Frames() * kDefectImageFrameSize : kDecoderNothing;
}
KL_EXPORT int DllSetYRT(int) { return kDecoderNothing; }
KL_EXPORT int DllGetSerializedRecord(void** out, int* len) {
  if (Mode() == 'S') return HandOut(out, len, 'S') > 0 ? kDecoderOk : kDecoderNothing;
  if (Mode() == 'B') return HandOutBlob(1, out, len) > 0 ? kDecoderOk : kDecoderNothing;
  return kDecoderOk;
}
KL_EXPORT int DllFree() {
  Note("DllFree");
  g_record.clear();
  return kDecoderOk;
}
