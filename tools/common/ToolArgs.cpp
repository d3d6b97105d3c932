/*
 * Turns a command line into values in the tool's own variables and, when asked, a second argument
 * list for the engine. The tool first registers options, words and pass-on sets; each registration
 * stores a callback bound by reference to a variable of the tool, so those variables must outlive
 * parsing. Parse then walks the line once, trying the tool's options before the engine table, and
 * writes values as it meets them, so a refused line may leave earlier targets already changed. Run
 * wraps Parse and turns its result into an exit status.
 */
#include "ToolArgs.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

// What an engine or machine option takes after its name.
enum ValueKind {
    kNoValue,
    // A name the engine takes as it is.
    kName,
    // A file or folder, named from where the tool starts.
    kPath,
    // Only "sdl".
    kSdl,
    // sdl, sdl_guitar or a timeline file.
    kPadSource,
    // FILE or FILE@N, N from 1.
    kDump,
};

struct EngineOption {
    // Spelled without the leading dash, which the lookup skips before comparing.
    const char *name;
    // One bit of ToolEngineOptions, tested against the mask given to PassOn.
    unsigned set;
    ValueKind value;
};

// Every option the system start-up, the libraries and the machine read from a tool's command
// line (os/System.cpp, os/Debug.cpp, os/File.cpp ..., platform/Machine.h).
const EngineOption kEngineOptions[] = {
    {"cd", kToolSystemOptions, kNoValue},
    {"host_config", kToolSystemOptions, kNoValue},
    {"no_try", kToolSystemOptions, kNoValue},
    {"no_modal", kToolSystemOptions, kNoValue},
    {"widescreen", kToolSystemOptions, kNoValue},
    {"cached_mode", kToolSystemOptions, kNoValue},
    {"use_dtb", kToolSystemOptions, kNoValue},
    {"allow_exec", kToolSystemOptions, kNoValue},
    {"config", kToolSystemOptions, kPath},
    {"define", kToolSystemOptions, kName},
    {"file_order", kToolSystemOptions, kPath},
    {"log", kToolSystemOptions, kPath},
    {"video_out", kToolVideoOptions, kPath},
    {"video", kToolVideoOptions, kSdl},
    {"dma_dump", kToolVideoOptions, kDump},
    {"audio_out", kToolAudioOptions, kPath},
    {"audio", kToolAudioOptions, kSdl},
    {"pad", kToolPadOptions, kPadSource},
};

// Cuts at '|' and at spaces, so it serves both option spellings and word names: "--config|-c"
// gives "--config" and "-c", "FOLDER OUT" gives two names. Empty pieces are dropped, and null
// gives an empty list.
std::vector<std::string> Split(const char *names) {
    std::vector<std::string> out;
    std::string s = names ? names : "";
    size_t start = 0;
    while (start <= s.size()) {
        size_t bar = s.find_first_of("| ", start);
        if (bar == std::string::npos) bar = s.size();
        if (bar > start) out.push_back(s.substr(start, bar - start));
        start = bar + 1;
    }
    return out;
}

// A lone "-" counts as a word, while "-5" counts as an option, so a negative number can be a word
// only after "--".
bool IsOption(const char *a) { return a[0] == '-' && a[1] != 0; }

} // namespace

