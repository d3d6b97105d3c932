/*
 * Runs the change from one front-end screen to the next: camera move, fade, help text and the way
 * back. Exit of the old screen and Enter of the new one both start AnimateTransition; Exiting and
 * Entering then report whether the change is still running, while Draw advances the fade. The
 * direction and the went-back flag are static because the two screens taking part share them: Exit
 * sets the flag for the following Enter, and the direction stays backward until the new screen's
 * Entering sees its time run out. Init or InitFrom must supply the backdrop's objects before the
 * camera can move.
 */
#include "game/meta/KTScreen.h"
#include "audio/Sfx.h"
#include "game/flow/GameConfig.h"
#include "game/meta/HelpBarPanel.h"
#include "math/Rect.h"
#include "obj/Data.h"
#include "obj/DirLoader.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/Joypad.h"
#include "os/JoypadMsgs.h"
#include "render/Anim.h"
#include "render/Env.h"
#include "render/EnvAnim.h"
#include "render/Rnd.h"
#include "render/TransAnim.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "ui/UIPanel.h"
#include "utl/FilePath.h"
#include <cstring>

const float KTScreen::kTransitionSecs = 0.5f;
const float KTScreen::kLastFrame = 500;

bool KTScreen::sWentBack = false;
bool KTScreen::sAnimForward = true;
Sfx *KTScreen::sWaitForSfx = nullptr;
RndEnviron *KTScreen::sEnv = nullptr;
RndTransAnim *KTScreen::sCamAnimIn = nullptr;
RndTransAnim *KTScreen::sCamAnimOut = nullptr;
RndTransAnim *KTScreen::sCamAnimPauseOut = nullptr;
ObjectDir *KTScreen::sBackdrop = nullptr;

namespace {

// Marks that no fade is running; the same constant is assigned and compared, so testing for exact
// equality works.
const float kNoFade = 1e30f;

template <class T> T *Required(ObjectDir *dir, const char *name) {
    T *obj = dir->Find<T>(name, false);
    if (!obj) ORV_FAIL("Could not find %s", name);
    return obj;
}

}

void KTScreen::Init() {
    static const char kFile[] = "ui/metacam.pexa";
    ObjectDir *dir = DirLoader::LoadObjects(FilePath(FilePath::sRoot.c_str(), kFile), nullptr, nullptr);
    if (!dir) ORV_FAIL("Couldn't load %s", kFile);
    ORV_ASSERT_MSG(dir, "sDir");
    InitFrom(dir);
    // Set here and not in InitFrom, so Terminate deletes a directory that Init loaded but not one
    // passed to InitFrom directly.
    sBackdrop = dir;
}

void KTScreen::InitFrom(ObjectDir *dir) {
    sEnv = Required<RndEnviron>(dir, "ui.env");
    sCamAnimIn = Required<RndTransAnim>(dir, "meta_cam_right_in.tnm");
    sCamAnimOut = Required<RndTransAnim>(dir, "meta_cam_right_out.tnm");
    sCamAnimPauseOut = Required<RndTransAnim>(dir, "meta_cam_pause_right_out.tnm");
    Required<RndEnvAnim>(dir, "ui.enm")->SetFrame(kLastFrame, 1);
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
}

void KTScreen::Terminate() {
    sEnv = nullptr;
    sCamAnimIn = sCamAnimOut = sCamAnimPauseOut = nullptr;
    sWaitForSfx = nullptr;
    sWentBack = false;
    sAnimForward = true;
    delete sBackdrop;
    sBackdrop = nullptr;
}

KTScreen::KTScreen()
    : mAllowBack(true), mPrevious(nullptr), mInGame(false), mAnimate(true), mTransitionEnd(0), mTask(this),
      mFadeStart(kNoFade), mFadeIn(false), mAmbient(0), mHelpText(nullptr) {}

KTScreen::~KTScreen() {
    // A camera move still running is ended along with its screen.
    if (AnimTask *t = mTask.Ptr()) delete t;
}

float KTScreen::UITime() const { return TheTaskMgr.UISeconds(); }

void KTScreen::SetTypeDef(DataArray *def) {
    if (def) {
        def->FindData(Symbol("allow_back"), mAllowBack, false);
        def->FindData(Symbol("in_game"), mInGame, false);
    }
    UIScreen::SetTypeDef(def);
}

// Run at both Enter and Exit, so an animate_transition in the type definition overrides a value
// set through SyncProperty at the next change.
void KTScreen::ReadAnimate() {
    if (TypeDef()) TypeDef()->FindData(Symbol("animate_transition"), mAnimate, false);
}

