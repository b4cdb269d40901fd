#pragma once
// The contract between a decoder plug-in (Halvine.so, Morvask.so, Pexlor.so) and its hosts
// (the viewer library and the report generator): twelve C exports, their result codes and
// the release of the buffers they hand out. A host opens the plug-in by absolute path,
// binds the exports by name and, for one record, calls DllInitRecord, optionally
// DllSetYRT, DllDoWork, the getters it needs and DllFree.

// Result codes shared by all exports.
enum DecoderResult : int {
  kDecoderOk = 0,
  kDecoderNothing = -1,    // nothing to do, or not supported
  kDecoderNoTexts = -2,    // language texts missing
  kDecoderNoMemory = -3,   // out of memory
};

// The bytes of one DefectImage frame: 640 x 480 pixels of u32 0x00RRGGBB, rows top down.
constexpr int kDefectImageFrameSize = 640 * 480 * 4;

// Heads of the twelve exports, in the order in which hosts bind them.
using DllInitRecordFn = int (*)(const unsigned char* data, int len, int recordType,
                                int deviceKind, int headerOnly);
using DllGetParametersFn = int (*)(void** out, int* len);
using DllGetParametersSizeFn = int (*)();
using DllInitRecordHeaderFn = int (*)(unsigned char* data, int len, int recordType);
using DllGetRecordHeaderFieldsFn = int (*)(void** out, int* len);
using DllGetRecordHeaderFieldsSizeFn = int (*)();
using DllGetDefectImageFn = int (*)(int recordType, void* dst, int* len);
using DllGetDefectImageSizeFn = int (*)();
using DllDoWorkFn = int (*)();
using DllSetYRTFn = int (*)(int mode);
using DllFreeFn = int (*)();
using DllGetSerializedRecordFn = int (*)(void** out, int* len);

// The entry of the program's own host, not one of the twelve: DllInitRecord without the
// input copy. The plug-in reads the record where the host holds it, and the host keeps the
// bytes unchanged until DllFree or the next record. A plug-in without it is given the
// record through DllInitRecord.
using DllInitLentRecordFn = DllInitRecordFn;

// Buffers that DllGetParameters, DllGetRecordHeaderFields and DllGetSerializedRecord hand
// out belong to the host, which releases them with this function.
inline void FreeDecoderBuffer(void* buffer) { delete[] static_cast<unsigned char*>(buffer); }
