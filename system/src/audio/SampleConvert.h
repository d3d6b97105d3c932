#pragma once
#include "audio/Adpcm.h"
#include <cstdint>
#include <vector>

class BinStream;
class SampleData;

// Between the forms of sample data: the WAV cache, the sound tools and the tests convert
// through these.

// The frames as 16-bit samples: PCM as stored (little-endian), ADPCM decoded to its end.
std::vector<int16_t> SampleFrames(const SampleData &data);
// PCM data in the console's ADPCM form, padded with silence to whole groups of four blocks.
void SampleToADPCM(const SampleData &pcm, SampleData &out, const AdpcmLoop &loop = AdpcmLoop());

// A RIFF WAVE file of 16-bit PCM, `channels` samples interleaved per frame.
void WriteWav(BinStream &s, const int16_t *pcm, int frames, int channels, int rate);
std::vector<char> WavImage(const int16_t *pcm, int frames, int channels, int rate);
