#pragma once
#include "obj/ObjRef_p.h"
#include "render/Anim.h"
#include "render/Env.h"
#include "ui/UIPanel.h"
#include "ui/UIProxy.h"
#include <vector>

class ButtonDownMsg;
class PlayerConfig;

// The guitar choice per player: up and down step through the player's guitars (or, in skin
// mode, the current guitar's skins) round the list, Cross announces guitar_selected; the script
// reads the result. A one-player panel takes every pad as player 0.
class GuitarSelectPanel : public UIPanel {
    ORV_DECLARE_OBJECT(GuitarSelectPanel)
public:
    struct GuitarSelectData {
        bool mSkinSelect = false;
        bool mSelectDone = false;
        bool mQuickplay = false;
        Symbol mGuitar;
        Symbol mSkin;
    };

    GuitarSelectPanel();
    virtual ~GuitarSelectPanel() {}
    DataNode Handle(DataArray *msg, bool warn) override;
    void SetTypeDef(DataArray *def) override;
    void Enter() override;

    PlayerConfig *GetPlayerConfig(int player) const;
    Symbol GetInstrumentType(int player) const;
    // One step (amt 1 or -1) round the guitars or the skins; the new index.
    int Scroll(int amt, int player, bool skins);
    DataNode OnMsg(const ButtonDownMsg &msg);
    int NumPlayers() const { return mNumPlayers; }
    const GuitarSelectData &Data(int player) const { return mData[player]; }

private:
    int CurrentIndex(int player, bool skins) const;
    bool PlayerOk(int player, Symbol verb) const;

    int mNumPlayers;
    std::vector<GuitarSelectData> mData;
};

// The chosen guitars in 3D: each player's guitar scene loaded into a proxy, skinned and lit once
// loaded, and turned by an animation at 30 frames a UI second round a loop of 240 frames.
class GuitarDisplayPanel : public UIPanel {
    ORV_DECLARE_OBJECT(GuitarDisplayPanel)
public:
    static constexpr float kLoopFrames = 240.0f;

    struct GuitarEl {
        explicit GuitarEl(Orv::Object *owner) : mProxy(owner), mSkin(nullptr), mSkinApplied(false), mAnim(owner), mLoop(kLoopFrames), mEnv(owner) {}
        void LoadGuitar(UIProxy *proxy, DataArray *skin, RndAnimatable *anim, float loop);
        void Poll();
        void SetShowing(bool on);

        ObjPtr<UIProxy> mProxy;
        DataArray *mSkin;
        bool mSkinApplied;
        ObjPtr<RndAnimatable> mAnim;
        float mLoop;
        ObjPtr<RndEnviron> mEnv;
    };

    GuitarDisplayPanel();
    virtual ~GuitarDisplayPanel() {}
    DataNode Handle(DataArray *msg, bool warn) override;
    void SetTypeDef(DataArray *def) override;
    void Enter() override;
    void Poll() override;
    virtual void SetShowing(bool on);
    void SetEnv(int player, RndEnviron *env);
    void ShowGuitar(int player, Symbol guitar, Symbol skin, UIProxy *proxy, RndAnimatable *anim);
    int NumElements() const { return (int)mElements.size(); }
    const GuitarEl &Element(int i) const { return mElements[i]; }
    bool GuitarsShowing() const { return mGuitarsShowing; }

private:
    Symbol mConfig;
    std::vector<GuitarEl> mElements;
    bool mGuitarsShowing;
};
