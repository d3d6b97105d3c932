/*
 * Turns the text of a hand-written input script into a list of InputEvents sorted by time.
 * InputTimelineRead loads a file and passes its bytes to InputTimelineParse, which cuts them into
 * lines, drops comments, splits each line into words and gives them to ParseLine. ParseLine
 * settles the time and the target, then leaves a pad's or the keyboard's command to ParsePad or
 * ParseKeyboard. The only state carried from line to line is the last time, which '+' times build
 * on. The first bad line ends the parse, and its reason travels back through Error.
 */
#include "platform/input/InputTimeline.h"
#include "platform/ee/Clock.h"
#include "platform/pad/PadDevice.h"
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The index of a name is its bit in InputEvent::buttons: "l2" is bit 0 and "left" is bit 15, so
// the order must not change.
const char *const kButtonNames[16] = {"l2",     "r2",     "l1",    "r1", "triangle", "circle", "cross", "square",
                                      "select", "l3",     "r3",    "start", "up",     "right",  "down",  "left"};

struct NamedKey {
    const char *name;
    int usage;
};

// Names longer than one character; f1 to f12 are worked out in InputKeyUsage instead.
const NamedKey kNamedKeys[] = {
    {"enter", 40},       {"escape", 41},   {"backspace", 42}, {"tab", 43},      {"space", 44},
    {"capslock", 57},    {"printscreen", 70}, {"scrolllock", 71}, {"pause", 72}, {"insert", 73},
    {"home", 74},        {"pageup", 75},   {"delete", 76},    {"end", 77},      {"pagedown", 78},
    {"right", 79},       {"left", 80},     {"down", 81},      {"up", 82},       {"numlock", 83},
};

// The characters of usages 45 to 56 in the US layout, unshifted and shifted ('\0' for 50, the
// key the US layout lacks).
const char kPunct[] = "-=[]\\\0;'`,./";
// Must stay in step with kPunct, position by position: index 0 is usage 45 ('-' and '_'), index 11
// is usage 56 ('/' and '?').
const char kPunctShifted[] = "_+{}|\0:\"~<>?";
const char kDigitsShifted[] = "!@#$%^&*()";

// Writes the message with its line number and returns false, so a parser can report and leave in
// one step with "return err(...)". It holds a reference to the caller's string, which must outlive
// it.
class Error {
public:
    Error(std::string &out, int line) : mOut(out), mLine(line) {}
    bool operator()(const std::string &what) {
        mOut = "line " + std::to_string(mLine) + ": " + what;
        return false;
    }

private:
    std::string &mOut;
    int mLine;
};

// A finite number of the whole token, or false.
bool ParseNumber(const std::string &s, double &out) {
    // strtod takes an empty text as "nothing parsed" without setting errno, so it is refused here.
    if (s.empty() || s.size() > 64) return false;
    char *end = nullptr;
    errno = 0;
    out = strtod(s.c_str(), &end);
    // The end pointer must reach the terminator, so "1.5x" fails; errno catches overflow, and
    // isfinite refuses the "inf" and "nan" that strtod accepts.
    return end && *end == 0 && errno == 0 && std::isfinite(out);
}

// Decimal only, with lo and hi both allowed; out is left alone on failure.
bool ParseInt(const std::string &s, long lo, long hi, long &out) {
    if (s.empty() || s.size() > 20) return false;
    char *end = nullptr;
    errno = 0;
    long v = strtol(s.c_str(), &end, 10);
    if (!end || *end || errno || v < lo || v > hi) return false;
    out = v;
    return true;
}

// "250ms", "1.5s", "30f": seconds.
bool ParseTime(const std::string &s, double &seconds) {
    // The unit starts at the first character that is neither a digit nor a dot: "30f" splits into
    // "30" and "f" and gives 0.5 s. A position of 0 means no number (a sign also lands here), and
    // npos means no unit; both are refused.
    size_t unit = s.find_first_not_of("0123456789.");
    if (unit == 0 || unit == std::string::npos) return false;
    std::string number = s.substr(0, unit), suffix = s.substr(unit);
    double v;
    if (!ParseNumber(number, v) || v < 0) return false;
    if (suffix == "ms") seconds = v / 1000.0;
    else if (suffix == "s") seconds = v;
    else if (suffix == "f") seconds = v / 60.0;
    else return false;
    return true;
}

