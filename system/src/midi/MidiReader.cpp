/*
 * Parses a format-1 MIDI file as a state machine: ReadNextEvent dispatches on mState, from the
 * file header to a track header to that track's events, then back to the next track header.
 * Channel messages collect in mMidiList until the output tick changes or the track ends, then go
 * out sorted; meta events reach the receiver as soon as they are parsed. A failure moves mState to
 * kEnd, so callers return as soon as a helper answers false. Receiver callbacks can also end the
 * track, which is why mState is tested again after messages are delivered.
 */
#include "midi/MidiReader.h"
#include "midi/MidiReceiver.h"
#include "midi/TempoMap.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/MeasureMap.h"
#include <algorithm>
#include <climits>

const MidiChunkID MidiChunkID::kMThd("MThd");
const MidiChunkID MidiChunkID::kMTrk("MTrk");

namespace {

// A chunk's type and length, as the file header and each track header begin.
class ChunkHeader {
public:
    ChunkHeader() : mLength(0) {}
    // The length is read in the stream's own byte order, hence the big-endian check in the
    // MidiReader constructor. mPos is not touched; the caller advances it by kChunkHeaderSize.
    void Read(BinStream &s) {
        s.Read(mID.Bytes(), 4);
        s >> mLength;
    }
    const MidiChunkID &ID() const { return mID; }
    unsigned int Length() const { return mLength; }

private:
    MidiChunkID mID;
    unsigned int mLength;
};

const int kChunkHeaderSize = 8;
const int kFileHeaderSize = 14;

// Note-offs rank first and note-ons last, so a note that ends on the tick where the same pitch
// starts again is closed before it is reopened.
int Rank(const MidiReader::Midi &m) {
    switch (m.mStatus & 0xF0) {
    case kMidiNoteOff: return 1;
    case kMidiControlChange: return 2;
    case kMidiProgramChange: return 3;
    case kMidiChannelPressure: return 4;
    case kMidiPitchBend: return 5;
    case kMidiPolyPressure: return 6;
    case kMidiNoteOn: return 7;
    default: return 8;
    }
}

}

// The file's own checks stay in every configuration: a bad file must never be read past.
#define MIDI_CHECK(cond) Check((cond), #cond, __LINE__)

// The stream and the receiver are kept by pointer and must outlive the reading. A little-endian
// stream fails here and leaves the state at kEnd, so no event is ever parsed from it.
MidiReader::MidiReader(BinStream &stream, MidiReceiver &receiver)
    : mStream(&stream), mReceiver(&receiver), mState(kStart), mNumTracks(0), mTicksPerQuarter(0),
      mOutTicksPerQuarter(kMidiTicksPerBeat), mPos(0), mFileLength(0), mTrackEnd(0), mCurTrackIndex(0),
      mAbsTime(0), mRunningStatus(0), mMidiListTick(-1), mMidiLess(DefaultMidiLess), mOwnMaps(true),
      mTempoMap(new MultiTempoTempoMap), mMeasureMap(new MeasureMap), mFailed(false) {
    MIDI_CHECK(!mStream->LittleEndian());
    mMidiList.reserve(16);
    mReceiver->SetMidiReader(this);
}

MidiReader::~MidiReader() {
    // Once a receiver has accepted the maps, deleting them is its job.
    if (mOwnMaps) {
        delete mTempoMap;
        delete mMeasureMap;
    }
}

const char *MidiReader::GetFilename() const { return mStream->Name(); }

const MeasureMap &MidiReader::GetMeasureMap() const { return *mMeasureMap; }

const TempoMap *MidiReader::GetTempoMap() const { return mTempoMap; }

bool MidiReader::DefaultMidiLess(const Midi &a, const Midi &b) { return Rank(a) < Rank(b); }

bool MidiReader::Fail(const char *msg) {
    // Copied: the report is built in the same rotating buffers as the message.
    String text(msg);
    mFailed = true;
    // Tracks count from 1; a track whose header is being read is already the one named.
    int track = mState == kNewTrack ? mCurTrackIndex + 1 : mCurTrackIndex;
    // The track number above depends on the old state, so the state may change only after it is
    // worked out.
    mState = kEnd;
    TheDebug.Fail(MakeString("%s\n(%s, track %d)", text.c_str(), GetFilename(), track));
    return false;
}