void KTScreen::Enter(UIScreen *from) {
    UIScreen::Enter(from);
    ReadAnimate();
    // On the way back mPrevious must stay. After A leads to B, B's previous is A; if returning to
    // A then recorded B, the two would point at each other and Triangle would bounce between them.
    if (sWentBack) {
        sWentBack = false;
    } else if (KTScreen *k = dynamic_cast<KTScreen *>(from)) {
        if (k->mAllowBack) mPrevious = k;
    }
    UpdateHelpText(Symbol());
    if (mAnimate) AnimateTransition(true);
}

void KTScreen::Exit(UIScreen *to) {
    if (to) {
        // Must be settled before the new screen's Enter, which reads and clears the flag.
        sWentBack = IsPrevious(to);
        ORV_ASSERT_MSG(dynamic_cast<KTScreen *>(to), "dynamic_cast<KTScreen*>(to)");
        ReadAnimate();
        if (mAnimate) AnimateTransition(false);
    }
    UIScreen::Exit(to);
}

bool KTScreen::Entering() {
    bool entering = UIScreen::Entering();
    if (mAnimate) {
        // The direction turns forward again only now, since a backward change needs it for the old
        // screen's exit and for this entry.
        if (UITime() < mTransitionEnd) entering = true;
        else sAnimForward = true;
    }
    return entering;
}

bool KTScreen::Exiting() {
    bool exiting = UIScreen::Exiting();
    if (mAnimate) {
        // Draw is what clears mFadeStart, so the exit can't finish until a draw has seen the fade
        // pass its end.
        if (mTask.Ptr() || mFadeStart != kNoFade) exiting = true;
        else if (sCamAnimIn) sCamAnimIn->SetFrame(kLastFrame, 1);
    }
    // Looked at once the rest of the exit is done, and forgotten when the sound stops so that a
    // later exit doesn't wait on it.
    if (!exiting && sWaitForSfx) {
        if (sWaitForSfx->IsPlaying()) exiting = true;
        else sWaitForSfx = nullptr;
    }
    return exiting;
}

// Follows mPrevious links, so with A to B to C, A counts as previous to C. A screen that disallows
// back can itself match but ends the walk, as does a chain that leads round to this screen.
bool KTScreen::IsPrevious(UIScreen *s) const {
    const KTScreen *at = this;
    while (at) {
        UIScreen *prev = at->mPrevious;
        if (!prev) return false;
        if (prev == s) return true;
        const KTScreen *k = dynamic_cast<const KTScreen *>(prev);
        if (!k || !k->mAllowBack) return false;
        at = k;
        if (at == this) return false;
    }
    return false;
}

void KTScreen::UpdateHelpText(Symbol component) {
    DataArray *table = TypeDef() ? TypeDef()->FindArray("helpbar", false) : nullptr;
    if (!table) return;
    DataArray *entry = component.Null() ? nullptr : table->FindArray(component, false);
    // A null component, or one without its own entry, gets the default. If that gives no array
    // either, the help text stays as it was.
    if (!entry) entry = table->FindArray("default", false);
    if (entry && entry->Size() > 1 && entry->Type(1) == kDataArray) {
        mHelpText = entry->Array(1);
        if (HelpBarPanel::sInstance) HelpBarPanel::sInstance->SetDisplay(mHelpText);
    }
}

void KTScreen::AnimateTransition(bool entering) {
    RndTransAnim *anim;
    if (entering) anim = sAnimForward ? sCamAnimIn : sCamAnimOut;
    else anim = sAnimForward ? sCamAnimPauseOut : sCamAnimIn;
    float now = UITime();
    mFadeStart = now;
    mFadeIn = entering;
    if (AnimTask *old = mTask.Ptr()) delete old;
    mTask = nullptr;
    if (anim) {
        // Going back plays the move from frame 500 to 0, so leaving backward is the entry move in
        // reverse.
        float from = sAnimForward ? 0 : kLastFrame, to = sAnimForward ? kLastFrame : 0;
        mTask = anim->Animate(from, to, Task::kTaskUISeconds, kTransitionSecs, 0);
    }
    mTransitionEnd = now + kTransitionSecs;
}

