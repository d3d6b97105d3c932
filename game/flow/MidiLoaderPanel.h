#pragma once
#include <string>

// A song's MIDI file read ahead of the song screen, so the song database can parse it from
// memory. Present (TheMidiLoader) only while a preloaded buffer exists.
class MidiLoaderPanel {
public:
    MidiLoaderPanel();
    virtual ~MidiLoaderPanel();

    void SetBuffer(const std::string &bytes) { mBuffer = bytes; mHasBuffer = true; }
    bool HasBuffer() const { return mHasBuffer; }
    // The buffer must exist.
    void GetBuffer(void *&buffer, int &size);
    void FreeBuffer();

private:
    std::string mBuffer;
    bool mHasBuffer;
};

extern MidiLoaderPanel *TheMidiLoader;
