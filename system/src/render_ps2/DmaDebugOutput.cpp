// The debugger's output module: options, the listing and error buffers, lines of fields and the
// error and warning counts.
#include "render_ps2/DmaDebug.h"
#include "render_ps2/DmaDebugInternal.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The hundredth masked code is still stored; the next -W number makes DEBUG_parseConfig fail.
const int kMaxWarningMasks = 100;
const int kWarningLimit = 25;
// The column of the colon that parts a row's label from its fields; continuation rows are indented
// to the same place so the colons line up.
const int kIndent = 24;
// A row wraps when it would reach this many visible characters, so wrapped rows hold at most 100
// unless one field is wider by itself.
const int kWidth = 101;

// A buffer that scrolls: lines that scroll off are skipped over and only taken out once they
// outweigh what is left, so a long listing never moves the whole buffer for every 20 lines.
struct Buf {
    std::string text;
    // Offset of the first live byte. Everything before it has scrolled off but still takes up room
    // in text, so sizes must come from Size(), not text.size().
    size_t head = 0;
    size_t Size() const { return text.size() - head; }
    // Drops the scrolled-off part first, so the string returned starts at the oldest live line. It
    // is the buffer itself, not a copy, and later appends change it.
    const std::string &Str() {
        if (head) {
            text.erase(0, head);
            head = 0;
        }
        return text;
    }
    void Clear() {
        text.clear();
        head = 0;
    }
};

struct Output {
    bool init = false;
    bool ignoreWarnings = false;
    bool warningsAsErrors = false;
    bool errorsToOutput = false;
    bool noScroll = false;
    // Set once a -noscroll listing is full. From then on the listing refuses lines with
    // kDebugStop, while the error buffer still takes them.
    bool closed = false;
    int maxErrors = 6;
    // Limit in bytes, applied to the listing and the error buffer separately.
    size_t size = 100 * 1024;
    std::vector<int> masked;
    int errors = 0;
    int warnings = 0;
    Buf out, err;
};

Output &O() {
    static Output *sO = new Output;
    return *sO;
}

void Spaces(std::string &s, int n) { s.append(n > 0 ? n : 0, ' '); }

// A line into a buffer: when it would come within 100 bytes of the end, the oldest 20 lines go
// (with -noscroll the buffer closes instead). False when it cannot be taken.
uint32_t Append(Buf &buf, const std::string &text, bool &tooLong) {
    Output &o = O();
    tooLong = false;
    // Compares addresses because the closed state belongs to the listing alone.
    if (o.closed && &buf == &o.out) return kDebugStop;
    size_t need = text.size() + 1;
    if (buf.Size() + need + 100 > o.size) {
        if (o.noScroll && &buf == &o.out) {
            // The notice skips the size check: it fits in the 100 bytes that earlier appends left
            // free.
            buf.text += "\n\nDEBUG MODULE - OUTPUT BUFFER FULL\n";
            o.closed = true;
            return kDebugStop;
        }
        // Walks over up to 20 newlines from the oldest live line. A last line without a newline is
        // dropped whole.
        size_t cut = buf.head;
        for (int i = 0; i < 20 && cut < buf.text.size(); i++) {
            size_t nl = buf.text.find('\n', cut);
            cut = nl == std::string::npos ? buf.text.size() : nl + 1;
        }
        buf.head = cut;
        // Compacts once the dead bytes outnumber the live ones, so the erase moves fewer bytes
        // than have been dropped.
        if (buf.head > buf.Size()) buf.Str();
        // There is one scroll per line; if 20 lines did not free enough room, the new line is
        // refused.
        if (buf.Size() + need + 100 > o.size) {
            tooLong = true;
            return kDebugError | kDebugStop;
        }
    }
    buf.text += text;
    buf.text += '\n';
    return 0;
}

void EnsureInit();

// A fault of the module's own (a bad option string, a line it cannot place): reported, never
// the end of the program.
uint32_t Fatal(int line, const std::string &text) {
    Output &o = O();
    o.errors++;
    bool tooLong;
    Append(o.err, "ERROR (0) : Line " + std::to_string(line) + ": " + text, tooLong);
    // Calls Append directly, since AddLine reports its own failure through Fatal and a line that
    // does not fit would recurse.
    if (o.errorsToOutput && !o.closed) Append(o.out, "ERROR (0) : Line " + std::to_string(line) + ": " + text, tooLong);
    return kDebugError | kDebugStop;
}