bool MidiReader::Check(bool ok, const char *cond, int line) {
    if (ok) return true;
    return Fail(MakeString("File: %s Line: %d Error: %s\n", FileNameOnly(__FILE__), line, cond));
}

// Only tests the limit; the caller advances mPos. The sum is made in long long so that a large
// count cannot wrap past the comparison.
bool MidiReader::Need(int bytes) {
    if (mPos + (long long)bytes <= mTrackEnd) return true;
    if (mState == kInTrack)
        return Fail(MakeString("MIDI event runs past the end of track %d", mCurTrackIndex));
    return Fail(MakeString("MIDI file %s is truncated", GetFilename()));
}

bool MidiReader::ReadByte(unsigned char &b) {
    if (!Need(1)) return false;
    mStream->Read(&b, 1);
    mPos++;
    return true;
}

// Each byte gives seven bits, high group first, and a clear top bit ends the number: 0x83 0x60
// gives 3, then 3 * 128 + 96 = 480.
bool MidiReader::ReadVarLen(MidiVarLenNumber &n) {
    n.mValue = 0;
    for (int i = 0; i < MidiVarLenNumber::kMaxBytes; i++) {
        unsigned char b;
        if (!ReadByte(b)) return false;
        n.mValue = n.mValue * 128 + (b & 0x7F);
        if (!(b & 0x80)) {
            // MIDI_CHECK reports the condition's text, so this local's name shows up in the
            // message. Accepted values also fit a positive int, as Need and Skip require.
            uint32_t mValue = n.mValue;
            return MIDI_CHECK(mValue < 0x0fffffff);
        }
    }
    return Fail(MakeString("Bad variable-length number in track %d", mCurTrackIndex));
}

// Seeks to an absolute position without checking the limit, so callers must pass Need first.
void MidiReader::Skip(int bytes) {
    if (bytes <= 0) return;
    mPos += bytes;
    mStream->Seek(mPos, BinStream::kSeekBegin);
}

void MidiReader::ReadAllTracks() {
    // Only the position is rewound, not mState: on a reader already at kEnd the loop below does
    // nothing.
    if (mStream->Tell() != 0) mStream->Seek(0, BinStream::kSeekBegin);
    mPos = 0;
    while (mState != kEnd) ReadNextEvent();
}

// On a fresh reader the first call returns true right after the file header, before any track is
// read; each later call reads one track. False means either the last track or a failure, and
// Failed() tells them apart.
bool MidiReader::ReadTrack() {
    while (true) {
        ReadNextEvent();
        if (mState == kNewTrack) return true;
        if (mState == kEnd) return false;
    }
}

void MidiReader::ReadNextEvent() {
    switch (mState) {
    case kStart: ReadFileHeader(); break;
    case kNewTrack: ReadTrackHeader(); break;
    case kInTrack: ReadEvent(); break;
    default: break;
    }
}

void MidiReader::ReadFileHeader() {
    mPos = mStream->Tell();
    mFileLength = mStream->Length();
    // The whole file is the limit until a track chunk sets a tighter one.
    mTrackEnd = mFileLength;
    // One test covers all 14 bytes, so the header fields can be read straight from the stream.
    if (!Need(kFileHeaderSize)) return;
    ChunkHeader hdr;
    hdr.Read(*mStream);
    mPos += kChunkHeaderSize;
    if (!MIDI_CHECK(hdr.ID() == MidiChunkID::kMThd)) return;
    if (!MIDI_CHECK(hdr.Length() == 6)) return;
    short format = 0;
    *mStream >> format >> mNumTracks >> mTicksPerQuarter;
    mPos += 6;
    if (!MIDI_CHECK(format <= 2)) return;
    if (format != 1) {
        Fail("Type 0 SMF not supported");
        return;
    }
    // The count is a signed short, so a stored 0x8000 arrives as -32768 and is refused.
    if (!MIDI_CHECK(mNumTracks >= 0)) return;
    // A set top bit marks a division in SMPTE frames, which gives no ticks per quarter note to
    // scale by.
    if (!MIDI_CHECK(!(mTicksPerQuarter & 0x8000))) return;
    // Every tick is scaled by the division.
    if (mTicksPerQuarter == 0) {
        Fail(MakeString("MIDI file %s has a division of 0 ticks per quarter note", GetFilename()));
        return;
    }
    if (mNumTracks == 0) {
        mState = kEnd;
        mReceiver->OnAllTracksRead();
        return;
    }
    mState = kNewTrack;
}

