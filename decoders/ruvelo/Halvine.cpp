// The exports of Halvine.so, the decoder plug-in of the Ruvelo instrument family.
#include "decoders/common/DecoderExports.h"
#include "decoders/ruvelo/HalvinePlugin.h"

KL_DECODER_EXPORTS(Halvine())
