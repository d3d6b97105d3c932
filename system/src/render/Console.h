#pragma once
#include "obj/ObjPtrList.h"
#include "obj/Object.h"
#include "utl/Str.h"
#include <list>

class KeyboardKeyMsg;
class RndOverlay;

// The on-screen command line: while shown it is the keyboard's only subscriber, a line typed
// into the "input" overlay runs as script text with its value printed back, and the debug
// output goes to the "output" overlay. Executed lines are kept, newest first, for recall and
// prefix completion.
class RndConsole : public Orv::Object {
public:
    // The keys it knows, in the keyboard layer's codes.
    enum Key {
        kBackspace = 8,
        kTab = 9,
        kEnter = 10,
        kEscape = 302,
        kDelete = 311,
        kHome = 312,
        kEnd = 313,
        kLeft = 320,
        kRight = 321,
        kUp = 322,
        kDown = 323,
    };

    RndConsole();
    virtual ~RndConsole();
    DataNode Handle(DataArray *msg, bool warn) override;

    void SetShowing(bool show);
    void OnMsg(const KeyboardKeyMsg &msg);
    // Runs the input line; fails (inside the caller's trap) on an empty or bad one.
    void ExecuteLine();

    bool Showing() const { return mShowing; }
    const std::list<String> &History() const { return mHistory; }
    int Cursor() const { return mCursor; }
    // The line being typed.
    String &InputLine();

private:
    void Complete();

    bool mShowing;
    RndOverlay *mOutput;
    RndOverlay *mInput;
    std::list<String> mHistory;
    std::list<String>::iterator mHistoryPos;
    // A subscriber deleted while the console is shown leaves the list.
    ObjPtrList<Orv::Object> mSavedSubscribers;
    int mBufferSize;
    int mTabLength;
    int mCursor;
};