uint32_t AddLine(const std::string &text) {
    bool tooLong;
    uint32_t r = Append(O().out, text, tooLong);
    if (tooLong) return Fatal(__LINE__, "Error - could not fit string into Output Buffer, even after scrolling.");
    return r;
}

// Falls back to "-S", so errors land in the listing. DEBUG_parseConfig sets init before the
// warnings are added, and AddLine does not come back here, so this cannot loop.
void EnsureInit() {
    if (O().init) return;
    DEBUG_parseConfig("-S");
    for (int i = 0; i < 2; i++) AddLine("WARNING WARNING: An attempt was made to use the DEBUG module without initialising it first!");
}

// The number after an option, or -1.
long NumberAfter(const char *at) {
    while (*at == ' ' || *at == '\t') at++;
    // A sign is not a digit, so "-B -5" yields -1 like a missing number. The callers rely on -1
    // meaning "no number".
    if (*at < '0' || *at > '9') return -1;
    return strtol(at, nullptr, 10);
}

}

// Options are found by substring search, in whatever order they stand, and a null string counts as
// empty. On a bad option it returns early, with the options read before it already in force.
uint32_t DEBUG_parseConfig(const char *options) {
    Output &o = O();
    // Replaces the whole state: buffers, counts and masks go too, and options not named fall back
    // to the defaults in Output.
    o = Output();
    o.init = true;
    const char *s = options ? options : "";
    o.ignoreWarnings = strstr(s, "-w") != nullptr;
    o.errorsToOutput = strstr(s, "-S") != nullptr;
    o.noScroll = strstr(s, "-noscroll") != nullptr;
    if (const char *e = strstr(s, "-E")) {
        long n = NumberAfter(e + 2);
        // Zero is accepted and makes the first error stop the run; a missing number leaves the
        // default.
        if (n >= 0) o.maxErrors = (int)n;
    }
    if (const char *b = strstr(s, "-B")) {
        long n = NumberAfter(b + 2);
        if (n <= 0) return Fatal(__LINE__, "Invalid parameter for buffer size (-B)! Must be a number > 0");
        // -B counts kilobytes: 64 gives 65536 bytes. The cap keeps the product at 2^30, which fits
        // a 32-bit long.
        o.size = std::min<long>(n, 1 << 20) * 1024;
    }
    for (const char *w = strstr(s, "-W"); w; w = strstr(w + 2, "-W")) {
        const char *after = w + 2;
        while (*after == ' ') after++;
        // "-We" and "-W e" turn warnings into errors; otherwise a warning code to mask must
        // follow.
        if (*after == 'e') {
            o.warningsAsErrors = true;
            continue;
        }
        long n = NumberAfter(w + 2);
        if (n < 0) return Fatal(__LINE__, "Invalid debug initialisation string at '-W'!");
        if ((int)o.masked.size() >= kMaxWarningMasks)
            return Fatal(__LINE__, "Invalid initialisation string at '-W'! Too many warning masks!");
        o.masked.push_back((int)n);
    }
    return 0;
}

// Empties the buffers and counts and reopens a full listing, but keeps the parsed options and
// masks.
void DEBUG_reset() {
    Output &o = O();
    o.out.Clear();
    o.err.Clear();
    o.errors = o.warnings = 0;
    o.closed = false;
}

uint32_t DEBUG_addToOutputBuffer(const char *text) {
    EnsureInit();
    return AddLine(text ? text : "");
}

