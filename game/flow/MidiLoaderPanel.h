#pragma once
#include "ui/UIPanel.h"
#include <string>

class FileLoader;

// Reads the current song's MIDI file into memory while the song screen loads, so the song
// database parses it from memory. While it holds a load (or a buffer handed to it), it is
// TheMidiLoader; the song database takes the buffer and frees it once parsed.
class MidiLoaderPanel : public UIPanel {
    ORV_DECLARE_OBJECT(MidiLoaderPanel)
public:
    MidiLoaderPanel();
    virtual ~MidiLoaderPanel();

    void Load() override;
    void Unload() override;
    // The read has ended and its bytes are taken over; true too when nothing is being read.
    bool IsLoaded() override;

    // Bytes handed in place of a load (tools, tests): the panel becomes TheMidiLoader.
    void SetBuffer(const std::string &bytes);
    bool HasBuffer() const { return mBuffer != nullptr; }
    // The panel keeps the buffer; there must be one.
    void GetBuffer(void *&buffer, int &size);
    void FreeBuffer();

private:
    FileLoader *mLoader;
    void *mBuffer;
    int mSize;
    std::string mFile;
};

extern MidiLoaderPanel *TheMidiLoader;
