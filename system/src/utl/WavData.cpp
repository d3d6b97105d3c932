/*
 * Has the WaveFile select its sample chunk, then opens it.
 */
#include "utl/WavData.h"
#include "utl/WavFile.h"

WaveFileData::WaveFileData(WaveFile &wav) : IDataChunk(wav.PrepareToProvideData()), mWaveFile(wav) {}
