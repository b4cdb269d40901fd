// The exports of Pexlor.so, the decoder plug-in of the NR240 eddy-current instrument.
#include "decoders/common/DecoderExports.h"
#include "decoders/nr240/PexlorPlugin.h"

KL_DECODER_EXPORTS(Pexlor())
