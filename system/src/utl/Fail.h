#pragma once

// The failure and notice entry every library reports through. The debug service installs
// itself as the sink when it is constructed, before any other static object; with no sink a
// failure prints to the error stream and ends the program.
class FailSink {
public:
    // Does not return unless the sink turns the failure into a notice or throws it back to a
    // try region.
    virtual void Fail(const char *msg) = 0;
    virtual void Notify(const char *msg) = 0;
    // Debug text, not a report.
    virtual void Print(const char *text) = 0;
    [[noreturn]] virtual void Exit(int code) = 0;
    virtual void StartLog(const char *file, bool flush) = 0;
    virtual void StopLog() = 0;

protected:
    ~FailSink() {}
};

void SetFailSink(FailSink *sink);

void DebugFail(const char *msg);
void DebugNotify(const char *msg);
void DebugPrint(const char *text);
[[noreturn]] void DebugQuit(int code);
// Debug text from here on goes to the file as well (flushed at each print when asked).
void DebugStartLog(const char *file, bool flush);
void DebugStopLog();

// Appends as much of `text` as fits to the terminated text in `buf` (size bytes in all).
void AppendText(char *buf, int size, const char *text);
const char *FileNameOnly(const char *path);

// A check's failure report, out of line: its formatting buffer stays out of the caller's frame,
// which matters where checks sit on hot paths. Returns false.
__attribute__((noinline, cold)) bool CheckFailed(const char *file, int line, const char *cond);

// Both take a format and its arguments: the caller includes utl/MakeString.h.
#define ORV_FAIL(...) DebugFail(MakeString(__VA_ARGS__))
#define ORV_NOTIFY(...) DebugNotify(MakeString(__VA_ARGS__))

// Checked in every configuration, for checks whose absence would let bad input reach memory
// outside a buffer: false (after the failure report) when the condition does not hold.
#define ORV_CHECK(cond) ((cond) ? true : CheckFailed(__FILE__, __LINE__, #cond))

// The same, reporting `msg` as the condition.
#define ORV_CHECK_MSG(cond, msg) ((cond) ? true : CheckFailed(__FILE__, __LINE__, msg))

#ifdef ORV_DEBUG
#define ORV_ASSERT(cond) ((cond) ? (void)0 : (void)CheckFailed(__FILE__, __LINE__, #cond))
#define ORV_ASSERT_MSG(cond, msg) ((cond) ? (void)0 : (void)CheckFailed(__FILE__, __LINE__, msg))
#else
#define ORV_ASSERT(cond) ((void)0)
#define ORV_ASSERT_MSG(cond, msg) ((void)0)
#endif
