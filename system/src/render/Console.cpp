// The debug console: keys, history, completion and the execution of a typed line.
#include "render/Console.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/MsgSource.h"
#include "os/Debug.h"
#include "os/Keyboard.h"
#include "os/KeyboardMsgs.h"
#include "os/System.h"
#include "render/Overlay.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cstring>
#include <vector>

RndConsole::RndConsole()
    : mShowing(false), mOutput(RndOverlay::Find(Symbol("output"), true)),
      mInput(RndOverlay::Find(Symbol("input"), true)), mSavedSubscribers(this), mBufferSize(0), mTabLength(0),
      mCursor(0) {
    // The end position stands for no line recalled: the first Up then takes the newest line, the
    // first Down the oldest.
    mHistoryPos = mHistory.end();
    SystemConfig(Symbol("rnd"))->FindData(Symbol("console_buffer"), mBufferSize, true);
}

RndConsole::~RndConsole() {
    // Hiding gives the keyboard back to the saved subscribers, so it has to come before their list
    // is cleared.
    if (mShowing) SetShowing(false);
    if (TheDebug.Reflect() == mOutput && mOutput) TheDebug.SetReflect(nullptr);
    mHistory.clear();
    mSavedSubscribers.clear();
}

String &RndConsole::InputLine() { return mInput->CurrentLine(); }

void RndConsole::SetShowing(bool show) {
    // A second show in a row would otherwise save the console as one of the subscribers to bring
    // back and forget the real ones.
    if (show == mShowing) return;
    MsgSource *keys = KeyboardSubscribers();
    if (show) {
        mSavedSubscribers.clear();
        // A copy is walked, because unsubscribing takes entries out of the source's own list.
        std::vector<Orv::Object *> subs(keys->Sinks().begin(), keys->Sinks().end());
        for (Orv::Object *s : subs) {
            if (!s) continue;
            mSavedSubscribers.push_back(s);
            KeyboardUnsubscribe(s);
        }
        KeyboardSubscribe(this);
        TheDebug.SetReflect(mOutput);
    } else {
        TheDebug.SetReflect(nullptr);
        KeyboardUnsubscribe(this);
        // A subscription goes in front of the others: the last first keeps their order.
        std::vector<Orv::Object *> saved;
        for (Orv::Object *o : mSavedSubscribers) saved.push_back(o);
        mSavedSubscribers.clear();
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) KeyboardSubscribe(*it);
    }
    mShowing = show;
    if (mOutput) mOutput->SetShowing(show);
    if (mInput) mInput->SetShowing(show);
}

DataNode RndConsole::Handle(DataArray *msg, bool warn) {
    if (msg->Sym(1) == KeyboardKeyMsg::Type()) {
        OnMsg(KeyboardKeyMsg(msg));
        return DataNode(0);
    }
    return UnhandledMsg(msg, warn);
}

