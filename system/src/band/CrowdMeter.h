#pragma once
#include "band/BandTypes.h"
#include "render/Dir.h"
#include <string>

class RndGroup;

// The HUD's crowd meter, a scene of its own: the needle group's frame (0 to 100) chases the
// band's crowd rating, which the HUD writes every frame, and one of four animations runs on
// song time: the warning one while the rating is below the warning level, else red, yellow or
// green by where the needle stands. Frames set on it from outside never reach its children.
class CrowdMeter : public RndDir {
    BAND_DECLARE_OBJECT(CrowdMeter, "BandCrowdMeterDir")
public:
    static const int REV = 3;
    // Value per millisecond: the whole scale in about 1.1 s.
    static constexpr float kSpeed = 0.0009f;
    static constexpr float kRedBelow = 0.33f;
    static constexpr float kYellowBelow = 0.66f;
    enum State { kWarning, kRed, kYellow, kGreen };

    CrowdMeter();
    virtual ~CrowdMeter();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void Poll() override;
    void Enter() override;
    void SetFrame(float frame, float blend) override {}

    // Keeps the needle where it is: the next value moves it on.
    void Reset() {}
    void ChaseValue(float target, float deltaMs);
    // Song time since the last poll (the clock's delta on the first), in ms.
    float PollDeltaMs();
    // The HUD's write of the rating; a value that is no number is refused with a notice.
    void SetValue(float v);
    float Value() const { return mValue; }
    float Displayed() const { return mDisplayed; }
    // The state the values choose now.
    State CurrentState() const;
    // The HUD's, from the rules for the difficulty: neither a property nor saved.
    void SetWarningLevel(float l) { mWarningLevel = l; }
    float WarningLevel() const { return mWarningLevel; }
    RndGroup *Needle() const { return mNeedle; }

private:
    float mDisplayed;
    float mValue;
    ObjPtr<RndGroup> mNeedle;
    ObjPtr<RndAnimatable> mWarningAnim;
    ObjPtr<RndAnimatable> mRedAnim;
    ObjPtr<RndAnimatable> mYellowAnim;
    ObjPtr<RndAnimatable> mGreenAnim;
    float mWarningLevel;
    // The song time of the last poll: the game sets its clock more than once a frame, so the
    // clock's own delta may be 0 by the time the meter polls.
    float mLastPollSeconds;
    std::string mTraced;
};