int ButtonBit(const std::string &name) {
    for (int i = 0; i < 16; i++)
        if (name == kButtonNames[i]) return i;
    return -1;
}

// Scales -1..1 to 127 steps on either side of the centre, rounding halves away from zero: 0.5 is
// 63.5 and becomes centre + 64. The clamp keeps the result within a byte.
int StickByte(double v) {
    int b = kPadStickCentre + (int)std::lround(v * 127.0);
    return std::max(0, std::min(255, b));
}

// Relies on ParseLine having checked that there are at least three words, so t[2] exists. Target,
// port and slot are already set.
bool ParsePad(const std::vector<std::string> &t, InputEvent &e, Error &err) {
    const std::string &cmd = t[2];
    size_t n = t.size();
    if (cmd == "plug") {
        static const char *const models[] = {"digital", "dualshock", "dualshock2", "guitar"};
        if (n < 4 || n > 5) return err("plug takes a model and optionally 'analog'");
        e.op = InputEvent::kPlug;
        e.model = 0;
        // Models are numbered from 1 in the order of the table, which leaves 0 to mean "not
        // found": "digital" is 1, "guitar" is 4.
        for (int i = 0; i < 4; i++)
            if (t[3] == models[i]) e.model = i + 1;
        if (!e.model) return err("unknown controller model '" + t[3] + "'");
        if (n == 5) {
            if (t[4] != "analog") return err("unknown plug option '" + t[4] + "'");
            e.analog = true;
        }
        return true;
    }
    if (cmd == "unplug") {
        if (n != 3) return err("unplug takes nothing");
        e.op = InputEvent::kUnplug;
        return true;
    }
    if (cmd == "press" || cmd == "release" || cmd == "hold") {
        e.op = cmd == "press" ? InputEvent::kPress : cmd == "release" ? InputEvent::kRelease : InputEvent::kHold;
        // A hold without buttons is valid: its empty mask means that everything is released.
        if (n < 4 && e.op != InputEvent::kHold) return err(cmd + " needs a button");
        for (size_t i = 3; i < n; i++) {
            int bit = ButtonBit(t[i]);
            if (bit < 0) return err("unknown button '" + t[i] + "'");
            // Naming a button twice changes nothing. "press cross l2" sets bits 6 and 0, giving
            // 0x41.
            e.buttons |= 1u << bit;
        }
        return true;
    }
    if (cmd == "stick") {
        if (n != 6) return err("stick takes left or right and two values");
        if (t[3] == "left") e.stick = 0;
        else if (t[3] == "right") e.stick = 1;
        else return err("unknown stick '" + t[3] + "'");
        double x, y;
        if (!ParseNumber(t[4], x) || !ParseNumber(t[5], y) || x < -1 || x > 1 || y < -1 || y > 1)
            return err("stick values run from -1 to 1");
        e.op = InputEvent::kStick;
        e.x = StickByte(x);
        e.y = StickByte(y);
        return true;
    }
    if (cmd == "fail") {
        long count;
        if (n != 4 || !ParseInt(t[3], 1, 1000000, count)) return err("fail takes a count from 1");
        e.op = InputEvent::kFail;
        e.count = (int)count;
        return true;
    }
    return err("unknown pad command '" + cmd + "'");
}

