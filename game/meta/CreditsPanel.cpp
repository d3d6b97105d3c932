/*
 * Drives the credits through two linked sequences. Loading opens the rows' file, waits for it,
 * then parses it and makes the panel the list's provider. Once entered, Poll steps a state
 * machine: it waits for the stream, fades it in, scrolls while it plays, and on exit fades it out
 * and destroys it. The volume ramp works on the panel's current stream, so both share mStream.
 */
#include "game/meta/CreditsPanel.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "ui/PanelDir.h"
#include "ui/UIList.h"
#include "utl/AsyncStream.h"
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const float kSilentDb = -96.0f;
// Every channel sits this far below the ramp's volume.
const float kChannelOffsetDb = 2.0f;
// In dB per millisecond: the full 96 dB takes 96 / 0.05 = 1920 ms. Start divides by the absolute
// rate, so the sign doesn't affect the length.
const float gFadeInRate = 0.05f;
const float gFadeOutRate = -gFadeInRate;
const int kTriangle = 4;

// The row's element i when the row is an array of one to three strings; else null.
const char *RowString(DataArray *credits, int data, int i, int &count) {
    // Cleared first, so a rejected row leaves 0. One element that isn't a string rejects the whole
    // row.
    count = 0;
    if (!credits || data < 0 || data >= credits->Size()) return nullptr;
    const DataNode &row = credits->Node(data);
    if (row.Type() != kDataArray) return nullptr;
    DataArray *a = row.Array(credits);
    if (a->Size() < 1 || a->Size() > 3) return nullptr;
    for (int k = 0; k < a->Size(); k++)
        if (a->Type(k) != kDataString) return nullptr;
    count = a->Size();
    return i < count ? a->Str(i) : nullptr;
}

} // namespace

void CreditsPanel::VolumeRamp::Start(float target, float rate) {
    mTimer.Reset();
    mTimer.Start();
    Stream *s = mPanel->mStream;
    // Channel 0 sits 2 dB under what the ramp last set, so the fade-in would start at -98 dB;
    // the ramp only sets -96..0, so it starts from there.
    float start = s ? std::min(std::max(s->GetVolume(0), kSilentDb), 0.0f) : kSilentDb;
    // The length follows the distance left: from -48 dB down to -96 it is 960 ms. Without a stream
    // the start is already silent, so a fade-out has length 0 and is over at once.
    mDurationMs = std::fabs(target - start) / std::fabs(rate);
    mInterp.Reset(start, target, 0.0f, mDurationMs);
}

void CreditsPanel::VolumeRamp::Poll() {
    float t = mTimer.SplitMs();
    if (t < mDurationMs) mPanel->SetStreamVolume(mInterp.Eval(t));
}

bool CreditsPanel::VolumeRamp::IsRunning() { return mTimer.SplitMs() < mDurationMs; }

// The ramp begins with a duration of 0, so it counts as finished until its first Start.
CreditsPanel::CreditsPanel()
    : mLoader(nullptr), mCredits(nullptr), mList(nullptr), mState(kNoMusic), mStream(nullptr), mRamp(this) {}

CreditsPanel::~CreditsPanel() {
    delete mLoader;
    // A panel destroyed while loaded lets go of what Unload would have.
    if (mCredits) mCredits->Release();
    DestroyStream();
}

void CreditsPanel::Load() {
    UIPanel::Load();
    delete mLoader;
    mLoader = DataAsyncStream("config/credits.dta");
    DestroyStream();
    mState = kNoMusic;
}

bool CreditsPanel::IsLoaded() {
    if (!UIPanel::IsLoaded()) return false;
    AsyncStream *as = dynamic_cast<AsyncStream *>(mLoader);
    // After FinishLoad has cleared mLoader the cast gives null, which counts as loaded, as does a
    // stream that isn't asynchronous.
    return !as || as->IsLoaded(INT_MAX);
}

void CreditsPanel::FinishLoad() {
    UIPanel::FinishLoad();
    if (mLoader) {
        DataArray *credits = DataReadStream(mLoader);
        SetCredits(credits);
        // SetCredits took its own reference, so the one that came from reading is given back here.
        if (credits) credits->Release();
        delete mLoader;
        mLoader = nullptr;
    }
    UIList *list = mDir ? mDir->Find<UIList>("credits.lst") : nullptr;
    if (!list) ORV_FAIL("Could not find %s", "credits.lst");
    SetList(list);
}

void CreditsPanel::SetCredits(DataArray *credits) {
    // The new array is referenced before the old one is released, so passing the array already
    // held can't free it.
    if (credits) credits->AddRef();
    if (mCredits) mCredits->Release();
    mCredits = credits;
}

void CreditsPanel::SetList(UIList *list) {
    mList = list;
    if (mList) mList->SetProvider(this);
}

