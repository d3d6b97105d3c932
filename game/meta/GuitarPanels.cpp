/*
 * Runs the guitar choice and the 3D guitar display of the front end. The select panel keeps one
 * record of guitar and skin per player, steps it through that player's provider on button
 * messages, and tells the UI by message when it changes or is confirmed; script verbs read the
 * records back. The display panel takes show_guitar with a guitar and a skin, starts loading the
 * matching scene into a proxy, and finishes the work in Poll once the load is done. Both panels
 * size their per-player storage in SetTypeDef, and their Enter resets what an earlier visit left
 * behind.
 */
#include "game/meta/GuitarPanels.h"
#include "game/flow/GameConfig.h"
#include "game/flow/KTUtl.h"
#include "game/flow/PlayerConfig.h"
#include "obj/Data.h"
#include "obj/Msg.h"
#include "obj/SystemConfig.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "render/Dir.h"
#include "ui/UIManager.h"
#include "utl/FilePath.h"
#include "utl/MakeString.h"

namespace {

DataNode Unhandled() { return DataNode(kDataUnhandled, 0); }

} // namespace

GuitarSelectPanel::GuitarSelectPanel() : mNumPlayers(1), mData(1) {}

// mNumPlayers and mData change together here, since the message code checks a player against
// mNumPlayers before indexing mData. A definition with (multiplayer 1) gives two records; a zero,
// a missing entry or a null definition gives one.
void GuitarSelectPanel::SetTypeDef(DataArray *def) {
    UIPanel::SetTypeDef(def);
    bool multi = false;
    if (def) {
        if (DataArray *a = def->FindArray("multiplayer", false)) multi = a->Int(1) != 0;
    }
    mNumPlayers = multi ? 2 : 1;
    mData.resize(mNumPlayers);
}

PlayerConfig *GuitarSelectPanel::GetPlayerConfig(int player) const {
    return TheGameConfig ? TheGameConfig->GetPlayerConfig(player) : nullptr;
}

// Restarts each player's choice from the guitar and skin held in the player's configuration.
// UIPanel::Enter comes last, so a script it runs already finds the new records and lists.
void GuitarSelectPanel::Enter() {
    static Symbol guitar("guitar"), bass("bass");
    DataArray *quick = TypeDef() ? TypeDef()->FindArray("quickplay", false) : nullptr;
    for (int p = 0; p < mNumPlayers; p++) {
        PlayerConfig *pc = GetPlayerConfig(p);
        if (!pc) continue;
        GuitarChoice *gp = pc->GetGuitarProvider();
        // The type goes in before InitData because a provider that filters by instrument while
        // building its list, as SelectGuitarProvider does, would otherwise filter by the previous
        // one.
        gp->SetType(pc->GetTrackType() != 0 ? guitar : bass);
        GuitarSelectData &d = mData[p];
        // Node 0 is the tag, so player 0 reads node 1 and player 1 reads node 2. Without a
        // quickplay entry the flag keeps the value set_quickplay gave it.
        if (quick) d.mQuickplay = quick->Int(p + 1) > 0;
        gp->InitData();
        d.mSkinSelect = false;
        d.mSelectDone = false;
        d.mGuitar = pc->GetGuitar();
        d.mSkin = pc->GetGuitarSkin();
    }
    UIPanel::Enter();
}

// The player's own track decides first. A player on neither bass nor rhythm is sg_lead only if the
// other of two players is on rhythm; 1 - player turns 0 into 1 and 1 into 0. Without a game
// configuration the answer is sg_guitar.
Symbol GuitarSelectPanel::GetInstrumentType(int player) const {
    static Symbol bass("bass"), rhythm("rhythm");
    if (!TheGameConfig) return Symbol("sg_guitar");
    Symbol track = TheGameConfig->GetTrackSym(player);
    if (track == bass) return Symbol("sg_bass");
    if (track == rhythm) return Symbol("sg_rhythm");
    if (TheGameConfig->GetNumPlayers() >= 2 && TheGameConfig->GetTrackSym(1 - player) == rhythm) return Symbol("sg_lead");
    return Symbol("sg_guitar");
}

