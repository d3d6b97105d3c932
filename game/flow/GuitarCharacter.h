#pragma once
#include "band/BandCharacter.h"
#include "char/CharTaskMgr.h"
#include "math/Mtx.h"
#include "obj/ObjRef_p.h"
#include "obj/Data.h"
#include "utl/Rand.h"
#include <list>
#include <string>
#include <vector>

class CharActive;
class CharClip;
class CharClipGroup;
class MidiParser;
class Player;
class RndOverlay;

// A player's guitarist on stage: the mode it plays (idle, normal, extreme, solo, bad, the end
// of the song), walks between stage spots, interactions at them, its star-power move and the
// band's synchronised moves, scheduled as tasks on the beat clock. The game makes every band
// character of a venue one of these.
class GuitarCharacter : public BandCharacter {
    BAND_DECLARE_OBJECT(GuitarCharacter, "BandCharacter")
public:
    // Clip-group bits the character ORs into its special groups.
    enum {
        kInteract = 0x10000,
        kSpecial = 0x20000,
        kGameOverGroup = 0x40000,
        kStarPower = 0x80000,
        kFarStarPower = 0x4000,
    };

    GuitarCharacter();
    ~GuitarCharacter() override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void AddedObject(Orv::Object *obj) override;
    void RemovingObject(Orv::Object *obj) override;
    void Poll() override;
    void Enter() override;

    // Gameplay's calls.
    void EnableHands(bool on) { mHandsEnabled = on; }
    void StartStarPower();
    // Virtual for the camera rules' test doubles.
    virtual bool PlayingStarPower() const;
    virtual bool PlayingFarStarPower() const;

    int GetPlayerNum() const { return mPlayerNum; }
    void SetPlayerNum(int player) { mPlayerNum = player; }

    // The bad group while the player does badly, else the mode's.
    CharClipGroup *GetClipGroup();
    CharClipGroup *MainGroup() const { return mMainGroup.Ptr(); }
    bool EncoreOutro() const;
    Player *GetPlayer() const;

    void PlayNewClip(const char *name);
    void ModeOff(const char *name);
    void SyncMove(const char *name);
    void SetGameOver(const char *name);
    void CancelWinIdles();
    void OnLoseTeleport();
    void OnTeleportNext();

    void SetupWalks();
    void TryWalk(int flags);
    float TimeToNextWalk() const;
    void SetWalkDelay();
    // Beats of `frames` of the clip from now, by the tempo factor.
    float ClipLength(CharClip *clip, float frames) const;
    float NextIdleOrJump(float limit) const;

    CharTaskMgr &Tasks() { return mTasks; }
    bool WalksEnabled() const { return mWalksEnabled; }
    float TempoFactor() const { return mTempoFactor; }
    float NormalWalkLength() const { return mNormalWalkLength; }
    float DelayAt(int level) const { return mDelay[level]; }
    float WalkClockBase() const { return mWalkClockBase; }
    void SetWalkClockBase(float t) { mWalkClockBase = t; }
    bool IsGameOver() const { return mGameOver; }
    bool Won() const { return mWon; }
    int WinIdleState() const { return mWinIdleState; }
    float WinLoseStart() const { return mWinLoseStart; }
    RndTransformable *FrozenGuitar() const { return mFrozenGuitar.Ptr(); }
    bool PlayerActive() const { return mPlayerActive; }
    bool HandsEnabled() const { return mHandsEnabled; }
    const std::vector<Symbol> &InteractionsDone() const { return mInteractionsDone; }
    void AddInteractionDone(Symbol s) { mInteractionsDone.push_back(s); }
    bool OutroReported() const { return mOutroReported; }
    // Walking on a planned walk (the walker's state 1).
    bool Walking() const;
    // The excitement level for the tables, -1 outside them.
    int Level() const;
    // The band's own draws: what the venue draws (its shots) does not change what the
    // guitarist does, and the other way round.
    float Random() { return mRand.Float(); }
    float Random(float low, float high) { return mRand.Float(low, high); }
    // Seeded again at every Enter, so a song plays the same way each time.
    static int RandSeed(int player) { return 0x6a7 + player; }
    // The walker's estimate (frames, and frames a unit of distance) in beats.
    float WalkBeats(float frames) const;
    // Whether the guitar bone has left the hands: near the floor, or far from the pelvis,
    // measured in the character's own size.
    bool GuitarDropped(const Vector3 &guitar, const Vector3 &pelvis);
    // The character's size against a 72-unit one: twice its bounding radius, by its scale.
    float SizeFactor();

    // Hands the -band_trace sink a line about this character, once per change of `last`.
    void Trace(std::string &last, const char *line);
    void TraceTask(const char *what, const char *kind, const CharTaskMgr::Task *t);

private:
    CharClipGroup *Group(const char *name, bool fail) const;
    MidiParser *Parser() const;
    // The type's tables, with a notice for what they lack.
    void ReadTables();
    void GameOverPoll();
    void PlayWinLose();
    void UpdateOverlays();
    void TraceState();
    void SetMainGroup(CharClipGroup *g);

    int mPlayerNum;
    ObjPtr<CharClipGroup> mMainGroup;
    // Per excitement level 0..4, from the type; missing levels are 0.
    float mInteractProbs[5];
    std::vector<Symbol> mInteractionsDone;
    int mWinIdleState;
    bool mPlayerActive;
    bool mHandsEnabled;
    std::list<CharActive *> mActives;
    float mTempoFactor;
    float mNormalWalkLength;
    // Per level the (min max) seconds between walks; min < 0 means never.
    float mWalkMin[5], mWalkMax[5];
    float mDelay[5];
    float mWalkClockBase;
    bool mWalksEnabled;
    CharTaskMgr mTasks;
    ObjPtr<CharClipGroup> mBadGroup;
    bool mGameOver;
    bool mWon;
    float mWinLoseStart;
    ObjPtr<RndTransformable> mFrozenGuitar;
    Transform mFrozenXfm;
    CharClip *mWinIdleClip;
    ObjPtr<CharClipGroup> mWinIdleGroup;
    bool mDebugShown;
    RndOverlay *mStatus;
    RndOverlay *mHistory;
    std::string mLastClipShown;
    bool mOutroReported;
    std::string mTracedMode, mTracedClip, mTracedOver;
    Rand mRand;
};