void RndConsole::OnMsg(const KeyboardKeyMsg &msg) {
    if (!mShowing) return;
    int key = msg.GetKey();
    String &line = InputLine();
    int len = (int)line.length();
    switch (key) {
    case kEscape: SetShowing(false); break;
    case kTab: Complete(); break;
    case kUp:
        if (!mHistory.empty()) {
            // Up goes toward older lines and wraps: with a history of c, b, a, repeated presses
            // give c, b, a, c.
            if (mHistoryPos == mHistory.end()) mHistoryPos = mHistory.begin();
            else if (++mHistoryPos == mHistory.end()) mHistoryPos = mHistory.begin();
            InputLine() = *mHistoryPos;
            mCursor = (int)mHistoryPos->length();
        }
        break;
    case kDown:
        if (!mHistory.empty()) {
            // Down goes toward newer lines and wraps from the newest to the oldest. The cursor
            // keeps its column, cut to the recalled line's length, where Up puts it at the end.
            if (mHistoryPos == mHistory.end() || mHistoryPos == mHistory.begin()) mHistoryPos = std::prev(mHistory.end());
            else --mHistoryPos;
            InputLine() = *mHistoryPos;
            mCursor = std::min(mCursor, (int)mHistoryPos->length());
        }
        break;
    case kBackspace:
        if (mCursor > 0) {
            mCursor--;
            line.erase(mCursor, 1);
        }
        break;
    case kDelete:
        if (mCursor < len) line.erase(mCursor, 1);
        break;
    case kLeft: mCursor = std::max(mCursor - 1, 0); break;
    case kRight: mCursor = std::min(mCursor + 1, len); break;
    case kHome: mCursor = 0; break;
    case kEnd: mCursor = len; break;
    case kEnter: {
        mCursor = 0;
        std::string err;
        // A failing line ends in this trap, not in the caller. ExecuteLine empties the input only
        // after a good parse, so a rejected text is still there and is cleared before the error is
        // printed.
        if (!DebugTry([this] { ExecuteLine(); }, &err)) {
            InputLine() = "";
            *mInput << err.c_str() << "\n";
        }
        break;
    }
    default: {
        // Only the low byte of the code is typed; an unlisted code of 256 gives a NUL and is
        // dropped.
        char c[2] = {(char)(key & 0xFF), 0};
        // A NUL would end the line where it went in.
        if (!c[0]) break;
        mCursor = std::min(std::max(mCursor, 0), len);
        line.insert(mCursor, c);
        mCursor++;
        break;
    }
    }
    mInput->SetCursorChar(key == kEnter ? -1 : mCursor);
    // Any key but Tab ends a run of completions, so that the next Tab measures its prefix anew.
    if (key != kTab) mTabLength = 0;
}

// Looks through the history for a line that begins with what was typed. The prefix length is fixed
// at the first Tab: after "se" it stays 2 even when the input has become "set x", so further Tabs
// step through the other lines starting with "se".
void RndConsole::Complete() {
    String &line = InputLine();
    if (mTabLength == 0) mTabLength = (int)line.length();
    if (!mHistory.empty()) {
        // With nothing recalled the search sets out from the oldest line, so its first step wraps
        // to the newest.
        if (mHistoryPos == mHistory.end()) mHistoryPos = std::prev(mHistory.end());
        auto start = mHistoryPos, it = mHistoryPos;
        // Stepping before comparing leaves the starting line for last: each line is tried at most
        // once, and a full turn without a match ends the loop with the input unchanged.
        do {
            if (++it == mHistory.end()) it = mHistory.begin();
            if (strncmp(it->c_str(), line.c_str(), mTabLength) == 0) {
                mHistoryPos = it;
                InputLine() = *it;
                break;
            }
        } while (it != start);
    }
    mCursor = std::min(mCursor, (int)InputLine().length());
}

namespace {

// Let go however the line's execution ends.
struct ArrayHold {
    explicit ArrayHold(DataArray *a) : array(a) {}
    ~ArrayHold() {
        if (array) array->Release();
    }
    DataArray *array;
};

} // namespace

void RndConsole::ExecuteLine() {
    String &line = InputLine();
    if (line.empty()) DebugFail("Empty command");
    String text(line);
    ArrayHold parsed(DataReadString(text.c_str()));
    if (!parsed.array) DebugFail(MakeString("Could not parse \"%s\"", text.c_str()));
    // Only a line that parses is kept, and it is kept before it runs, so a command that fails can
    // still be recalled.
    mHistory.push_front(text);
    if ((int)mHistory.size() > mBufferSize) mHistory.pop_back();
    // The line dropped above may be the one the position pointed at, so the position must be set
    // again before it is used.
    mHistoryPos = mHistory.end();
    InputLine() = "";
    DataArray *a = parsed.array;
    // A parse that holds a single command runs that command; anything else runs as a whole, as if
    // the line itself were the command.
    DataNode result = a->Size() == 1 && a->Type(0) == kDataCommand ? a->Command(0)->Execute() : a->Execute();
    *mInput << "Evaluates to ";
    result.Print(*mInput, true);
    *mInput << "\n";
}
