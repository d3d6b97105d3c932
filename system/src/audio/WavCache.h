#pragma once
#include "os/Platform.h"

class FilePath;
class Loader;

// The load manager's "wav" loader: a raw file loader that reads the platform's cached form of
// the WAV file (Synth::CacheWav), made in-process when it is missing or older than the WAV.
Loader *WavFactory(const FilePath &path, bool front);

// Converts a mono 16-bit WAV file into the cached sample form of the platform (ADPCM for the
// console, PCM for the others) and writes it to `cached`. False, with the notices of the WAV
// reader, when the WAV gives no data or the file cannot be written.
bool CacheWavFile(const char *wav, const char *cached, Platform platform);
