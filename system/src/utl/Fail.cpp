/*
 * Forwards failures, notices, debug text, log control and exit to one registered sink, read from a
 * shared pointer at each call. With no sink, text goes to the standard streams, log requests are
 * dropped, and a failure or quit ends the process. CheckFailed formats its report and hands it to
 * DebugFail.
 */
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

FailSink *gSink = nullptr;

// Without the debug service: the report on the error stream, then the end.
[[noreturn]] void Unsunk(const char *msg) {
    fprintf(stderr, "FAIL: %s\n", msg ? msg : "");
    // _Exit may leave stdio buffers unwritten, so all output streams are flushed first.
    fflush(nullptr);
    _Exit(1);
}

} // namespace

void SetFailSink(FailSink *sink) { gSink = sink; }

void DebugFail(const char *msg) {
    if (!gSink) Unsunk(msg);
    gSink->Fail(msg);
}

void DebugNotify(const char *msg) {
    if (gSink) {
        gSink->Notify(msg);
    } else {
        fprintf(stderr, "NOTIFY: %s\n", msg ? msg : "");
    }
}

void DebugPrint(const char *text) {
    if (!text) return;
    if (gSink) {
        gSink->Print(text);
    } else {
        fputs(text, stdout);
    }
}

void DebugQuit(int code) {
    if (gSink) gSink->Exit(code);
    fflush(nullptr);
    _Exit(code);
}

void DebugStartLog(const char *file, bool flush) {
    if (gSink) gSink->StartLog(file, flush);
}

void DebugStopLog() {
    if (gSink) gSink->StopLog();
}

void AppendText(char *buf, int size, const char *text) {
    if (!buf || size <= 0 || !text) return;
    int len = (int)strnlen(buf, size - 1);
    // With size 8 and "abcde" in buf, len is 5 and room 2: "xyz" adds "xy" and the terminator
    // lands in buf[7].
    int room = size - 1 - len;
    int n = (int)strnlen(text, room);
    memcpy(buf + len, text, n);
    buf[len + n] = '\0';
}

const char *FileNameOnly(const char *path) {
    if (!path) return "";
    const char *name = path;
    for (const char *c = path; *c; c++) {
        if (*c == '/' || *c == '\\') name = c + 1;
    }
    return name;
}

bool CheckFailed(const char *file, int line, const char *cond) {
    DebugFail(MakeString("File: %s Line: %d Error: %s\n", FileNameOnly(file), line, cond));
    return false;
}
