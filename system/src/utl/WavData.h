#pragma once
#include "utl/RiffData.h"

class WaveFile;

// The sample bytes of a WAVE file: its "data" chunk as a stream.
class WaveFileData : public IDataChunk {
public:
    explicit WaveFileData(WaveFile &wav);
    WaveFile &File() const { return mWaveFile; }

private:
    WaveFile &mWaveFile;
};
