#pragma once
#include "midi/Midi.h"
#include "utl/Str.h"
#include <vector>

class BinStream;
class MidiReceiver;
class MeasureMap;
class MultiTempoTempoMap;
class TempoMap;

// Reads a standard MIDI file (format 1, ticks per quarter note) from a big-endian stream and
// hands its events to a receiver at 480 ticks per quarter note, building the tempo map and the
// time-signature map as it goes. A malformed file (bad headers, a truncated file or chunk, a
// length that runs past its chunk, a tempo or division of 0) is a failure in every
// configuration; after one the reader stops at its end state.
class MidiReader {
public:
    enum State { kStart = 0, kNewTrack = 1, kInTrack = 2, kEnd = 3 };

    struct Midi {
        unsigned char mStatus;
        unsigned char mData1;
        unsigned char mData2;
    };
    typedef bool MidiLess(const Midi &a, const Midi &b);

    MidiReader(BinStream &stream, MidiReceiver &receiver);
    ~MidiReader();
    MidiReader(const MidiReader &) = delete;
    MidiReader &operator=(const MidiReader &) = delete;

    void ReadAllTracks();
    // True while more tracks follow.
    bool ReadTrack();
    void ReadNextEvent();
    void SkipCurrentTrack();

    const char *GetFilename() const;
    State GetState() const { return mState; }
    // Track headers read so far: 1 while in the first track.
    int CurTrack() const { return mCurTrackIndex; }
    const char *CurTrackName() const { return mCurTrackName.c_str(); }
    int NumTracks() const { return mNumTracks; }
    int TicksPerQuarter() const { return mTicksPerQuarter; }
    const MeasureMap &GetMeasureMap() const;
    const TempoMap *GetTempoMap() const;
    // A failure stopped the reading.
    bool Failed() const { return mFailed; }

    static bool DefaultMidiLess(const Midi &a, const Midi &b);

private:
    void ReadFileHeader();
    void ReadTrackHeader();
    void ReadEvent();
    void ReadSystemEvent(unsigned char status, int tick);
    void ReadMetaEvent(int tick);
    void EndTrack();
    // The signature the map already has in force from the start of that measure.
    bool SignatureInForce(int measure, int numerator, int denominator) const;
    void DeliverBuffer();

    // Reading inside the current chunk; a read that runs past it fails and stops the reader.
    bool Need(int bytes);
    bool ReadByte(unsigned char &b);
    bool ReadVarLen(MidiVarLenNumber &n);
    void Skip(int bytes);
    bool Fail(const char *msg);
    bool Check(bool ok, const char *cond, int line);

    BinStream *mStream;
    MidiReceiver *mReceiver;
    State mState;
    short mNumTracks;
    short mTicksPerQuarter;
    int mOutTicksPerQuarter;
    // Positions are kept here rather than asked of the stream for every byte.
    int mPos;
    int mFileLength;
    int mTrackEnd;
    int mCurTrackIndex;
    long long mAbsTime;
    unsigned char mRunningStatus;
    String mCurTrackName;
    std::vector<Midi> mMidiList;
    int mMidiListTick;
    MidiLess *mMidiLess;
    bool mOwnMaps;
    MultiTempoTempoMap *mTempoMap;
    MeasureMap *mMeasureMap;
    bool mFailed;
};
