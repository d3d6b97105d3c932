/*
 * Applies a configuration array through the virtual setters, so each kind of microphone handles
 * the settings in its own way; integers above 0 turn the switches on.
 */
#include "audio/Mic.h"
#include "obj/Data.h"
#include "os/Debug.h"

void Mic::Set(const DataArray *data) {
    ORV_ASSERT(data);
    if (!data) return;
    static Symbol gain("gain"), dma("dma"), compressor("compressor");
    float g = 0;
    int d = 0;
    data->FindData(gain, g, true);
    data->FindData(dma, d, true);
    SetGain(g);
    SetDMA(d > 0);
    DataArray *comp = data->FindArray(compressor, true);
    if (!comp) return;
    SetCompressor(comp->Int(1) > 0);
    SetCompressorParam(comp->Float(2));
}
