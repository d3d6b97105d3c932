/*
 * Draws a full-screen rectangle whose alpha follows UI time. StartFade records the start, length
 * and colour, Poll turns the elapsed time into an alpha, and Draw uses that alpha, so it shows the
 * value of the latest Poll. Enter puts the panel back to idle, with nothing drawn until another
 * fade starts.
 */
#include "game/flow/FadePanel.h"
#include "audio/Fader.h"
#include "audio/Synth.h"
#include "game/flow/Options.h"
#include "math/Rect.h"
#include "obj/Data.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Rnd.h"

namespace {

const float kSilentDb = -96.0f;

} // namespace

FadePanel::FadePanel()
    : mFading(false), mStart(0), mDuration(0), mColor(0, 0, 0, 1), mProgress(0), mFadeSynth(false), mFadeOut(true),
      mWidth(0), mHeight(0) {}

FadePanel::~FadePanel() {}

void FadePanel::StartFade(float seconds, const Orv::Color &colour, bool fadeSynth, bool fadeOut) {
    mFading = true;
    mStart = TheTaskMgr.UISeconds();
    mDuration = seconds;
    mProgress = 0;
    mColor = colour;
    mFadeSynth = fadeSynth;
    mFadeOut = fadeOut;
    // The fader is given milliseconds while the panel keeps seconds, so a 2 second fade passes
    // 2000.
    if (fadeSynth && TheSynth && TheSynth->MasterFader()) TheSynth->MasterFader()->DoFade(kSilentDb, seconds * 1000.0f);
}

DataNode FadePanel::OnStartFade(DataArray *msg) {
    Orv::Color colour(0, 0, 0, 1);
    bool fadeSynth = true, fadeOut = true;
    // Options begin at node 3, after the verb and the seconds; they may come in any order, and
    // nodes that are not arrays are skipped.
    for (int i = 3; i < msg->Size(); i++) {
        if (msg->Node(i).Type() != kDataArray) continue;
        DataArray *opt = msg->Array(i);
        Symbol key = opt->Sym(0);
        if (key == Symbol("color")) {
            colour.Set(opt->Float(1), opt->Float(2), opt->Float(3), opt->Size() > 4 ? opt->Float(4) : 1.0f);
        } else if (key == Symbol("fade_synth")) {
            fadeSynth = opt->Int(1) > 0;
        } else if (key == Symbol("fade_out")) {
            fadeOut = opt->Int(1) > 0;
        }
    }
    StartFade(msg->Float(2), colour, fadeSynth, fadeOut);
    return DataNode(0);
}

DataNode FadePanel::Handle(DataArray *msg, bool warn) {
    static Symbol start_fade("start_fade");
    if (msg->Sym(1) == start_fade) return OnStartFade(msg);
    DataNode r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", msg->Sym(1));
    return r;
}

void FadePanel::Enter() {
    UIPanel::Enter();
    mFading = false;
    mFadeOut = true;
    mFadeSynth = false;
}

void FadePanel::Poll() {
    UIPanel::Poll();
    if (mFading) {
        float now = TheTaskMgr.UISeconds();
        // A zero duration counts as finished at once, which also avoids the division. With start
        // 10, duration 2 and now 10.5, f is 0.25: alpha 0.25 when fading out, 0.75 when fading in.
        float f = mStart + mDuration < now ? 1.0f : mDuration > 0 ? (now - mStart) / mDuration : 1.0f;
        mProgress = mFadeOut ? f : 1.0f - f;
    } else {
        mProgress = mFadeOut ? 0.0f : 1.0f;
    }
}

void FadePanel::Draw() {
    UIPanel::Draw();
    if (!mFading || !TheRnd) return;
    // The screen size is read on the first drawn fade and kept from then on.
    if (mWidth == 0 && mHeight == 0) {
        mWidth = (float)TheRnd->ScreenWidth();
        mHeight = (float)TheRnd->ScreenHeight();
    }
    Orv::Color c = mColor;
    // The progress replaces the alpha stored with the colour.
    c.a = mProgress;
    TheRnd->DrawRect(Orv::Rect(0, 0, mWidth, mHeight), c, nullptr, nullptr, nullptr);
}

void FadePanel::Unload() {
    if (mFadeSynth && TheOptions) TheOptions->SyncStereo();
    UIPanel::Unload();
}