void KTScreen::Draw() {
    HelpBarPanel *bar = HelpBarPanel::sInstance;
    // Cleared before the panels draw, so a mark left from an earlier frame can't show the bar on a
    // screen without it.
    if (bar) bar->ResetDraw();
    RndEnviron *old = nullptr;
    bool swapped = false;
    // The flag is kept apart from the old pointer because the current environment may be null, and
    // that too has to be restored.
    if (sEnv && RndEnviron::sCurrent != sEnv) {
        old = RndEnviron::sCurrent;
        sEnv->Select();
        swapped = true;
    }
    UIScreen::Draw();
    // The bar's own Draw only marks it: it is drawn last, on the screens that hold it.
    if (bar && bar->NeedsDraw()) bar->DrawHelpBar();
    if (mFadeStart != kNoFade) {
        float span = mTransitionEnd - mFadeStart;
        // A quarter of the way, 0.125 seconds in, t is 0.25: a fade in has opacity 0.75 and a fade
        // out 0.25. The clamp then leaves 0 after an entry and 1 after an exit, so the old screen
        // stays black.
        float t = span > 0 ? (UITime() - mFadeStart) / span : 1;
        mAmbient = mFadeIn ? 1 - t : t;
        // Past either end the fade is over.
        if (mAmbient > 1 || mAmbient < 0) {
            mAmbient = mAmbient > 1 ? 1 : 0;
            mFadeStart = kNoFade;
        }
    }
    // Comes after the help bar, so the fade darkens the bar too.
    if (mAmbient > 0 && TheRnd)
        TheRnd->DrawRect(Orv::Rect(0, 0, (float)TheRnd->ScreenWidth(), (float)TheRnd->ScreenHeight()),
                         Orv::Color(0, 0, 0, mAmbient), nullptr, nullptr, nullptr);
    if (swapped) {
        if (old) old->Select();
        else RndEnviron::sCurrent = nullptr;
    }
}

DataNode KTScreen::OnButtonDown(DataArray *msg) {
    ButtonDownMsg press(msg);
    // Returning 1 marks the press as handled, which keeps it from UIScreen as well.
    if (mInGame && TheGameConfig && !TheGameConfig->IsMultiplayer() && press.GetPlayer() != 0) return DataNode(1);
    if (mAllowBack && mPrevious && press.GetButton() == kJoypadTriangle) {
        // The screen's own handler and then the focus panel may claim Triangle; going back happens
        // if neither does.
        DataNode r = Orv::Object::Handle(msg, false);
        if (r.Type() == kDataUnhandled && FocusPanel()) r = FocusPanel()->Handle(msg, false);
        if (r.Type() == kDataUnhandled) {
            // Set before the change starts, so the exit and the entry both run backward.
            sAnimForward = false;
            TheUI.GotoScreen(mPrevious, true, false);
            Message back(Symbol("screen_back"));
            TheUI.Handle(back, false);
        }
        return DataNode(1);
    }
    return DataNode(kDataUnhandled, 0);
}

DataNode KTScreen::Handle(DataArray *msg, bool warn) {
    static Symbol backwards_anim("backwards_anim"), reset_ambient("reset_ambient"),
        turn_off_ambient("turn_off_ambient"), wait_for_sfx("wait_for_sfx");
    Symbol m = msg->Sym(1);
    if (m == backwards_anim) {
        sAnimForward = false;
        return DataNode(0);
    }
    if (m == reset_ambient) {
        ResetAmbient();
        return DataNode(0);
    }
    if (m == turn_off_ambient) {
        TurnOffAmbient();
        return DataNode(0);
    }
    if (m == ButtonDownMsg::Type()) {
        DataNode r = OnButtonDown(msg);
        if (r.Type() != kDataUnhandled) return r;
    } else if (m == UIComponentFocusChangeMsg::Type()) {
        // A focus that goes to no component keeps the help text it had.
        if (Orv::Object *comp = UIComponentFocusChangeMsg(msg).GetNewFocus()) UpdateHelpText(Symbol(comp->Name()));
    } else if (m == UITransitionCompleteMsg::Type()) {
        Orv::Object *screen = UITransitionCompleteMsg(msg).GetNewScreen();
        // Goes by name, so the message acts on the screen that was entered; its focused
        // component's text then replaces the default set in Enter.
        if (screen && Name() && screen->Name() && !strcmp(screen->Name(), Name()) && FocusPanel() &&
            FocusPanel()->LoadedDir()) {
            if (UIComponent *c = FocusPanel()->LoadedDir()->FocusComponent()) UpdateHelpText(Symbol(c->Name()));
        }
    } else if (m == wait_for_sfx) {
        // An object that isn't an Sfx casts to null, which cancels the wait.
        sWaitForSfx = dynamic_cast<Sfx *>(msg->GetObj(2));
        return DataNode(0);
    }
    DataNode r = UIScreen::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    return r;
}

bool KTScreen::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol allow_back("allow_back"), in_game("in_game"), animate_transition("animate_transition");
    Symbol prop = path->Sym(0);
    // These three flags read as 0 or 1, and a nonzero value sets them; other properties go to the
    // base.
    bool *field = prop == allow_back ? &mAllowBack : prop == in_game ? &mInGame : prop == animate_transition ? &mAnimate : nullptr;
    if (!field) return UIScreen::SyncProperty(path, val, op);
    ORV_ASSERT_MSG(path->Size() == 1 && (op == kPropGet || op == kPropSet), "i == prop->Size() && (op == kPropGet || op == kPropSet)");
    if (op == kPropGet) val = DataNode(*field ? 1 : 0);
    else *field = val.Int(nullptr) != 0;
    return true;
}
