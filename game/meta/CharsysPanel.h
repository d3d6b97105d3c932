#pragma once
#include "band/BandPlacer.h"
#include "char/Character.h"
#include "obj/ObjRef_p.h"
#include "render/Env.h"
#include "render/Trans.h"
#include "obj/ObjectDir.h"
#include "ui/UIPanel.h"
#include "utl/Timer.h"
#include <vector>

// One display slot of the character panel: the outfit shown on its placer, lit by its env or
// the character's own, a door turned with the character's door bone, and an event waiting to
// be sent to the character once it shows.
struct CharModel {
    explicit CharModel(Orv::Object *owner) : mDirection(1), mPlacer(owner), mEnv(owner), mDoor(owner) {}
    // A change to another outfit of the same character (the name differs in its last letter
    // only) keeps the waiting event; any other change drops it.
    void SetName(Symbol name);
    // Kept only when no event waits.
    void SetEvent(Symbol event);
    void TryEvent(Character *c);

    int mDirection;
    ObjPtr<BandPlacer> mPlacer;
    ObjPtr<RndEnviron> mEnv;
    ObjPtr<RndTransformable> mDoor;
    Symbol mName;
    Symbol mEvent;
};

// The front end's characters: each slot shows an outfit's ui character on its placer. The
// characters are big, so at most six are kept, one per outfit of the type's load_order, loaded
// one at a time by importance: the shown outfits, their siblings, then the characters next to
// them in the way the player scrolls. While up it runs the task clocks from its own timer; when
// it goes it unloads its characters, one a frame, before its exit is over.
class CharsysPanel : public UIPanel {
    ORV_DECLARE_OBJECT(CharsysPanel)
public:
    static const int kMaxLoaded = 6;
    static const int kUnwanted = 1000;

    class CacheModel {
    public:
        CacheModel() : mPriority(kUnwanted), mLastUse(0), mFailed(false) {}
        CacheModel(const CacheModel &) = delete;
        virtual ~CacheModel() { Unload(); }
        bool operator<(const CacheModel &b) const {
            return mPriority < b.mPriority || (mPriority == b.mPriority && mLastUse > b.mLastUse);
        }
        void SetName(Symbol name);
        Symbol Name() const { return mName; }
        void SetPriority(int p) { mPriority = p; }
        void SetMinPriority(int p) {
            if (p < mPriority) mPriority = p;
        }
        int Priority() const { return mPriority; }
        float LastUse() const { return mLastUse; }
        // Stamps the use; the loaded character or null.
        Character *GetChar(float now);
        Character *Loaded() const { return mCharacter; }
        bool IsLoading() const { return !mCharacter && mCharacter.Loader(); }
        void PollLoading();
        void Unload();
        // A load that ended without a character is not tried again until the entry unloads.
        bool Failed() const { return mFailed; }

    private:
        Symbol mName;
        ObjDirPtr<Character> mCharacter;
        int mPriority;
        float mLastUse;
        bool mFailed;
    };

    CharsysPanel();
    virtual ~CharsysPanel();
    DataNode Handle(DataArray *msg, bool warn) override;
    void SetTypeDef(DataArray *def) override;
    void Enter() override;
    void Exit() override;
    bool Exiting() override;
    void Poll() override;
    void Unload() override;

    bool ValidChar(Symbol outfit) const;
    // 1 when the slot's outfit changed.
    int ShowChar(int slot, Symbol outfit);
    void PrioritizeModels();
    void PollCharLoading();
    // +1 the shorter way forward round the load order, -1 backward (a tie goes back).
    int FindDirection(Symbol from, Symbol to) const;
    // The next index from `index` by `step` whose outfit is valid and of another character;
    // `index` itself and an empty character when there is none.
    int NextCharacter(int index, int step, Symbol &character) const;
    bool LoadIndex(Symbol outfit, int &index) const;
    void TrySetPriority(Symbol outfit, int priority);
    Character *GetChar(Symbol outfit);
    bool IsCharLoaded(int slot);

    int NumSlots() const { return (int)mCharModels.size(); }
    const CharModel &Slot(int i) const { return mCharModels[i]; }
    int NumModels() const { return (int)mModels.size(); }
    const CacheModel &Model(int i) const { return *mModels[i]; }
    CacheModel &Model(int i) { return *mModels[i]; }
    RndEnviron *DefaultEnv() const { return mDefaultEnv; }
    float NowMs() const { return mNowMs; }

private:
    bool SlotOk(int slot, Symbol verb) const;
    void PollSlot(CharModel &m);

    std::vector<CharModel> mCharModels;
    RndEnviron *mDefaultEnv;
    std::vector<Symbol> mLoadOrder;
    DataArray *mExclusions;
    bool mStore;
    std::vector<CacheModel *> mModels;
    Timer mTimer;
    float mNowMs;
};
