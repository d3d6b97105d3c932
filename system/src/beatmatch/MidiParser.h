#pragma once
#include "beatmatch/DataEventList.h"
#include "obj/MsgSource.h"
#include "utl/Str.h"
#include <vector>

class GameGemDB;

// Turns one MIDI track of the song into time-ordered script events (in beats) and, as the song
// plays, sends each one when the song reaches it. Declared in `beatmatcher` `midi_parsers`:
// the type ("midi" notes, "gem" gems of a part, "text" bracketed names, "echo" bracketed
// script), the track, mappings from notes, gems or names to values, and the shaping of the
// events (offsets, lengths, gaps, idle events). Each parser is a message source named in the
// root directory; objects register as its sinks.
//
// MIDI text comes from whoever made the song: a bracketed text that is not valid script, or an
// event whose script or message fails, is a notification naming the track and tick, never the
// end of the program.
class MidiParser : public MsgSource {
    ORV_CLASSNAME(MidiParser)
public:
    enum Type { kMidi = 0, kGem = 1, kText = 2, kEcho = 3, kNoType = 4 };

    struct PostProcess {
        PostProcess();
        bool zeroLength;
        float startOffset;
        float endOffset;
        float minLength;
        float maxLength;
        float minGap;
        float maxGap;
        float idleLength;
        float idleStartGap;
        float idleEndGap;
        bool hasIdle;
        DataNode idleEvent;
    };

    explicit MidiParser(int unused = 0);
    virtual ~MidiParser();
    virtual DataNode Handle(DataArray *msg, bool warn) override;

    void SetData(DataArray *data);
    void SetGlobalEventParser();
    // The song file, for the notices.
    void SetFileName(const char *file) { mFileName = file ? file : ""; }
    void OnTrackList(std::vector<Symbol> &names);
    void OnText(int tick, const char *text, int metaType);
    void ParseNote(int startTick, int endTick, int note);
    void ParseGems(GameGemDB *db);
    void AddEvent(const DataEvent &event);
    void AddEcho(const char *text, float start, float end);
    void FinishLoad();
    void Reset(float beat);
    void Poll(float beat);

    const DataEventList *Events() const { return mEvents; }
    const char *TrackName() const { return mTrackName.c_str(); }
    Type GetType() const { return (Type)mType; }

private:
    void ReadPostProcess(DataArray *from);
    void SelectMapping(float start);
    bool Matches(DataArray *line, const DataNode &value);
    DataNode EvalValue(DataArray *line, const DataEvent &event);
    void AppendShaped(float start, float end, const DataNode &value);
    void SendEnterEvents();
    // Sends one event: its script with eval, else its array as a message, else `midi_parser`.
    void Send(const DataEvent &event);
    void SendArray(DataArray *a);
    void Notice(const char *what, float beat, const char *error);

    DataEventList *mEvents;
    DataEventList *mMapEvents;
    DataArray *mData;
    DataArray *mMappings;
    String mTrackName;
    String mFileName;
    bool mInTrack;
    bool mInverted;
    bool mEval;
    bool mEnterPending;
    int mType;
    DataArray *mCurMapping;
    DataArray *mCurEvents;
    PostProcess mPostProcess;
    float mPrevStart;
    float mPrevEnd;
    DataNode mPrevValue;
};

// A message of `args` arguments in one of the reused arrays (at most 10 arguments); handled at
// once, never kept.
DataArray *MidiParserMessage(int args);
