#pragma once
#include "char/CharActive.h"
#include "char/CharDriver.h"

// A clip driver cued by a song's MIDI parser: each event names a clip pattern and spans a start
// and an end beat, and the clip starts so that it has blended in fully and reached its first
// frame when the event ends. While inactive it plays its inactive clip instead.
class CharDriverMidi : public CharActive, public CharDriver {
    ORV_DECLARE_OBJECT(CharDriverMidi)
public:
    static const int MIDI_REV = 3;

    CharDriverMidi();
    ~CharDriverMidi() override;

    void Enter() override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    // One parser event: the pattern and its start and end beats.
    void OnMidiParser(const DataNode &pattern, float start, float end);
    CharClip *InactiveClip() const { return mInactiveClip; }
    void SetInactiveClip(CharClip *clip) { mInactiveClip = clip; }

private:
    ObjPtr<CharClip> mInactiveClip;
};
