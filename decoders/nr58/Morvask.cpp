// The exports of Morvask.so, the decoder plug-in of the NR58 thickness gauge.
#include "decoders/common/DecoderExports.h"
#include "decoders/nr58/MorvaskPlugin.h"

KL_DECODER_EXPORTS(Morvask())
