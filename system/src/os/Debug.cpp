#include "os/Debug.h"
#include "os/File.h"
#include "obj/Data.h"
#include "utl/FileStream.h"
#include "utl/Option.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Constructed before any other static object, so their constructors and destructors can report.
#ifdef __GNUC__
Debug TheDebug __attribute__((init_priority(101)));
#else
Debug TheDebug;
#endif

bool Debug::sExitThrows = false;

namespace {

// Clears the failing flag however a report ends: returning, or an exit that throws.
class FailingReset {
public:
    explicit FailingReset(bool &flag) : mFlag(flag) {}
    ~FailingReset() { mFlag = false; }
private:
    bool &mFlag;
};

} // namespace

Debug::Debug()
    : mFailing(false), mExiting(false), mNoTry(false), mNoModal(false), mTryCount(0),
      mLog(nullptr), mFlushLog(false), mLogHeldLen(0), mLogLost(false), mReflect(nullptr), mModalCallback(DebugModal) {
    // The service's one object is the sink from the start; others (tests') stand alone.
    if (this == &TheDebug) {
        SetFailSink(this);
        FileInstallHooks();
    }
}

Debug::~Debug() {
    if (this == &TheDebug) SetFailSink(nullptr);
    StopLog();
    mExitCallbacks.clear();
}

void Debug::Init() {
    mNoTry = OptionBool("no_try", false);
    const char *log = OptionStr("log", nullptr);
    if (log) StartLog(log, true);
    if (OptionBool("no_modal", false)) {
        SetModalCallback(nullptr);
        mNoModal = true;
    }
}

void Debug::Fail(const char *msg) {
    if (mFailing) return;
    mFailing = true;
    if (mTryCount > 0) {
        // The catching point owns the recovery and does not close its region again.
        mFailing = false;
        mTryCount--;
        throw DebugFailure(msg);
    }
    Modal(true, msg);
}

void Debug::Notify(const char *msg) { Modal(false, msg); }

void Debug::Modal(bool fail, const char *msg) {
    FailingReset reset(mFailing);
    char text[kTextSize];
    const int reportSize = kTextSize - kCallbackRoom;
    text[0] = '\0';
    AppendText(text, reportSize, msg ? msg : "");
    if (fail) {
        DataAppendStackTrace(text, reportSize);
#ifdef ORV_DEBUG
        AppendStackTrace(text, reportSize);
#endif
    }
    if (mModalCallback) {
        mModalCallback(fail, text);
    } else {
        // In pieces rather than through a second buffer: worker threads have small stacks.
        Print(fail ? "FAIL: " : "NOTIFY: ");
        Print(text);
        Print("\n");
    }
    if (fail) Exit(1);
}

Debug::ModalCallbackFunc *Debug::SetModalCallback(ModalCallbackFunc *func) {
    if (mNoModal) return nullptr;
    ModalCallbackFunc *old = mModalCallback;
    mModalCallback = func;
    return old;
}

void Debug::SetTry(bool enter) {
    if (mNoTry) return;
    if (enter) {
        mTryCount++;
    } else if (mTryCount > 0) {
        mTryCount--;
    }
}

void Debug::AddExitCallback(ExitCallbackFunc *func) {
    mExitCallbacks.insert(mExitCallbacks.begin(), func);
}

void Debug::RemoveExitCallback(ExitCallbackFunc *func) {
    if (mExiting) return;
    for (auto it = mExitCallbacks.begin(); it != mExitCallbacks.end();) {
        if (*it == func) {
            it = mExitCallbacks.erase(it);
        } else {
            ++it;
        }
    }
}

void Debug::Exit(int code) {
    mExiting = true;
    // Run a copy: a callback may add or remove callbacks, or exit again.
    std::vector<ExitCallbackFunc *> callbacks;
    callbacks.swap(mExitCallbacks);
    for (ExitCallbackFunc *func : callbacks) {
        if (func) func();
    }
    mExitCallbacks.clear();
    StopLog();
    // Text meant for a log went elsewhere: a run that ends well must not look whole.
    if (code == 0 && mLogLost) code = 1;
    if (sExitThrows) {
        // The program goes on (a test or a tool), so the service must be usable again.
        mExiting = false;
        throw DebugExit(code);
    }
    fflush(nullptr);
    // The exit callbacks are the shutdown; static destructors would run with threads still parked.
    _Exit(code);
}

void Debug::StartLog(const char *file, bool flush) {
    StopLog();
    TextFileStream *log = file && *file ? new TextFileStream(file) : nullptr;
    if (!log || log->Fail()) {
        delete log;
        Notify(MakeString("Couldn't open log %s", file ? file : ""));
        return;
    }
    mLog = log;
    mFlushLog = flush;
    mLogName = file;
    mLogHeldLen = 0;
}

void Debug::StopLog() {
    if (!mLog) return;
    FlushLog();
    TextFileStream *log = mLog;
    mLog = nullptr;
    mLogHeldLen = 0;
    delete log;
}

void Debug::FlushLog(const char *extra) {
    TextFileStream *log = mLog;
    if (!log) return;
    // Off while its file is flushed: a report the flush makes goes to the console.
    mLog = nullptr;
    if (!log->Fail()) log->File().Flush();
    if (log->Fail()) {
        LogFailed(log, extra);
        return;
    }
    mLog = log;
    mLogHeldLen = 0;
}

void Debug::LogFailed(TextFileStream *log, const char *extra) {
    // A log that can no longer be written hands the output back rather than losing it.
    std::string name = mLogName;
    delete log;
    mLogLost = true;
    mLogHeld[mLogHeldLen] = 0;
    mLogHeldLen = 0;
    PrintOut(mLogHeld);
    if (extra) PrintOut(extra);
    Notify(MakeString("Couldn't write log %s", name.c_str()));
}

void Debug::Print(const char *str) {
    if (!str) return;
    if (!mLog) {
        PrintOut(str);
        return;
    }
    int n = (int)strlen(str);
    // Room first: what is held is then in the file, or back on the console.
    if (mLogHeldLen + n >= kLogHold) FlushLog();
    if (!mLog) {
        PrintOut(str);
        return;
    }
    mLog->Print(str);
    if (n >= kLogHold) {
        // Too long to hold: known written only once flushed.
        FlushLog(str);
        return;
    }
    memcpy(mLogHeld + mLogHeldLen, str, n);
    mLogHeldLen += n;
    if (mLog->Fail() || mFlushLog) FlushLog();
}

void Debug::PrintOut(const char *str) {
    if (mReflect) {
        mReflect->Print(str);
    } else {
        printf("%s", str);
    }
}

namespace {
DebugModalWaitFunc *gModalWait = nullptr;
}

void DebugSetModalWait(DebugModalWaitFunc *func) { gModalWait = func; }

void DebugModal(bool &fail, char *text) {
    AppendText(text, Debug::kTextSize,
               fail ? "\n\n-- Program ended --\n" : "\n\n-- Press any button to continue --\n");
    TheDebug.Print(text);
    TheDebug.Print("\n");
    if (gModalWait) gModalWait();
}
