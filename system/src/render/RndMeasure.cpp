// The renderer's measurement read-outs: the frame rate line, the heap line and the profiling
// timer chart.
#include "obj/Data.h"
#include "obj/AutoTimer.h"
#include "os/System.h"
#include "render/Overlay.h"
#include "render/Rnd.h"
#include "utl/Mem.h"
#include "utl/MakeString.h"

namespace {

// The heap the heap overlay shows.
int gCurHeap = 0;

// Mostly transparent, so the scene stays visible behind the timer chart.
const Orv::Color kBackdrop(0, 0, 0, 0.2f);
const Orv::Color kBar(0.5f, 0.5f, 0.5f, 1);
const Orv::Color kOverBudget(0.5f, 0, 0, 1);
const Orv::Color kBelowWorst(0, 0.5f, 0.5f, 1);
const Orv::Color kMark(0.25f, 0.25f, 0.25f, 1);
const Orv::Color kWhite(1, 1, 1, 1);

}

// Adds up the time of five frames and then writes one line. While the overlay is hidden nothing is
// counted, and the sum goes on from where it stopped when it is shown again.
void Rnd::UpdateRate() {
    if (!mRateOverlay || !mRateOverlay->Showing()) return;
    mRateMs += mFrameTimer.LastMs();
    static Timer *sCpu = AutoTimer::GetTimer(Symbol("cpu"));
    static Timer *sGs = AutoTimer::GetTimer(Symbol("gs"));
    // 16.7 ms is one frame at 60 per second, so a label is set only when "gs" ran longer than
    // that. With cpu at 12 ms and gs at 20 the label is "gs "; with cpu at 19.95 it is "cpu". The
    // last such frame of the five decides.
    if (sCpu && sGs && sGs->LastMs() > 16.7f) mRateBound = sCpu->LastMs() + 0.1f < sGs->LastMs() ? "gs " : "cpu";
    if (--mRateFrames != 0) return;
    // Five frames of 1000 ms each give the 5000: a sum of 83.3 ms is a rate of 60. The 0.5 rounds
    // to the nearest, and a sum of 0 must not be divided by.
    int rate = mRateMs == 0 ? 0 : (int)(5000.0f / mRateMs + 0.5f);
    *mRateOverlay << "rate:" << rate << " " << mRateBound << " tex_loads:" << mStats.mTexLoads << "\n";
    mRateFrames = 5;
    mRateBound = kNoRateBound;
    mRateMs = 0;
}

void Rnd::UpdateHeap() {
    if (!mHeapOverlay || !mHeapOverlay->Showing()) return;
    if (gCurHeap < 0 || gCurHeap >= MemNumHeaps()) return;
    int blocks, freeBytes, biggest;
    // The line shows the sizes in kilobytes, through the shift by 10, and the count of free blocks
    // as "frag".
    MemFreeBlockStats(gCurHeap, blocks, freeBytes, biggest);
    *mHeapOverlay << MakeString(" [%s] free:%d big:%d frag:%d\n", MemHeapName(gCurHeap), freeBytes >> 10, biggest >> 10,
                                blocks);
}

void Rnd::ToggleHeap() {
    if (!mHeapOverlay) return;
    if (!mHeapOverlay->Showing()) {
        mHeapOverlay->SetShowing(true);
        return;
    }
    // Past the last heap the index returns to 0 and the overlay hides, so the next toggle starts
    // again with heap 0.
    if (++gCurHeap >= MemNumHeaps()) {
        gCurHeap = 0;
        mHeapOverlay->SetShowing(false);
    }
}

void Rnd::DrawTimers() {
    if (!mShowTimers) return;
    // Remembers that the search was made, even when it found nothing, so the configuration is not
    // searched every frame.
    static bool sLooked = false;
    static DataArray *sScript = nullptr;
    if (!sLooked) {
        sLooked = true;
        sScript = SystemConfig(Symbol("rnd"))->FindArray(Symbol("timer_script"), false);
        if (sScript) sScript->AddRef();
    }
    if (sScript) sScript->ExecuteScript(1, nullptr, nullptr, 0);

    const std::vector<Timer *> &timers = AutoTimer::sTimers;
    float x0 = mAspect == kAspectWidescreen ? 48.0f : 24.0f;
    float rows = (float)timers.size() * 20;
    float width = (float)mScreenWidth * 0.95f;
    // Pixels per millisecond: 640 wide gives 608 / 50 = 12.16, so a 10 ms bar is about 122 pixels
    // long.
    float scale = width / (float)mTimerMaxMs;
    DrawRect(Orv::Rect(x0, 50, width, rows), kBackdrop, nullptr, nullptr, nullptr);
    for (size_t i = 0; i < timers.size(); i++) {
        const Timer *t = timers[i];
        float y = 50 + 20 * (float)i;
        float ms = t->LastMs();
        DrawRect(Orv::Rect(x0, y, ms * scale, 12), kBar, nullptr, nullptr, nullptr);
        float budget = t->Budget();
        // A budget of 0 means the timer has none. With a budget of 5 ms and a time of 8, the part
        // from 5 to 8 is painted over the grey bar.
        if (budget != 0 && budget < ms)
            DrawRect(Orv::Rect(x0 + budget * scale, y, (ms - budget) * scale, 12), kOverBudget, nullptr, nullptr, nullptr);
        float worst = t->WorstMs();
        if (ms < worst)
            DrawRect(Orv::Rect(x0 + worst * scale, y, (ms - worst) * scale, 12), kBelowWorst, nullptr, nullptr, nullptr);
    }
    float x = x0;
    // A mark every 5 ms, starting at 0; a maximum of 50 gives ten marks, the last at 45.
    for (int ms = 0; ms < mTimerMaxMs; ms += 5, x += 5 * scale)
        DrawRect(Orv::Rect(x, 50, 1, rows), kMark, nullptr, nullptr, nullptr);
    // A second pass, so that the labels lie on top of the bars and marks.
    for (size_t i = 0; i < timers.size(); i++) {
        const Timer *t = timers[i];
        float ms = t->LastMs();
        // A time under 0.05 ms would print as 0.0, so the name stands alone.
        const char *label = ms >= 0.05f ? MakeString("%s %.1f", t->Name(), ms) : t->Name().Str();
        DrawString(label, Vector2(x0 + 2, 52 + 20 * (float)i), kWhite);
    }
}