void MidiReader::ReadTrackHeader() {
    // After a track mPos stands at the old mTrackEnd, so the limit must widen to the file again or
    // the header could not be read.
    mTrackEnd = mFileLength;
    if (!Need(kChunkHeaderSize)) return;
    ChunkHeader trackHdr;
    trackHdr.Read(*mStream);
    mPos += kChunkHeaderSize;
    if (!MIDI_CHECK(trackHdr.ID() == MidiChunkID::kMTrk)) return;
    // Compared in long long because the length is unsigned: 0xFFFFFFFF would wrap in 32 bits. Past
    // this test the cast to int below loses nothing.
    if ((long long)mPos + trackHdr.Length() > mFileLength) {
        Fail(MakeString("Track %d of %s runs past the end of the file", mCurTrackIndex + 1, GetFilename()));
        return;
    }
    mTrackEnd = mPos + (int)trackHdr.Length();
    mCurTrackIndex++;
    mAbsTime = 0;
    // Running status does not carry over from one track to the next.
    mRunningStatus = 0;
    mMidiListTick = -1;
    mMidiList.clear();
    // Set before the callback, since SkipCurrentTrack acts only in kInTrack and a receiver may
    // call it from OnNewTrack.
    mState = kInTrack;
    mReceiver->OnNewTrack((unsigned char)(mCurTrackIndex - 1));
}

void MidiReader::ReadEvent() {
    // A chunk that ends between events ends its track, as an end-of-track event would.
    if (mPos >= mTrackEnd) {
        EndTrack();
        return;
    }
    MidiVarLenNumber delta;
    if (!ReadVarLen(delta)) return;
    mAbsTime += delta.mValue;
    // The running total is scaled, not each delta, so rounding does not build up. With a division
    // of 1000, three deltas of 1 give 3 * 480 / 1000 = 1, where scaling them one by one would stay
    // at 0.
    long long scaled = mAbsTime * mOutTicksPerQuarter / mTicksPerQuarter;
    if (scaled > INT_MAX) {
        Fail(MakeString("Track %d runs past the last tick", mCurTrackIndex));
        return;
    }
    int tick = (int)scaled;
    if (tick != mMidiListTick) {
        DeliverBuffer();
        // A receiver may have skipped the track during delivery; the position has then left this
        // event, so nothing more of it may be read.
        if (mState != kInTrack) return;
        mMidiListTick = tick;
    }

    unsigned char status = 0, data1 = 0, data2 = 0;
    unsigned char b;
    if (!ReadByte(b)) return;
    bool haveData1 = false;
    // A data byte in the status position means running status: the last channel status applies and
    // this byte is already the first data byte.
    if (b < 0x80) {
        status = mRunningStatus;
        data1 = b;
        haveData1 = true;
    } else {
        status = b;
        // Only channel statuses are remembered; a meta or system-exclusive event leaves the
        // earlier one in force.
        if (status < 0xF0) mRunningStatus = status;
    }
    // If a track opens with a data byte, status is still 0 here, which is not a MIDI status.
    if (!MIDI_CHECK(MidiIsStatus(status))) return;
    if (status >= 0xF0) {
        ReadSystemEvent(status, tick);
        return;
    }
    if (!haveData1 && !ReadByte(data1)) return;
    unsigned char kind = status & 0xF0;
    bool twoBytes = kind != kMidiProgramChange && kind != kMidiChannelPressure;
    if (twoBytes && !ReadByte(data2)) return;
    // A status byte where data belongs would shift every later event.
    if ((data1 | data2) & 0x80) {
        Fail(MakeString("Bad data byte in a MIDI message of track %d", mCurTrackIndex));
        return;
    }
    // Converted before buffering so that it sorts with the note-offs; the channel is kept, so 0x93
    // becomes 0x83.
    if (kind == kMidiNoteOn && data2 == 0) status = kMidiNoteOff | (status & 0x0F);
    mMidiList.push_back(Midi{status, data1, data2});
}