// Filters, formats, stores and counts one message, and returns the severity joined with what the
// buffer reported, so a full listing also stops the caller.
uint32_t DEBUG_addError(int code, int severity, const char *text) {
    EnsureInit();
    Output &o = O();
    bool warning = severity == kDebugWarning;
    if (warning) {
        // Ignored and masked warnings leave before promotion and counting, so -We does not bring
        // them back.
        if (o.ignoreWarnings || std::find(o.masked.begin(), o.masked.end(), code) != o.masked.end()) return 0;
        if (o.warningsAsErrors) {
            warning = false;
            severity = kDebugError;
        }
    }
    std::string line = (warning ? "warning (" : "ERROR (") + std::to_string(code) + ") : " + (text ? text : "");
    bool tooLong;
    uint32_t r = o.errorsToOutput ? AddLine(line) : Append(o.err, line, tooLong);
    uint32_t flags = (uint32_t)severity | r;
    const char *limit = nullptr;
    if (warning) {
        // Increments before comparing: the 26th warning is the first to ask for a stop. With the
        // default of 6, the seventh error does the same.
        if (++o.warnings > kWarningLimit) limit = "DMAdebug - too many warnings, exiting.";
    } else if (++o.errors > o.maxErrors) {
        limit = o.warningsAsErrors ? "DMAdebug - too many errors (treating warnings as errors), exiting."
                                   : "DMAdebug - too many errors, exiting.";
    }
    if (limit) {
        flags |= kDebugStop;
        if (o.errorsToOutput) AddLine(limit);
        else Append(o.err, limit, tooLong);
    }
    return flags;
}

std::string DmaDebug::VFormat(const char *format, va_list args) {
    char buf[512];
    va_list copy;
    // vsnprintf uses up its argument list, and a long result needs a second pass, so the first
    // pass works on a copy.
    va_copy(copy, args);
    int n = vsnprintf(buf, sizeof(buf), format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // n leaves out the terminator: 511 characters fit the local buffer, 512 take the second pass.
    if (n < (int)sizeof(buf)) return std::string(buf, n);
    std::string s(n + 1, '\0');
    vsnprintf(&s[0], s.size(), format, args);
    s.resize(n);
    return s;
}

std::string DmaDebug::Format(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = VFormat(format, args);
    va_end(args);
    return s;
}

// Kind 0 starts a line with its label, 1 appends a field and wraps if needed, 2 opens a
// continuation row. The caller's line must already be a terminated string with room for
// kDebugLineSize bytes, since it is read for kind 0 too.
uint32_t DEBUG_addField(int kind, char *line, const char *format, ...) {
    EnsureInit();
    va_list args;
    va_start(args, format);
    std::string text = DmaDebug::VFormat(format, args);
    va_end(args);
    std::string s = line;
    switch (kind) {
    case 0:
        s = text;
        Spaces(s, kIndent - DEBUG_strlen(text.c_str()));
        s += ":";
        break;
    case 1: {
        size_t nl = s.rfind('\n');
        // Measures just the last row, without colour escapes, as the line may already have
        // wrapped.
        int cur = DEBUG_strlen(nl == std::string::npos ? s.c_str() : s.c_str() + nl + 1);
        // With 90 characters in the row, a 9-character field gives 100 and stays; one of 10 gives
        // 101 and wraps. An indent and colon alone make 25, below 26, so an overlong field does
        // not leave an empty row behind.
        if (cur + 1 + DEBUG_strlen(text.c_str()) >= kWidth && cur >= kIndent + 2) {
            s += "\n";
            Spaces(s, kIndent);
            s += ":";
        }
        s += " " + text;
        break;
    }
    case 2:
        if (!s.empty() && s.back() != '\n') s += "\n";
        Spaces(s, kIndent);
        s += ": " + text;
        break;
    default: return Fatal(__LINE__, "LOGIC ERROR in DEBUG_addField - this type does not exist.");
    }
    // Checked before the copy, so on failure the caller's line is unchanged.
    if (s.size() >= (size_t)kDebugLineSize)
        return Fatal(__LINE__, "DEBUG_addField: the line under construction is longer than " +
                                   std::to_string(kDebugLineSize - 1) + " characters");
    memcpy(line, s.c_str(), s.size() + 1);
    return 0;
}

// Counts bytes but skips from an escape character through the next 'm': "\x1b[31mAB" counts 2.
int DEBUG_strlen(const char *text) {
    int n = 0;
    for (const char *c = text; *c; c++) {
        if (*c == '\x1b') {
            while (*c && *c != 'm') c++;
            // An escape without its 'm' ends at the terminator; going on would step the loop past
            // the end of the string.
            if (!*c) break;
            continue;
        }
        n++;
    }
    return n;
}

// The reference is to the live buffer: a caller that needs the text after more output, a reset or
// a new configuration must copy it.
const std::string &DEBUG_getOutput() { return O().out.Str(); }
const std::string &DEBUG_getErrors() { return O().err.Str(); }
