#pragma once
#include "band/BandTypes.h"
#include "render/Dir.h"
#include <string>

class RndGroup;

// The HUD's star-power meter, a scene of its own: its fill group's frame follows the shown
// amount (0 empty, 100 full), which chases what the HUD feeds at a fixed speed; a fill group
// shows while it moves, a ready group from the ready level on or in use, and each player's
// engage animation runs on song time while that player engages ("sp_engage") or in use. Frames
// set on it from outside never reach its children: only its own Poll drives them.
class BandStarMeter : public RndDir {
    BAND_DECLARE_OBJECT(BandStarMeter, "BandStarMeterDir")
public:
    static const int REV = 4;
    // Amount per millisecond: a full meter in two seconds.
    static constexpr float kSpeed = 0.0005f;

    BandStarMeter();
    virtual ~BandStarMeter();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void Poll() override;
    void Enter() override;
    void Exit() override;
    void SetFrame(float frame, float blend) override {}

    // 0 to 1 (a caller's promise); a value that is no number is refused with a notice.
    void SetValue(float v);
    void SetUsingStarPower(bool on) { mUsing = on; }
    void Reset();
    void ChaseValue(float target, float deltaMs);
    // Song time since the last poll (the clock's delta on the first), in ms.
    float PollDeltaMs();
    void PollReadyGroup(float nowMs);
    void OnEngage(DataArray *msg);

    float Value() const { return mValue; }
    float Displayed() const { return mDisplayed; }
    bool UsingStarPower() const { return mUsing; }
    bool Engaging(int i) const { return i == 0 ? mEngaging1 : mEngaging2; }
    // The HUD's, from the rules: neither a property nor saved.
    void SetReadyLevel(float l) { mReadyLevel = l; }
    float ReadyLevel() const { return mReadyLevel; }
    int Player() const { return mPlayer; }
    void SetPlayer(int p) { mPlayer = p; }
    RndGroup *MainGroup() const { return mMainGroup; }
    RndGroup *FillGroup() const { return mFillGroup; }
    RndGroup *ReadyGroup() const { return mReadyGroup; }

private:
    // The HUD directory that holds the meter, when it is one.
    RndDir *HudDir() const;
    void Trace();

    float mValue;
    float mDisplayed;
    bool mUsing;
    ObjPtr<RndGroup> mMainGroup;
    ObjPtr<RndGroup> mFillGroup;
    ObjPtr<RndGroup> mReadyGroup;
    ObjPtr<RndAnimatable> mEngageAnim1;
    ObjPtr<RndAnimatable> mEngageAnim2;
    bool mEngaging1;
    bool mEngaging2;
    float mReadyLevel;
    int mPlayer;
    // The song time of the last poll: the game sets its clock more than once a frame, so the
    // clock's own delta may be 0 by the time the meter polls.
    float mLastPollSeconds;
    std::string mTraced;
};
