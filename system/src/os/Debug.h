#pragma once
#include "utl/Fail.h"
#include "utl/TextStream.h"
#include "utl/MakeString.h"
#include "utl/StackTrace.h"
#include <exception>
#include <string>
#include <vector>

// What a failure inside a try region throws back to its catching point.
class DebugFailure : public std::exception {
public:
    explicit DebugFailure(const char *msg) : mMsg(msg ? msg : "") {}
    const char *what() const noexcept override { return mMsg.c_str(); }
private:
    std::string mMsg;
};

// What Exit throws instead of ending the process when exits are intercepted (tests, tools).
class DebugExit : public std::exception {
public:
    explicit DebugExit(int code) : mCode(code) {}
    int Code() const { return mCode; }
    const char *what() const noexcept override { return "Debug::Exit"; }
private:
    int mCode;
};

// The failure and notification service, and the debug text output: the sink of utl's entry.
class Debug : public TextStream, public FailSink {
public:
    typedef void ModalCallbackFunc(bool &fail, char *text);
    typedef void ExitCallbackFunc();

    // The report buffer handed to a modal callback holds kTextSize bytes. The report itself
    // stops kCallbackRoom bytes short of that, so a callback can append a line of its own.
    static const int kTextSize = 4096;
    static const int kCallbackRoom = 64;

    Debug();
    virtual ~Debug();
    void Print(const char *str) override;

    void Init();
    // Does not return unless a modal callback turns the failure into a notification.
    void Fail(const char *msg) override;
    void Notify(const char *msg) override;
    void Modal(bool fail, const char *msg);
    ModalCallbackFunc *SetModalCallback(ModalCallbackFunc *func);
    void SetTry(bool enter);
    int TryCount() const { return mTryCount; }
    void AddExitCallback(ExitCallbackFunc *func);
    void RemoveExitCallback(ExitCallbackFunc *func);
    [[noreturn]] void Exit(int code) override;
    void StartLog(const char *file, bool flush) override;
    void StopLog() override;
    // Some text meant for a log could not be written to it (it went to the console instead);
    // Exit then ends with 1 rather than 0.
    bool LogLost() const { return mLogLost; }
    TextStream *Reflect() const { return mReflect; }
    void SetReflect(TextStream *ts) { mReflect = ts; }

    // When set, Exit throws DebugExit after running the exit callbacks instead of ending the process.
    static void SetExitThrows(bool b) { sExitThrows = b; }
    static bool ExitThrows() { return sExitThrows; }

private:
    // Text printed to the log and not yet known to be in its file: what a failed write loses,
    // handed back to the console then. Flushed before it passes kLogHold bytes. A buffer of its
    // own, since what prints may be walking a heap (a heap dump).
    static const int kLogHold = 4096;
    // Flushes the log's file; when that fails, the held text and `extra` go to the console.
    void FlushLog(const char *extra = nullptr);
    void LogFailed(TextFileStream *log, const char *extra);
    // The console, or the reflection stream.
    void PrintOut(const char *str);

    bool mFailing;
    bool mExiting;
    bool mNoTry;
    bool mNoModal;
    int mTryCount;
    TextFileStream *mLog;
    bool mFlushLog;
    std::string mLogName;
    char mLogHeld[kLogHold];
    int mLogHeldLen;
    bool mLogLost;
    TextStream *mReflect;
    ModalCallbackFunc *mModalCallback;
    std::vector<ExitCallbackFunc *> mExitCallbacks;
    static bool sExitThrows;
};

extern Debug TheDebug;

void DebugModal(bool &fail, char *text);

// How the default modal box waits for an answer: the joypads install theirs when they start, so
// the debug service needs nothing of them. With none installed the box goes on at once.
typedef void DebugModalWaitFunc();
void DebugSetModalWait(DebugModalWaitFunc *func);

// Runs `work` inside a try region: a failure in it comes back as false with its text in `err`.
template <class F> bool DebugTry(F work, std::string *err = nullptr) {
    TheDebug.SetTry(true);
    try {
        work();
    } catch (const DebugFailure &f) {
        if (err) *err = f.what();
        return false;
    } catch (...) {
        TheDebug.SetTry(false);
        throw;
    }
    TheDebug.SetTry(false);
    return true;
}