void MidiReader::ReadSystemEvent(unsigned char status, int tick) {
    if (status == kMidiSysEx || status == kMidiSysExEscape) {
        // Skipped by the length alone, whatever the bytes hold.
        MidiVarLenNumber len;
        if (!ReadVarLen(len) || !Need(len.mValue)) return;
        Skip(len.mValue);
        return;
    }
    if (status == kMidiMeta) {
        ReadMetaEvent(tick);
        return;
    }
    Fail(MakeString("don't know how to parse system event %i", (int)status));
}

// Called while the channel messages of the same tick still wait in mMidiList, which is what puts
// meta events ahead of them.
void MidiReader::ReadMetaEvent(int tick) {
    unsigned char type;
    MidiVarLenNumber len;
    if (!ReadByte(type) || !ReadVarLen(len)) return;
    // Covers the whole payload, so the cases below read from the stream without further limit
    // tests.
    if (!Need(len.mValue)) return;
    int start = mPos;
    int length = (int)len.mValue;
    switch (type) {
    case kMetaText:
    case kMetaCopyright:
    case kMetaTrackName:
    case kMetaInstrument:
    case kMetaLyric:
    case kMetaMarker:
    case kMetaCuePoint: {
        String text((unsigned int)length, ' ');
        if (length > 0) mStream->Read(&text[0], length);
        mPos += length;
        // The text is read whole; a zero inside it ends it early, as for the receivers.
        String clipped(text.c_str());
        // Stored before the callback, so a notice the receiver logs from OnText already carries
        // the new name.
        if (type == kMetaTrackName) mCurTrackName = clipped;
        mReceiver->OnText(tick, clipped.c_str(), type);
        break;
    }
    case kMetaSequenceNumber:
    case kMetaChannelPrefix:
    case kMetaPort:
    case kMetaSmpteOffset:
    case kMetaKeySig:
    case kMetaProgramName:
    case kMetaDeviceName:
    case kMetaSequencerSpecific:
        // Charting tools write sequence numbers, program and device names and their own data;
        // none of them means anything here.
        break;
    case kMetaEndOfTrack:
        EndTrack();
        break;
    case kMetaTempo: {
        if (length < 3) {
            Fail(MakeString("Bad tempo event in track %d", mCurTrackIndex));
            return;
        }
        unsigned char t[3];
        mStream->Read(t, 3);
        mPos += 3;
        // Big-endian microseconds per quarter note: 07 A1 20 is 500000, or 120 beats a minute.
        int us = (t[0] << 16) | (t[1] << 8) | t[2];
        if (us == 0) {
            Fail(MakeString("Tempo of 0 at tick %d in %s", tick, GetFilename()));
            return;
        }
        // The map's own order checks, made here so the report names the file.
        const std::vector<MultiTempoTempoMap::TempoInfoPoint> &points = mTempoMap->Points();
        // The ticks compared are the scaled ones, so two tempo changes that land on one output
        // tick stop the reading.
        if (points.empty() ? !Check(tick == 0, "tick == 0", __LINE__)
                           : !Check(tick > points.back().mTick, "tick > mTempoPoints.back().mTick", __LINE__))
            return;
        if (!mTempoMap->AddTempoInfoPoint(tick, us)) {
            mState = kEnd;
            mFailed = true;
            return;
        }
        mReceiver->OnTempo(tick, us);
        break;
    }
    case kMetaTimeSig: {
        if (length < 2) {
            Fail(MakeString("Bad time signature event in track %d", mCurTrackIndex));
            return;
        }
        unsigned char sig[2];
        mStream->Read(sig, 2);
        mPos += 2;
        int numerator = sig[0];
        // The second byte is a power of two: 6/8 arrives as 6 and 3.
        int denominator = MeasureMap::DenominatorFromPower(sig[1]);
        int measure, beat, tickInBeat;
        // The measure comes from the signatures added so far, and the change is recorded against
        // that whole measure; beat and tickInBeat are not used.
        mMeasureMap->TickToMeasureBeatTick(tick, measure, beat, tickInBeat);
        // A part track repeats the tempo track's signatures where charting tools copy them:
        // the one already in force from the start of that measure is no change.
        if (!SignatureInForce(measure, numerator, denominator))
            mMeasureMap->AddTimeSignature(measure, numerator, denominator);
        // Sent for a repeated signature too, although the map is left unchanged then.
        mReceiver->OnTimeSig(tick, numerator, denominator);
        break;
    }
    default:
        Fail(MakeString("don't know how to parse meta event %i", (int)type));
        return;
    }
    // Steps over payload the case did not read, such as the last two bytes of a four-byte time
    // signature. If the track has ended meanwhile, the position is already past this event and
    // must not be pulled back.
    if (mState == kInTrack && mPos != start + length) {
        mPos = start + length;
        mStream->Seek(mPos, BinStream::kSeekBegin);
    }
}

