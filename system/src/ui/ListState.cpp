/*
 * Moves a window over a provider's rows one step at a time. Scroll settles on a target and a
 * selected display row; Poll then walks the first showing row toward that target on the clock and
 * sends the start and end messages. In a circular list the selection keeps a fixed middle display
 * row and the window moves under it, while otherwise the selection moves first and pushes the
 * window only at its edges. Setting the selection directly drops a running step.
 */
#include "ui/ListState.h"
#include "obj/Msg.h"
#include "os/Debug.h"
#include "ui/ListProvider.h"
#include "utl/MakeString.h"
#include <cstdlib>

ListState::ListState(ListProvider *provider)
    : mCircular(false), mNumDisplay(5), mSpeed(0.25f), mProvider(provider), mFirstShowing(0), mTarget(0),
      mSelectedDisplay(0), mStepPercent(0), mStepStart(-1.0f) {}

int ListState::NumShowing() const { return mProvider ? mProvider->NumData() : 0; }

int ListState::WrapShowing(int i) const {
    int n = NumShowing();
    if (n <= 0) return 0;
    // The remainder keeps the sign of i: over 5 rows, -1 gives -1, and adding 5 makes it row 4.
    int r = i % n;
    return r < 0 ? r + n : r;
}

int ListState::MaxFirstShowing() const {
    ORV_ASSERT(!mCircular);
    int m = NumShowing() - mNumDisplay;
    return m > 0 ? m : 0;
}

int ListState::MaxDisplay() const {
    ORV_ASSERT(!mCircular);
    int a = NumShowing() - 1, b = mNumDisplay - 1;
    return a < b ? a : b;
}

int ListState::ScrollToTarget(int t) const {
    int d = t - mFirstShowing;
    if (!mCircular) return d;
    int n = NumShowing();
    // The other way round the circle, taken only when shorter: over 10 rows from first row 8 to
    // target 1, d is -7 and a is 3, so the scroll runs 3 forward.
    int a = d <= 0 ? d + n : d - n;
    return std::abs(a) < std::abs(d) ? a : d;
}

void ListState::SetProvider(ListProvider *p, RndDir *dir) {
    if (p) p->InitData(dir);
    mProvider = p;
    // Needs the new provider in place, since wrapping and clamping use its row count.
    SetSelected(0);
}

bool ListState::SetNumDisplay(int num, bool reset) {
    if (num < 1 || num > kMaxDisplay) {
        TheDebug.Notify(MakeString("Can't show %d display rows (1 to %d)", num, (int)kMaxDisplay));
        return false;
    }
    mNumDisplay = num;
    if (reset) SetSelected(0);
    return true;
}

void ListState::SetCircular(bool circular, bool reset) {
    mCircular = circular;
    if (reset) SetSelected(0);
}

bool ListState::SetSpeed(float speed) {
    // Also refuses a speed that is not a number.
    if (!(speed >= 0)) {
        TheDebug.Notify(MakeString("Can't set scroll time to %g", speed));
        return false;
    }
    mSpeed = speed;
    return true;
}

void ListState::SetSelected(int i) {
    i = WrapShowing(i);
    if (mCircular) {
        // Puts row i in the middle: with 5 display rows over 10 rows, selecting row 0 makes row 8
        // the first.
        mFirstShowing = WrapShowing(i - mNumDisplay / 2);
    } else {
        int m = MaxFirstShowing();
        // The window stops at its last full position: row 8 of 10 with 5 displayed gives first row
        // 5 and display row 3.
        mFirstShowing = i < m ? i : m;
        mSelectedDisplay = i - mFirstShowing;
    }
    mTarget = mFirstShowing;
    mStepPercent = 0;
    mStepStart = -1.0f;
}

int ListState::State2Data(const ScrollState &state) const {
    int s = mCircular ? SelectedDisplay() : state.mSelected;
    return Showing2Data(state.first + s);
}