bool ToolWholeNumber(const char *text, long lo, long hi, long &out) {
    if (!text || !*text) return false;
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise refuse a
    // good number.
    errno = 0;
    long v = strtol(text, &end, 10);
    // A non-zero *end means text is left over, as in "12x". `out` is written only on success, so
    // callers keep their old value after a refusal.
    if (errno || !end || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

namespace {
const char *const kDifficultyNames[] = {"easy", "medium", "hard", "expert"};
}

bool ToolDifficulty(const char *text, int &out) {
    for (int d = 0; d < 4; d++) {
        if (text && strcasecmp(text, kDifficultyNames[d]) == 0) {
            out = d;
            return true;
        }
    }
    // No name matched, so the text may still be the number itself: "Hard" and "2" both give 2. A
    // null text also ends here and is refused.
    long v;
    if (!ToolWholeNumber(text, 0, 3, v)) return false;
    out = (int)v;
    return true;
}

const char *ToolDifficultyName(int difficulty) {
    return difficulty >= 0 && difficulty < 4 ? kDifficultyNames[difficulty] : "?";
}

std::string ToolAbsolute(const char *path) {
    std::string p = path ? path : "";
    if (!p.empty() && p[0] == '/') return p;
    char cwd[PATH_MAX];
    // Without a working folder the path stays relative, with "." standing for an empty one.
    if (!getcwd(cwd, sizeof(cwd))) return p.empty() ? "." : p;
    // Only "" and "." are folded into the folder itself; other dots stay, so "../a" from /work
    // gives "/work/../a".
    return p.empty() || p == "." ? std::string(cwd) : std::string(cwd) + "/" + p;
}

ToolArgs::ToolArgs(const char *tool, const char *usage) : mTool(tool), mUsage(usage) {}

void ToolArgs::Add(const char *names, int count, Taker take) { mOptions.push_back({Split(names), count, take}); }

void ToolArgs::Flag(const char *names, bool &target) {
    // With a count of 0 the callback gets no values, so it must not read its first argument.
    Add(names, 0, [&target](char **, std::string &) {
        target = true;
        return true;
    });
}

void ToolArgs::Text(const char *names, const char *&target) {
    Add(names, 1, [&target](char **v, std::string &why) {
        if (!*v[0]) {
            why = "an empty value";
            return false;
        }
        // The pointer goes straight into the argument text without a copy, so argv must live as
        // long as the target is used. A repeated option replaces the earlier value.
        target = v[0];
        return true;
    });
}

void ToolArgs::TextList(const char *names, std::vector<const char *> &target) {
    Add(names, 1, [&target](char **v, std::string &why) {
        if (!*v[0]) {
            why = "an empty value";
            return false;
        }
        target.push_back(v[0]);
        return true;
    });
}

void ToolArgs::Int(const char *names, long lo, long hi, int &target) {
    Add(names, 1, [&target, lo, hi](char **v, std::string &why) {
        long n;
        if (!ToolWholeNumber(v[0], lo, hi, n)) {
            why = "not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
            return false;
        }
        // The cast keeps the value only if `lo` and `hi` themselves fit an int.
        target = (int)n;
        return true;
    });
}

void ToolArgs::Custom(const char *names, int count, Taker take) { Add(names, count, take); }

void ToolArgs::Words(std::vector<const char *> &target, const char *names, size_t min, size_t max) {
    mWords = &target;
    mWordNames = Split(names);
    mMinWords = min;
    mMaxWords = max;
}

void ToolArgs::PassOn(std::vector<char *> &to, unsigned sets) {
    mPassTo = &to;
    mPassSets = sets;
}

// Spellings match whole, so "-W" and "-We" stay distinct, and the first registered option wins.
// The pointer is into mOptions and goes stale if another option is added.
const ToolArgs::Option *ToolArgs::Find(const std::string &name) const {
    for (const Option &o : mOptions) {
        for (const std::string &n : o.names)
            if (n == name) return &o;
    }
    return nullptr;
}

char *ToolArgs::Keep(const std::string &text) {
    mMade.push_back(text);
    // The pointer handed out stays valid while later texts are added, but not beyond the life of
    // this ToolArgs; the engine's argument list must not be used after that.
    return &mMade.back()[0];
}

// Handles argv[i] once the tool's own options have failed to match. On success it appends to the
// pass-on list and leaves `i` on the last argument used; on failure it appends nothing, leaves `i`
// alone and fills `reason`.
bool ToolArgs::TakeEngineOption(int argc, char **argv, int &i, std::string &reason) {
    const char *arg = argv[i];
    const EngineOption *found = nullptr;
    // Engine options have one dash, and without PassOn none is known. One outside the chosen sets
    // is reported as unknown, like a misspelling.
    if (arg[0] == '-' && arg[1] != '-' && mPassTo) {
        for (const EngineOption &e : kEngineOptions)
            if ((e.set & mPassSets) && strcmp(arg + 1, e.name) == 0) found = &e;
    }
    if (!found) {
        reason = std::string("unknown option ") + arg;
        return false;
    }
    if (found->value == kNoValue) {
        mPassTo->push_back(argv[i]);
        return true;
    }
    if (i + 1 >= argc) {
        reason = std::string(arg) + " needs a value";
        return false;
    }
    const char *value = argv[i + 1];
    std::string why;
    // Starts as the caller's own text and is replaced only where a path has to be made absolute.
    char *passed = argv[i + 1];
    switch (found->value) {
    case kSdl:
        if (strcmp(value, "sdl") != 0) why = "unknown (the one there is: sdl)";
        break;
    case kPadSource:
        if (!*value) why = "sdl, sdl_guitar, keys or a timeline file";
        else if (strcmp(value, "sdl") != 0 && strcmp(value, "sdl_guitar") != 0 && strcmp(value, "keys") != 0)
            passed = Keep(ToolAbsolute(value));
        break;
    case kDump: {
        std::string s = value;
        // The last '@' splits off the number, so a file name may hold others. "chain@4" checks 4,
        // then passes the whole text on as "/work/chain@4"; "chain@" is refused for its empty
        // number and "@4" for its missing file.
        size_t at = s.rfind('@');
        long n;
        if (at != std::string::npos && !ToolWholeNumber(s.c_str() + at + 1, 1, INT_MAX, n)) {
            why = "the chain number after @ must be a whole number from 1";
        } else if (at == 0 || s.empty()) {
            why = "no file named";
        } else {
            passed = Keep(ToolAbsolute(value));
        }
        break;
    }
    case kPath:
        if (!*value) why = "no file named";
        else passed = Keep(ToolAbsolute(value));
        break;
    case kName:
        if (!*value) why = "an empty name";
        break;
    case kNoValue: break;
    }
    if (!why.empty()) {
        reason = std::string(arg) + " " + (*value ? value : "\"\"") + ": " + why;
        return false;
    }
    mPassTo->push_back(argv[i]);
    mPassTo->push_back(passed);
    // Steps onto the value; the loop in Parse then steps past it.
    i++;
    return true;
}

ToolArgs::Result ToolArgs::Parse(int argc, char **argv, int first, std::string &reason) {
    // Asking for help is answered whatever else the line holds.
    for (int i = first; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) return kHelp;
    }
    size_t words = 0;
    bool onlyWords = false;
    for (int i = first; i < argc; i++) {
        const char *arg = argv[i];
        if (!onlyWords && strcmp(arg, "--") == 0) {
            onlyWords = true;
            continue;
        }
        // After "--" even text with a leading dash is a word.
        if (onlyWords || !IsOption(arg)) {
            if (!mWords || words >= mMaxWords) {
                reason = std::string("unexpected argument ") + arg;
                return kBad;
            }
            mWords->push_back(arg);
            words++;
            continue;
        }
        std::string name = arg;
        const char *inlineValue = nullptr;
        size_t eq = name.find('=');
        // Only two-dash options split at '='; the first one counts, so "--define=A=B" gives the
        // value "A=B". "--name=" gives an empty value, not a missing one.
        if (name.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            inlineValue = arg + eq + 1;
            name.resize(eq);
        }
        const Option *o = Find(name);
        if (!o) {
            // An inline value skips the engine table, whose options take theirs as a separate
            // argument, so the reason has to be filled in here.
            if (inlineValue || !TakeEngineOption(argc, argv, i, reason)) {
                if (inlineValue) reason = "unknown option " + name;
                return kBad;
            }
            continue;
        }
        std::vector<char *> values;
        if (inlineValue) {
            if (o->count != 1) {
                reason = name + (o->count ? " takes " + std::to_string(o->count) + " values" : " takes no value");
                return kBad;
            }
            // The cast is only for the callback's signature; the text lies within argv.
            values.push_back(const_cast<char *>(inlineValue));
        } else {
            // The last value would be at i + count, which must be below argc. With argc 4 and i 2,
            // one value fits and two do not.
            if (i + o->count >= argc) {
                reason = name + (o->count == 1 ? " needs a value" : " needs " + std::to_string(o->count) + " values");
                return kBad;
            }
            // Values are taken blindly, even with a leading dash, so "-W -5" hands "-5" to the
            // callback to judge.
            for (int k = 0; k < o->count; k++) values.push_back(argv[i + 1 + k]);
            i += o->count;
        }
        std::string why;
        if (!o->take(values.data(), why)) {
            reason = name;
            for (char *v : values) reason += std::string(" ") + (*v ? v : "\"\"");
            reason += ": " + why;
            return kBad;
        }
    }
    if (words < mMinWords) {
        // The count of words so far is the index of the first one missing: with "list DUMP" and
        // one word given, the message is "missing DUMP".
        reason = "missing " + (words < mWordNames.size() ? mWordNames[words] : std::string("arguments"));
        return kBad;
    }
    return kGo;
}

int ToolArgs::Run(int argc, char **argv, int first) {
    std::string reason;
    switch (Parse(argc, argv, first, reason)) {
    case kGo: return -1;
    case kHelp: PrintUsage(stdout); return 0;
    case kBad: break;
    }
    return Refuse(reason);
}

int ToolArgs::Refuse(const std::string &reason) const {
    fprintf(stderr, "%s: %s\n", mTool.c_str(), reason.c_str());
    PrintUsage(stderr);
    return 2;
}

void ToolArgs::PrintUsage(FILE *to) const {
    std::string out;
    size_t start = 0;
    bool firstLine = true;
    while (start < mUsage.size()) {
        size_t end = mUsage.find('\n', start);
        if (end == std::string::npos) end = mUsage.size();
        std::string line = mUsage.substr(start, end - start);
        if (!line.empty() && line[0] == ' ') {
            // Seven spaces match the width of "usage: ", so continuation lines keep their own
            // indent under the command. Empty lines are dropped.
            out += "       " + line + "\n";
        } else if (!line.empty()) {
            out += (firstLine ? "usage: " : "       ") + line + "\n";
            firstLine = false;
        }
        start = end + 1;
    }
    fputs(out.c_str(), to);
    fflush(to);
}