// Unlike a pad's, the keyboard's "fail" takes no count, so e.count stays 0.
bool ParseKeyboard(const std::vector<std::string> &t, InputEvent &e, Error &err) {
    const std::string &cmd = t[2];
    size_t n = t.size();
    if (cmd == "plug" || cmd == "unplug" || cmd == "fail") {
        if (n != 3) return err(cmd + " takes nothing");
        e.op = cmd == "plug" ? InputEvent::kPlug : cmd == "unplug" ? InputEvent::kUnplug : InputEvent::kFail;
        return true;
    }
    if (cmd != "key") return err("unknown keyboard command '" + cmd + "'");
    e.op = InputEvent::kKeys;
    for (size_t i = 3; i < n; i++) {
        const std::string &k = t[i];
        if (k == "shift") e.modifiers |= InputEvent::kShift;
        else if (k == "ctrl") e.modifiers |= InputEvent::kCtrl;
        else if (k == "alt") e.modifiers |= InputEvent::kAlt;
        else {
            int usage = InputKeyUsage(k);
            // An upper-case letter or a shifted sign is its key with shift.
            if (usage < 0 && k.size() == 1) {
                // Tries the shifted character of each usage from 4 to 56: "A" finds usage 4, "!"
                // finds 30 and "?" finds 56. InputKeyUsage has already refused these, as it knows
                // only the unshifted characters.
                for (int u = 4; u < 57 && usage < 0; u++) {
                    if (InputKeyChar(u, true) == (unsigned char)k[0]) {
                        usage = u;
                        e.modifiers |= InputEvent::kShift;
                    }
                }
            }
            if (usage < 0) return err("unknown key '" + k + "'");
            // Checked before the key is added, so the seventh is refused. Repeated keys count
            // again; modifiers do not count.
            if (e.keys.size() >= 6) return err("a read holds at most six keys");
            e.keys.push_back(usage);
        }
    }
    // Modifiers alone are not enough: "key shift" is refused.
    if (e.keys.empty()) return err("key needs a key");
    return true;
}

// Fills one event from one line's words. Here last is the time of the line before in the text, not
// in sorted order, and is updated for the next one.
bool ParseLine(const std::vector<std::string> &t, double &last, InputEvent &e, Error &err) {
    bool quit = t.size() == 2 && t[1] == "quit";
    if (t.size() < 3 && !quit) return err("a line is TIME TARGET COMMAND");
    std::string when = t[0];
    bool relative = !when.empty() && when[0] == '+';
    if (relative) when = when.substr(1);
    double seconds;
    if (!ParseTime(when, seconds)) return err("bad time '" + t[0] + "' (250ms, 1.5s or 30f)");
    // Adding seconds rather than rounded cycles keeps rounding from building up over a chain of
    // '+' lines. After a line at "2s", "+500ms" means 2.5 s.
    if (relative) seconds += last;
    // Tested after the addition, so that a chain of relative times can't pass the limit either.
    if (seconds > kInputTimelineMaxSeconds) return err("time beyond a week");
    last = seconds;
    e.cycle = (uint64_t)std::llround(seconds * (double)kEeClockHz);
    if (quit) {
        e.target = InputEvent::kProgram;
        e.op = InputEvent::kQuit;
        return true;
    }

    const std::string &target = t[1];
    if (target == "kbd") {
        e.target = InputEvent::kKeyboard;
        return ParseKeyboard(t, e, err);
    }
    if (target.size() == 5 && target.compare(0, 4, "mtap") == 0 && (target[4] == '0' || target[4] == '1')) {
        e.target = InputEvent::kMultitap;
        e.port = target[4] - '0';
        if (t.size() != 3 || (t[2] != "plug" && t[2] != "unplug")) return err("a multitap is plugged or unplugged");
        e.op = t[2] == "plug" ? InputEvent::kPlug : InputEvent::kUnplug;
        return true;
    }
    // One digit each side of the dot, checked against the number of ports and slots: "1.2" is port
    // 1, slot 2.
    if (target.size() == 3 && target[1] == '.' && target[0] >= '0' && target[0] < '0' + kPadPorts &&
        target[2] >= '0' && target[2] < '0' + kPadSlots) {
        e.target = InputEvent::kPad;
        e.port = target[0] - '0';
        e.slot = target[2] - '0';
        return ParsePad(t, e, err);
    }
    return err("unknown target '" + target + "' (PORT.SLOT, mtap0, mtap1 or kbd)");
}

} // namespace

