#pragma once
#include <cstdint>
#include <cstring>

// The pieces of a standard MIDI file that the reader and the writer share.

// A chunk type: four bytes as they stand in the file.
class MidiChunkID {
public:
    MidiChunkID() { memset(mID, 0, sizeof(mID)); }
    explicit MidiChunkID(const char *id) { memcpy(mID, id, sizeof(mID)); }
    bool operator==(const MidiChunkID &o) const { return memcmp(mID, o.mID, sizeof(mID)) == 0; }
    bool operator!=(const MidiChunkID &o) const { return !(*this == o); }
    const unsigned char *Bytes() const { return mID; }
    unsigned char *Bytes() { return mID; }

    static const MidiChunkID kMThd;
    static const MidiChunkID kMTrk;

private:
    unsigned char mID[4];
};

// A variable-length number: seven bits a byte, the top bit set on every byte but the last.
struct MidiVarLenNumber {
    MidiVarLenNumber() : mValue(0) {}
    explicit MidiVarLenNumber(uint32_t v) : mValue(v) {}
    uint32_t mValue;
    // Valid files use at most four bytes.
    static const int kMaxBytes = 4;
    static const uint32_t kMaxValue = 0x0fffffff;
};

inline bool MidiIsStatus(unsigned char b) { return (b & 0x80) != 0; }

// Channel message kinds (the high nibble of the status).
enum MidiStatus {
    kMidiNoteOff = 0x80,
    kMidiNoteOn = 0x90,
    kMidiPolyPressure = 0xA0,
    kMidiControlChange = 0xB0,
    kMidiProgramChange = 0xC0,
    kMidiChannelPressure = 0xD0,
    kMidiPitchBend = 0xE0,
    kMidiSysEx = 0xF0,
    kMidiSysExEscape = 0xF7,
    kMidiMeta = 0xFF,
};

// Meta event types.
enum MidiMetaType {
    kMetaSequenceNumber = 0x00,
    kMetaText = 0x01,
    kMetaCopyright = 0x02,
    kMetaTrackName = 0x03,
    kMetaInstrument = 0x04,
    kMetaLyric = 0x05,
    kMetaMarker = 0x06,
    kMetaCuePoint = 0x07,
    kMetaProgramName = 0x08,
    kMetaDeviceName = 0x09,
    kMetaChannelPrefix = 0x20,
    kMetaPort = 0x21,
    kMetaEndOfTrack = 0x2F,
    kMetaTempo = 0x51,
    kMetaSmpteOffset = 0x54,
    kMetaTimeSig = 0x58,
    kMetaKeySig = 0x59,
    kMetaSequencerSpecific = 0x7F,
};

// The resolution of every song time: ticks per quarter note.
const int kMidiTicksPerBeat = 480;
