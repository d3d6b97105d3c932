#pragma once
// What the song targets share: the input's bytes as a MIDI file stream, and inputs laid out as
// a song followed by a script of actions.
#include "utl/BufStream.h"
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Bytes read as the song's "fuzz.mid". A buffer stream fails on a null buffer, so an empty
// input gets one byte of room that is never read.
class MidiStream : public BufStream {
public:
    MidiStream(const uint8_t *data, size_t size)
        : BufStream((void *)(size ? data : &kEmpty), (int)size, false) {}
    virtual const char *Name() const { return "fuzz.mid"; }

private:
    static constexpr uint8_t kEmpty = 0;
};

// The last byte (mod 128) is the script's length; the script stands before it and the song
// takes the rest.
struct SongAndScript {
    const uint8_t *mSong;
    size_t mSongLen;
    const uint8_t *mScript;
    size_t mScriptLen;
};

inline SongAndScript SplitSongAndScript(const uint8_t *data, size_t size) {
    size_t scriptLen = data[size - 1] % 128;
    if (scriptLen + 1 > size) scriptLen = size - 1;
    size_t songLen = size - 1 - scriptLen;
    return {data, songLen, data + songLen, scriptLen};
}

} // namespace fuzz