// Works out one move into state and leaves the list itself alone. False means that the window
// stays put, because the selection moved inside it or the move was refused.
bool ListState::BuildScroll(int dir, int first, int selected, ScrollState &state) const {
    state.first = first;
    state.mSelected = selected;
    if (first != mFirstShowing) {
        bool forward = dir >= 1, running = ScrollToTarget(first) > 0;
        if (forward != running) return false;
    }
    if (mCircular) {
        int m = WrapShowing(state.first + dir);
        int now = ScrollToTarget(state.first), next = ScrollToTarget(m);
        // Passing the halfway point would flip the shorter way and turn a running scroll back:
        // over 10 rows, a target 5 ahead moved one further reads as -4, so it is refused.
        if (now != 0 && ((now <= 0 && next > 0) || (now > 0 && next < 0))) return false;
        state.first = m;
        return true;
    }
    int s = selected + dir, m = MaxDisplay();
    if (s >= 0 && s <= m) {
        state.mSelected = s;
        return false;
    }
    if (s > m) {
        state.mSelected = m;
        state.first = first + (s - m);
    } else {
        state.mSelected = 0;
        state.first = first + s;
    }
    if (state.mSelected > m) state.mSelected = m;
    // Must follow the upper clamp: with no rows m is -1, and this brings the selection back to 0.
    if (state.mSelected < 0) state.mSelected = 0;
    int maxFirst = MaxFirstShowing();
    if (state.first > maxFirst) state.first = maxFirst;
    if (state.first < 0) state.first = 0;
    return true;
}

void ListState::Scroll(int dir) {
    ScrollState state;
    bool moved = BuildScroll(dir, mTarget, mSelectedDisplay, state);
    int step = dir < 1 ? -1 : 1;
    if (!mCircular) {
        bool end = false;
        // Steps over inactive rows. The last position still gets its own check before `end` gives
        // up, leaving the list unchanged.
        while (!(mProvider && mProvider->IsActive(State2Data(state)))) {
            if (end) return;
            ScrollState before = state;
            moved = BuildScroll(step, state.first, state.mSelected, state);
            end = step > 0 ? state.first == MaxFirstShowing() && state.mSelected == MaxDisplay()
                           : state.first == 0 && state.mSelected == 0;
            // A refused step repeats for ever: nothing further can be found that way.
            if (state.first == before.first && state.mSelected == before.mSelected) end = true;
        }
        mTarget = state.first;
        mSelectedDisplay = state.mSelected;
        if (!moved) Send(false);
        return;
    }
    while (!(mProvider && mProvider->IsActive(State2Data(state)))) {
        if (mTarget == state.first) return;
        int before = state.first;
        BuildScroll(step, state.first, state.mSelected, state);
        if (state.first == before) return;
    }
    mTarget = state.first;
}

void ListState::Send(bool start) {
    // Built once: a list scrolls without allocating.
    static Message startMsg(ListScrollStartMsg::Type()), scrollMsg(ListScrollMsg::Type());
    Handle(start ? startMsg.Data() : scrollMsg.Data(), false);
}

void ListState::Poll(float now) {
    if (!IsScrolling()) {
        mStepPercent = 0;
        mStepStart = -1.0f;
        return;
    }
    if (mStepStart == -1.0f) {
        mStepStart = now;
        Send(true);
    }
    if (mStepStart + mSpeed <= now) {
        mFirstShowing = WrapShowing(CurrentScroll() < 1 ? mFirstShowing - 1 : mFirstShowing + 1);
        Send(false);
        if (IsScrolling()) {
            // Advances by the step length, not to now, so lateness carries over: a 0.25 step begun
            // at 1.0 and polled at 1.3 starts the next at 1.25, already 0.2 done.
            mStepStart += mSpeed;
            Send(true);
        } else {
            mStepStart = -1.0f;
        }
    }
    // With zero speed each step ends in the Poll that begins it, and the division must be skipped.
    if (IsScrolling() && mSpeed != 0) {
        mStepPercent = (now - mStepStart) / mSpeed;
    } else {
        mStepPercent = 0;
    }
}
