/*
 * Reads the song's MIDI file through a FileLoader and hands the bytes out from memory. Load starts
 * the read, polling IsLoaded moves the finished bytes from the loader to the panel, and GetBuffer
 * lends them until FreeBuffer or Unload.
 */
#include "game/flow/MidiLoaderPanel.h"
#include "game/flow/GameConfig.h"
#include "obj/Data.h"
#include "obj/LoaderFile.h"
#include "os/Debug.h"
#include "utl/FilePath.h"
#include "utl/Mem.h"
#include <cstring>

MidiLoaderPanel *TheMidiLoader = nullptr;

MidiLoaderPanel::MidiLoaderPanel() : mLoader(nullptr), mBuffer(nullptr), mSize(0) {}

MidiLoaderPanel::~MidiLoaderPanel() {
    if (TheMidiLoader == this) TheMidiLoader = nullptr;
    delete mLoader;
    MemFree(mBuffer);
}

void MidiLoaderPanel::Load() {
    ORV_ASSERT(!TheMidiLoader);
    TheMidiLoader = this;
    ORV_ASSERT(!mLoader && !mBuffer);
    DataArray *audio = TheGameConfig ? TheGameConfig->GetSongAudioData() : nullptr;
    // Without song data no loader is made, so IsLoaded answers true while HasBuffer stays false.
    if (!ORV_CHECK(audio)) return;
    FilePath path(".", audio->FindArray("midi_file")->Str(1));
    mFile = path.c_str();
    mLoader = new FileLoader(path, path.c_str(), false);
    UIPanel::Load();
}

// Polling has a side effect: the first call after the read ends takes the buffer, which the panel
// must then free, and deletes the loader.
bool MidiLoaderPanel::IsLoaded() {
    if (mLoader && mLoader->IsLoaded()) {
        mBuffer = mLoader->Buffer();
        mSize = mLoader->Size();
        delete mLoader;
        mLoader = nullptr;
        // Checked in both configurations: without it the song has no chart to play.
        if (!mBuffer || mSize <= 0) {
            MemFree(mBuffer);
            mBuffer = nullptr;
            mSize = 0;
            ORV_FAIL("Could not read the song's MIDI file %s", mFile.c_str());
        }
    }
    return mLoader == nullptr;
}

void MidiLoaderPanel::Unload() {
    FreeBuffer();
    if (TheMidiLoader == this) TheMidiLoader = nullptr;
    UIPanel::Unload();
}

void MidiLoaderPanel::SetBuffer(const std::string &bytes) {
    FreeBuffer();
    // At least one byte is allocated, so empty input still gives a non-null buffer, with size 0.
    mBuffer = MemAlloc((int)bytes.size() > 0 ? (int)bytes.size() : 1, "MidiLoader");
    if (!bytes.empty()) memcpy(mBuffer, bytes.data(), bytes.size());
    mSize = (int)bytes.size();
    if (!TheMidiLoader) TheMidiLoader = this;
}

void MidiLoaderPanel::GetBuffer(void *&buffer, int &size) {
    // Checked in both configurations: a null buffer would be read as a song.
    if (!ORV_CHECK(mBuffer)) {
        // The caller gets a valid address with size 0; it points to a static byte and must not be
        // freed.
        static char sNone;
        buffer = &sNone;
        size = 0;
        return;
    }
    buffer = mBuffer;
    size = mSize;
}

// Also drops a read still in progress, but leaves TheMidiLoader as it is.
void MidiLoaderPanel::FreeBuffer() {
    delete mLoader;
    mLoader = nullptr;
    MemFree(mBuffer);
    mBuffer = nullptr;
    mSize = 0;
}
