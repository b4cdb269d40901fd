#pragma once
// The decoder plug-in bound for the record being worked on: loaded by file name from the
// program folder, its twelve exports bound by name, each call wrapped. One plug-in at a
// time; it is loaded anew for every record and unloaded by decoder_free.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoders/common/DecoderContract.h"

namespace viewer {

// A buffer handed out by the plug-in, released with the contract's release function.
struct DecoderBufferRelease {
  void operator()(void* buffer) const { FreeDecoderBuffer(buffer); }
};
using DecoderBuffer = std::unique_ptr<void, DecoderBufferRelease>;

// Loads the plug-in file of the program folder and binds its exports (a missing name
// leaves a null entry); 0, or the error code of a failed load (ENOENT when the file is
// not there), which leaves the table as it was.
int bind_decoder(const std::string& fileName);
bool decoder_bound();
// The last load error, DllInitRecord result or unload error.
int decoder_last_result();

// The wrappers answer -1 when no plug-in is bound or the entry is missing.
int decoder_init_record(const std::uint8_t* data, int length, int recordType, int deviceKind,
                        int headerOnly);
int decoder_set_yrt(int mode);
int decoder_do_work();
int decoder_get_parameters(void** buffer, int* length);
int decoder_get_header_fields_size();
int decoder_get_header_fields(void** buffer, int* length);
int decoder_get_defect_image_size();
// A new zero-filled picture buffer of DllGetDefectImageSize bytes and DllGetDefectImage
// into it; *length receives the bytes written. A size of 0 or less gives an empty buffer,
// length 0 and no call.
int decoder_get_defect_image(int recordType, std::vector<std::uint8_t>& buffer, int* length);
int decoder_get_serialized_record(void** buffer, int* length);
// DllFree, then unloads the plug-in; the table is empty afterwards.
int decoder_free();

}  // namespace viewer