// Gives -1 without a player configuration. The player must be in range, as mData is indexed
// unchecked.
int GuitarSelectPanel::CurrentIndex(int player, bool skins) const {
    PlayerConfig *pc = GetPlayerConfig(player);
    if (!pc) return -1;
    GuitarChoice *gp = pc->GetGuitarProvider();
    const GuitarSelectData &d = mData[player];
    return skins ? gp->GetSkinIndex(d.mGuitar, d.mSkin) : gp->GetIndex(d.mGuitar);
}

int GuitarSelectPanel::Scroll(int amt, int player, bool skins) {
    ORV_ASSERT(amt == 1 || amt == -1);
    PlayerConfig *pc = GetPlayerConfig(player);
    int i = CurrentIndex(player, skins);
    if (!pc) return i;
    GuitarChoice *gp = pc->GetGuitarProvider();
    GuitarSelectData &d = mData[player];
    int n = skins ? gp->NumSkinElements(d.mGuitar) : gp->NumData();
    // Nothing to step through: the choice stays.
    if (n <= 0) return i;
    // The wrap also copes with a current choice that is not in the list. With i = -1 and five
    // entries, a step of 1 lands on 0, and a step of -1 gives -2 and so lands on 4.
    int j = i + amt;
    if (j < 0) j = n - 1;
    if (j >= n) j = 0;
    int skin = j;
    // A new guitar keeps the current skin if its own skin list has it, and otherwise falls back to
    // its first skin. In skin mode the guitar stays and j is itself the skin index.
    if (!skins) {
        d.mGuitar = gp->GetGuitar(j);
        skin = gp->GetSkinIndex(d.mGuitar, d.mSkin);
        if (skin < 0) skin = 0;
    }
    // The count is tested first so that a guitar with no available skin gets the empty symbol
    // without an out-of-range request to the provider.
    d.mSkin = gp->NumSkinElements(d.mGuitar) > skin ? gp->GetGuitarSkin(d.mGuitar, skin) : Symbol();
    return j;
}

// Returns 1 for a button it used. Other buttons, and every button of a player who is done, come
// back unhandled, and Handle then passes the message on to UIPanel.
DataNode GuitarSelectPanel::OnMsg(const ButtonDownMsg &msg) {
    static Symbol guitar_selected("guitar_selected"), update_display("update_display");
    int b = msg.GetButton();
    int p = mNumPlayers == 1 ? 0 : msg.GetPlayer();
    if (p < 0 || p >= mNumPlayers) return Unhandled();
    GuitarSelectData &d = mData[p];
    if (d.mSelectDone) return Unhandled();
    if (b == 6) {
        // This only announces the press. mSelectDone stays as it is until set_select_done arrives,
        // so the receiver decides whether the choice is final.
        TheUI.Handle(Message(guitar_selected, DataNode(p)), true);
        return DataNode(1);
    }
    if (b == 12 || b == 14) {
        bool skins = d.mSkinSelect;
        int before = CurrentIndex(p, skins);
        Scroll(b == 12 ? -1 : 1, p, skins);
        // A one-entry list wraps onto itself, 0 to 1 and back to 0, so the index is unchanged and
        // no update_display goes out.
        if (CurrentIndex(p, skins) != before) TheUI.Handle(Message(update_display, DataNode(1)), true);
        return DataNode(1);
    }
    return Unhandled();
}

bool GuitarSelectPanel::PlayerOk(int player, Symbol verb) const {
    if (player >= 0 && player < mNumPlayers) return true;
    ORV_NOTIFY("%s %s: no player %d", Name(), verb.Str(), player);
    return false;
}