// Upper-case letters and shifted signs give -1 here, which is what lets ParseKeyboard add the
// shift modifier for them.
int InputKeyUsage(const std::string &name) {
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z') return 4 + (c - 'a');
        if (c >= '1' && c <= '9') return 30 + (c - '1');
        // On the keyboard 0 follows 9, so it has the usage after 9's 38 and not the one before 1's
        // 30.
        if (c == '0') return 39;
        for (int i = 0; i < 12; i++)
            if (kPunct[i] && kPunct[i] == c) return 45 + i;
    }
    // Needs two or three characters, so a lone "f" has already been taken as the letter. "f5"
    // gives 57 + 5 = 62.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        long f;
        if (ParseInt(name.substr(1), 1, 12, f)) return 57 + (int)f;
    }
    for (const NamedKey &k : kNamedKeys)
        if (name == k.name) return k.usage;
    if (name.compare(0, 6, "usage:") == 0) {
        long u;
        if (ParseInt(name.substr(6), 1, 255, u)) return (int)u;
    }
    return -1;
}

// The reverse of InputKeyUsage for keys that give a character. Shift matters only to letters,
// digits and punctuation; enter, backspace, tab and space give the same either way.
int InputKeyChar(int usage, bool shift) {
    if (usage >= 4 && usage <= 29) return (shift ? 'A' : 'a') + (usage - 4);
    if (usage >= 30 && usage <= 39) {
        if (shift) return kDigitsShifted[usage - 30];
        return usage == 39 ? '0' : '1' + (usage - 30);
    }
    switch (usage) {
    case 40: return '\n';
    case 42: return '\b';
    case 43: return '\t';
    case 44: return ' ';
    default: break;
    }
    if (usage >= 45 && usage <= 56) return (unsigned char)(shift ? kPunctShifted : kPunct)[usage - 45];
    return 0;
}

bool InputTimelineParse(const char *text, size_t size, std::vector<InputEvent> &events, std::string &error) {
    events.clear();
    if (size > kInputTimelineMaxBytes) {
        error = "a timeline holds at most " + std::to_string(kInputTimelineMaxBytes) + " bytes";
        return false;
    }
    // Events gather here and reach the caller only on success, so a failed parse leaves events
    // empty.
    std::vector<InputEvent> out;
    double last = 0;
    size_t pos = 0;
    int lineNo = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && text[end] != '\n') end++;
        // Counts blank and comment lines too, so that the number matches what an editor shows.
        lineNo++;
        std::string line(text + pos, end - pos);
        // Steps over the newline. For a last line without one, pos becomes size + 1 and the loop
        // still ends.
        pos = end + 1;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        // The number parsers read C strings and would take a NUL as the end of the word, ignoring
        // what follows. The comment is cut off first, so a NUL inside it does no harm.
        if (line.find('\0') != std::string::npos) {
            error = "line " + std::to_string(lineNo) + ": a NUL byte";
            return false;
        }
        std::vector<std::string> tokens;
        // Splitting on white space also drops the '\r' of files with CRLF line ends.
        std::istringstream words(line);
        std::string w;
        while (words >> w) tokens.push_back(w);
        if (tokens.empty()) continue;
        InputEvent e;
        e.line = lineNo;
        Error err(error, lineNo);
        if (!ParseLine(tokens, last, e, err)) return false;
        out.push_back(e);
    }
    // Sorting waits until all lines are read, because '+' times depend on the order of the text.
    // It must be stable, so that a press and a release at the same time stay in the order written.
    std::stable_sort(out.begin(), out.end(),
                     [](const InputEvent &a, const InputEvent &b) { return a.cycle < b.cycle; });
    events.swap(out);
    return true;
}

bool InputTimelineRead(const char *path, std::vector<InputEvent> &events, std::string &error) {
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) {
        error = std::string("can't read ") + (path ? path : "(no file)");
        return false;
    }
    std::string text;
    char buf[65536];
    // The last, short block makes read fail but still has a count above 0, so it is kept; the next
    // try counts 0 and ends the loop.
    while (in.read(buf, sizeof(buf)) || in.gcount() > 0) {
        text.append(buf, (size_t)in.gcount());
        // Stops reading a huge file early. The text is then already over the limit, so
        // InputTimelineParse refuses it with its size message.
        if (text.size() > kInputTimelineMaxBytes) break;
    }
    if (!InputTimelineParse(text.data(), text.size(), events, error)) {
        error = std::string(path) + ": " + error;
        return false;
    }
    return true;
}
