#pragma once
#include "utl/BufStream.h"
#include "utl/Str.h"
#include <vector>

// A song file read whole into memory, as the big-endian stream the MIDI reader reads: the song
// parser reads a file once per part, and from memory that costs no file reads.
class MidiFileStream : public BufStream {
public:
    explicit MidiFileStream(const char *file);
    // The file could not be opened or read.
    bool Failed() const { return mFailed; }
    virtual const char *Name() const { return mName.c_str(); }

private:
    std::vector<char> mBytes;
    String mName;
    bool mFailed;
};