// The player verbs carry the player in node 2 and their argument, if they have one, in node 3.
// Setters return 0, as does a verb naming a player out of range.
DataNode GuitarSelectPanel::Handle(DataArray *msg, bool warn) {
    static Symbol set_skin_select("set_skin_select"), is_skin_select("is_skin_select"),
        set_select_done("set_select_done"), is_select_done("is_select_done"), get_num_skins("get_num_skins"),
        get_num_guitars("get_num_guitars"), set_quickplay("set_quickplay"), get_instrument_type("get_instrument_type"),
        get_selected_guitar("get_selected_guitar"), get_selected_skin("get_selected_skin");
    Symbol m = msg->Sym(1);
    if (m == ButtonDownMsg::Type()) {
        DataNode r = OnMsg(ButtonDownMsg(msg));
        if (r.Type() != kDataUnhandled) return r;
    } else if (m == set_skin_select || m == is_skin_select || m == set_select_done || m == is_select_done ||
               m == get_num_skins || m == get_num_guitars || m == set_quickplay || m == get_instrument_type ||
               m == get_selected_guitar || m == get_selected_skin) {
        int p = msg->Int(2);
        if (!PlayerOk(p, m)) return DataNode(0);
        GuitarSelectData &d = mData[p];
        PlayerConfig *pc = GetPlayerConfig(p);
        // Without a player configuration gp is null and both counts are 0. get_num_skins counts
        // for the guitar named in node 3, which need not be the selected one.
        GuitarChoice *gp = pc ? pc->GetGuitarProvider() : nullptr;
        if (m == set_skin_select) d.mSkinSelect = msg->Int(3) > 0;
        else if (m == is_skin_select) return DataNode(d.mSkinSelect ? 1 : 0);
        else if (m == set_select_done) d.mSelectDone = msg->Int(3) > 0;
        else if (m == is_select_done) return DataNode(d.mSelectDone ? 1 : 0);
        else if (m == get_num_skins) return DataNode(gp ? gp->NumSkinElements(msg->ForceSym(3)) : 0);
        else if (m == get_num_guitars) return DataNode(gp ? gp->NumData() : 0);
        else if (m == set_quickplay) d.mQuickplay = msg->Int(3) > 0;
        else if (m == get_instrument_type) return DataNode(GetInstrumentType(p));
        else if (m == get_selected_guitar) return DataNode(d.mGuitar);
        else return DataNode(d.mSkin);
        return DataNode(0);
    }
    // The base is asked not to warn, so the notice for an unknown message comes from here.
    DataNode r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    return r;
}

// Starts a load that Poll completes. The skin's array pointer identifies what is shown: asking for
// the same one again returns at once, and a different proxy or animation passed with it is
// ignored.
void GuitarDisplayPanel::GuitarEl::LoadGuitar(UIProxy *proxy, DataArray *skin, RndAnimatable *anim, float loop) {
    if (skin == mSkin) return;
    mProxy = proxy;
    // Hidden until Poll has applied the new skin, so the guitar is not seen half set up.
    if (proxy) proxy->SetShowing(false);
    mAnim = anim;
    mSkin = skin;
    mLoop = loop;
    mSkinApplied = false;
    if (anim) anim->SetFrame(0, 1);
    // A null skin ends here with the proxy hidden and mSkin null, which leaves the element empty.
    if (!skin || !proxy) return;
    const char *outfit = skin->FindArray("outfit")->Str(1);
    proxy->SetProxyDir(FilePath(FilePath::sRoot.c_str(), MakeString("char/og/guitars/%s.pexa", outfit)), false);
}

// Does nothing until the proxy has a directory and no load pending. The first poll after that
// shows, skins and lights the guitar once; later polls only turn it.
void GuitarDisplayPanel::GuitarEl::Poll() {
    if (!mProxy || !mProxy->Dir() || mProxy->Pending()) return;
    if (!mSkinApplied) {
        mProxy->SetShowing(true);
        KTUtl::SetGuitarSkin(mProxy->Dir(), mSkin);
        mSkinApplied = true;
        // The environment is read only at this moment, so it has to be set before the load
        // completes. Enter replaces the whole element and with it the environment.
        if (mEnv) mProxy->Dir()->SetEnv(mEnv);
    }
    if (!mAnim) return;
    // Advances by UI time: 0.1 seconds is 3 frames, so frame 239 becomes 242 and wraps to 2 in a
    // 240-frame loop.
    float frame = mAnim->Frame() + TheTaskMgr.DeltaUISeconds() * 30.0f;
    if (frame > mLoop) frame -= mLoop;
    mAnim->SetFrame(frame, 1);
}

