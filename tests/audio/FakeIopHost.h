#pragma once
// The control link's sources built for the test module: the sound processor's SIF calls.
// Included through ORV_CTL_HOST.
#include "platform/sif/IopSifRpc.h"

#define ORV_CTL_SIF Iop