void CreditsPanel::Unload() {
    // The list goes with the panel's directory.
    if (mList) mList->SetProvider(nullptr);
    mList = nullptr;
    UIPanel::Unload();
    SetCredits(nullptr);
    DestroyStream();
}

void CreditsPanel::Enter() {
    UIPanel::Enter();
    if (mList) mList->SetSelected(0);
    PrepareSong();
}

void CreditsPanel::Exit() {
    UIPanel::Exit();
    mState = kFadingOut;
    // The ramp starts from the stream's present volume, so leaving halfway through the fade-in
    // gives a shorter fade-out without a jump in loudness.
    mRamp.Start(kSilentDb, gFadeOutRate);
}

bool CreditsPanel::Exiting() { return mRamp.IsRunning() || UIPanel::Exiting(); }

void CreditsPanel::Poll() {
    UIPanel::Poll();
    switch (mState) {
    case kNoMusic:
        PrepareSong();
        break;
    case kWaiting:
        if (mStream && mStream->IsReady()) {
            // The volume is set to silence before Play, so nothing is heard ahead of the ramp.
            SetStreamVolume(kSilentDb);
            mRamp.Start(0.0f, gFadeInRate);
            // Jumping from the stream's end back to 0 loops the song for as long as the credits
            // roll.
            mStream->SetJump(Stream::kStreamEnd, 0, nullptr);
            mStream->Play();
            mState = kFadingIn;
        }
        break;
    case kFadingIn:
        mRamp.Poll();
        if (!mRamp.IsRunning()) mState = kPlaying;
        break;
    case kPlaying:
        // A new scroll starts only when the last one has ended, which moves the list on one row at
        // a time.
        if (mStream && mStream->IsPlaying() && mList && !mList->IsScrolling()) mList->Scroll(1);
        break;
    case kFadingOut:
        mRamp.Poll();
        // The stream is destroyed only after the ramp is over, so the music isn't cut off while
        // audible.
        if (!mRamp.IsRunning()) {
            DestroyStream();
            mState = kNoMusic;
        }
        break;
    }
}

void CreditsPanel::PrepareSong() {
    // Set before the stream is made: when none can be made the panel stays waiting and doesn't try
    // again on every Poll.
    mState = kWaiting;
    DestroyStream();
    mStream = TheSynth ? TheSynth->NewStream("sfx/streams/credits", 0, 0) : nullptr;
    if (!mStream) return;
    for (int ch : {2, 3, 0, 1}) mStream->SetVolume(ch, kSilentDb);
    mStream->SetPan(0, -1.0f);
    mStream->SetPan(1, 1.0f);
    mStream->SetPan(2, -1.0f);
    mStream->SetPan(3, 1.0f);
}

void CreditsPanel::DestroyStream() {
    if (!mStream) return;
    mStream->Stop();
    delete mStream;
    mStream = nullptr;
}

void CreditsPanel::SetStreamVolume(float v) {
    if (!mStream) return;
    v = std::min(0.0f, std::max(kSilentDb, v));
    // The clamp comes before the offset, so channels range from -98 to -2 dB.
    for (int ch = 0; ch < mStream->GetNumChannels(); ch++) mStream->SetVolume(ch, v - kChannelOffsetDb);
}

int CreditsPanel::NumData() const { return mCredits ? mCredits->Size() : 0; }

// The number of strings in a row picks the slot. (A) shows A in slot 1, (A B) shows A in slot 0
// and B in slot 2, and (A B C) shows B in slot 3. Other slots get an empty string, never null.
const char *CreditsPanel::Text(int, int data, int slot) const {
    int count = 0;
    const char *first = RowString(mCredits, data, 0, count);
    if (!first) return "";
    int a = 0;
    switch (slot) {
    case 0:
        // With an empty second string the first isn't shown here either. The inner call's count
        // goes to a spare variable so that the row's own count survives.
        if (count == 2 && *RowString(mCredits, data, 1, a)) return first;
        break;
    case 1:
        if (count == 1) return first;
        break;
    case 2:
        if (count == 2) return RowString(mCredits, data, 1, a);
        break;
    case 3:
        if (count == 3) return RowString(mCredits, data, 1, a);
        break;
    }
    return "";
}

DataNode CreditsPanel::Handle(DataArray *msg, bool warn) {
    static Symbol num_lines("num_lines");
    Symbol m = msg->Sym(1);
    if (m == ButtonDownMsg::Type()) {
        ButtonDownMsg b(msg);
        // Other buttons are answered here and so never reach the base panel.
        if (b.GetButton() != kTriangle) return DataNode(1);
    }
    if (m == num_lines) return DataNode(NumData());
    // The base is called without its warning, so an unknown message is reported once, below.
    DataNode r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    return r;
}