// Walks back from the newest change to the first one at or before the measure, and that one
// decides. With 3/4 set at measure 8, asking for 3/4 gives true at measure 8 but false at measure
// 10.
bool MidiReader::SignatureInForce(int measure, int numerator, int denominator) const {
    for (int i = mMeasureMap->GetNumTimeSignaturePoints() - 1; i >= 0; i--) {
        const MeasureMap::TimeSigChange &c = mMeasureMap->GetTimeSignaturePoint(i);
        if (c.mMeasure > measure) continue;
        return c.mMeasure == measure && c.mNumerator == numerator && c.mDenominator == denominator;
    }
    return false;
}

void MidiReader::EndTrack() {
    // Must run while the state is still kInTrack, because delivery stops after one message in any
    // other state.
    DeliverBuffer();
    // A skip during delivery has already called OnEndOfTrack; going on would call it twice.
    if (mState != kInTrack) return;
    // What is left of the chunk after its end-of-track event is not read.
    if (mPos != mTrackEnd) {
        mPos = mTrackEnd;
        mStream->Seek(mPos, BinStream::kSeekBegin);
    }
    if (mCurTrackIndex < mNumTracks) {
        mState = kNewTrack;
        // After a true answer the reader gives up ownership but keeps using both maps for the
        // later tracks, so the receiver must keep them alive until the reading is over.
        if (mCurTrackIndex == 1 && mReceiver->OnAcceptMaps(mTempoMap, mMeasureMap)) mOwnMaps = false;
        mReceiver->OnEndOfTrack();
    } else {
        mState = kEnd;
        mReceiver->OnEndOfTrack();
        mReceiver->OnAllTracksRead();
    }
}

void MidiReader::DeliverBuffer() {
    if (mMidiList.empty()) return;
    std::vector<Midi> list;
    // The batch moves to a local list because a callback may call SkipCurrentTrack, which clears
    // mMidiList and would otherwise empty the vector being walked.
    list.swap(mMidiList);
    // Stable, so messages of equal rank keep their file order.
    std::stable_sort(list.begin(), list.end(), mMidiLess);
    for (const Midi &m : list) {
        mReceiver->OnMidiMessage(mMidiListTick, m.mStatus, m.mData1, m.mData2);
        if (mState != kInTrack) break;
    }
    // Keeps the storage for the next tick unless the receiver buffered again meanwhile.
    if (mMidiList.empty()) {
        list.clear();
        mMidiList.swap(list);
    }
}

// Does nothing outside a track, so a second call from a callback is harmless. After the last track
// no seek is made, since nothing more is read.
void MidiReader::SkipCurrentTrack() {
    if (mState != kInTrack) return;
    // Messages buffered for the tick of the skip belong to the skipped track.
    mMidiList.clear();
    if (mCurTrackIndex < mNumTracks) {
        mState = kNewTrack;
        mPos = mTrackEnd;
        mStream->Seek(mPos, BinStream::kSeekBegin);
        mReceiver->OnEndOfTrack();
    } else {
        mState = kEnd;
        mReceiver->OnEndOfTrack();
        mReceiver->OnAllTracksRead();
    }
}
