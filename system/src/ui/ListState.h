#pragma once
#include "obj/MsgSource.h"

class ListProvider;
class RndDir;

// (list_scroll_start): a one-row step begins.
class ListScrollStartMsg {
public:
    static Symbol Type() {
        static Symbol sType("list_scroll_start");
        return sType;
    }
};

// (list_scroll): a step ended, or the selection moved without one.
class ListScrollMsg {
public:
    static Symbol Type() {
        static Symbol sType("list_scroll");
        return sType;
    }
};

// Where a scroll would lead: the first showing row and the display row of the selection.
struct ScrollState {
    int first;
    int mSelected;
};

// A list's selection and window over its provider's rows, and the scroll between them as
// one-row steps on the UI clock, told to the sinks as list_scroll_start and list_scroll.
// Requests made while a step runs queue up behind it; a request against it is refused.
class ListState : public MsgSource {
public:
    // Limits on the display rows, which the list's records and scripts may ask anything of.
    static constexpr int kMaxDisplay = 256;

    explicit ListState(ListProvider *provider);

    int NumShowing() const;
    int WrapShowing(int i) const;
    int Display2Showing(int d) const { return WrapShowing(mFirstShowing + d); }
    int Showing2Data(int s) const { return WrapShowing(s); }
    int Display2Data(int d) const { return Showing2Data(Display2Showing(d)); }
    int SelectedDisplay() const { return mCircular ? mNumDisplay / 2 : mSelectedDisplay; }
    int Selected() const { return Display2Showing(SelectedDisplay()); }
    int SelectedData() const { return Display2Data(SelectedDisplay()); }
    bool IsScrolling() const { return mFirstShowing != mTarget; }
    int Highlight() const { return IsScrolling() && mSpeed != 0 ? -1 : SelectedDisplay(); }
    int MaxFirstShowing() const;
    int MaxDisplay() const;
    int ScrollToTarget(int t) const;
    int CurrentScroll() const { return ScrollToTarget(mTarget); }

    float Speed() const { return mSpeed; }
    float StepPercent() const { return mStepPercent; }
    ListProvider *Provider() const { return mProvider; }
    int NumDisplay() const { return mNumDisplay; }
    bool IsCircular() const { return mCircular; }
    int FirstShowing() const { return mFirstShowing; }
    int Target() const { return mTarget; }
    float StepStart() const { return mStepStart; }

    void SetProvider(ListProvider *p, RndDir *dir);
    // Outside 1 to kMaxDisplay: refused with a notice, the old value kept; false.
    bool SetNumDisplay(int num, bool reset);
    void SetCircular(bool circular, bool reset);
    // Negative: refused with a notice, the old value kept; false.
    bool SetSpeed(float speed);
    void SetSelected(int i);
    void Scroll(int dir);
    void Poll(float now);

    bool BuildScroll(int dir, int first, int selected, ScrollState &state) const;
    int State2Data(const ScrollState &state) const;

private:
    void Send(bool start);

    bool mCircular;
    int mNumDisplay;
    float mSpeed;
    ListProvider *mProvider;
    int mFirstShowing;
    int mTarget;
    int mSelectedDisplay;
    float mStepPercent;
    float mStepStart;
};