void GuitarDisplayPanel::GuitarEl::SetShowing(bool on) {
    if (mProxy) mProxy->SetShowing(on);
}

GuitarDisplayPanel::GuitarDisplayPanel() : mElements(1, GuitarEl(this)), mGuitarsShowing(true) {}

// The "multiplayer" config gives two elements, any other one. mConfig is cleared first so that a
// definition without the entry doesn't inherit the last one's.
void GuitarDisplayPanel::SetTypeDef(DataArray *def) {
    UIPanel::SetTypeDef(def);
    mConfig = Symbol();
    if (def) {
        if (DataArray *c = def->FindArray("config", false)) mConfig = c->Sym(1);
    }
    mElements.resize(mConfig == Symbol("multiplayer") ? 2 : 1, GuitarEl(this));
}

void GuitarDisplayPanel::Enter() {
    UIPanel::Enter();
    // After the enter script: a guitar it asked for is dropped, and requested again once up.
    for (GuitarEl &e : mElements) e = GuitarEl(this);
}

// While the guitars are hidden their elements are not polled, so the animation stands still and a
// finished load stays unskinned until they are shown again.
void GuitarDisplayPanel::Poll() {
    UIPanel::Poll();
    if (!mGuitarsShowing) return;
    for (GuitarEl &e : mElements) e.Poll();
}

void GuitarDisplayPanel::SetShowing(bool on) {
    mGuitarsShowing = on;
    for (GuitarEl &e : mElements) e.SetShowing(on);
}

void GuitarDisplayPanel::SetEnv(int player, RndEnviron *env) {
    if (player < 0 || player >= (int)mElements.size()) {
        ORV_NOTIFY("%s set_env: no player %d", Name(), player);
        return;
    }
    mElements[player].mEnv = env;
}

// An empty guitar symbol leaves the current display alone. A one-element panel ignores a second
// player silently, while a two-element panel reports a bad index.
void GuitarDisplayPanel::ShowGuitar(int player, Symbol guitar, Symbol skin, UIProxy *proxy, RndAnimatable *anim) {
    if (guitar.Null()) return;
    if (player < 0 || player >= (int)mElements.size()) {
        if (mElements.size() != 1) ORV_NOTIFY("%s show_guitar: no player %d", Name(), player);
        return;
    }
    DataArray *skins = SystemConfig(Symbol("guitars"), guitar)->FindArray("skins");
    // Node 0 is the `skins` tag, so Array(1) is the first skin, used when none is named.
    DataArray *skinArray = skin.Null() ? skins->Array(1) : skins->FindArray(skin);
    mElements[player].LoadGuitar(proxy, skinArray, anim, kLoopFrames);
}

DataNode GuitarDisplayPanel::Handle(DataArray *msg, bool warn) {
    static Symbol show_guitar("show_guitar"), set_showing("set_showing"), set_env("set_env");
    Symbol m = msg->Sym(1);
    if (m == show_guitar) {
        // An object of another class casts to null, which LoadGuitar accepts: without a proxy
        // nothing is loaded, and without an animation the guitar doesn't turn.
        ShowGuitar(msg->Int(2), msg->ForceSym(3), msg->ForceSym(4), dynamic_cast<UIProxy *>(msg->GetObj(5)),
                   dynamic_cast<RndAnimatable *>(msg->GetObj(6)));
        return DataNode(0);
    }
    if (m == set_showing) {
        SetShowing(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == set_env) {
        SetEnv(msg->Int(2), dynamic_cast<RndEnviron *>(msg->GetObj(3)));
        return DataNode(0);
    }
    DataNode r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    return r;
}
