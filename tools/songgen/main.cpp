// Writes a short song's midibuild source from a seed, so the career's songs are made, not kept:
//   songgen NAME SEED TEMPO MEASURES OUT.dta
// A 4/4 song of MEASURES measures (4 to 40) at TEMPO beats a minute (60 to 240): an intro, verse,
// chorus and outro whose guitar, bass and drum patterns are drawn from SEED, two star phrases
// a part and a drum fill before the outro. The same arguments always give the same file, which
// goes through a temporary file and a rename.
#include "common/ToolArgs.h"
#include "platform/host/HostSafeFile.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "songgen NAME SEED TEMPO MEASURES OUT.dta\n";

// A small generator of our own, so every host draws the same song from a seed.
class Draw {
public:
    explicit Draw(unsigned long seed) : mState(seed * 2654435761ul + 1) {}
    int Below(int n) {
        mState = mState * 6364136223846793005ull + 1442695040888963407ull;
        return (int)((mState >> 33) % (unsigned long long)n);
    }

private:
    unsigned long long mState;
};

bool ParseInt(const char *text, int low, int high, int &out) {
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high) return false;
    out = (int)v;
    return true;
}

bool ValidName(const char *name) {
    if (!*name) return false;
    for (const char *c = name; *c; c++) {
        if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_')) return false;
    }
    return true;
}

// A melodic pattern of a measure: notes on the half beats, a chord now and then.
std::string Melody(Draw &d, const char *name, int density, int chords) {
    std::string out = std::string("(") + name;
    for (int half = 0; half < 8; half++) {
        if (half > 0 && d.Below(10) >= density) continue;
        int fret = d.Below(5);
        std::string slots(1, (char)('0' + fret));
        if (d.Below(10) < chords && fret < 3) slots += (char)('0' + fret + 2);
        bool held = half % 2 == 0 && d.Below(4) == 0;
        char note[48];
        snprintf(note, sizeof note, " (%g \"%s\" %s)", half * 0.5, slots.c_str(), held ? "1" : "0");
        out += note;
        if (held) half++;
    }
    return out + ")";
}

std::string Drums(Draw &d, const char *name, bool fill) {
    std::string out = std::string("(") + name;
    for (int half = 0; half < 8; half++) {
        char note[48];
        if (fill) {
            snprintf(note, sizeof note, " (%g \"%d\" 0)", half * 0.5, 1 + half / 2);
        } else {
            int lane = half % 4 == 0 ? 0 : (half % 4 == 2 ? 1 : 2);
            if (half % 2 == 1 && d.Below(3) != 0) continue;
            snprintf(note, sizeof note, " (%g \"%d\" 0)", half * 0.5, lane);
        }
        out += note;
    }
    return out + ")";
}

} // namespace

int main(int argc, char **argv) {
    std::vector<const char *> words;
    ToolArgs args("songgen", kUsage);
    args.Words(words, "NAME SEED TEMPO MEASURES OUT.dta", 5, 5);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    int seed, tempo, measures;
    if (!ValidName(words[0])) return args.Refuse(std::string(words[0]) + ": a name is lower-case letters, digits and _");
    if (!ParseInt(words[1], 0, 1000000, seed)) return args.Refuse(std::string("seed ") + words[1] + ": not from 0 to 1000000");
    if (!ParseInt(words[2], 60, 240, tempo)) return args.Refuse(std::string("tempo ") + words[2] + ": not from 60 to 240");
    if (!ParseInt(words[3], 4, 40, measures))
        return args.Refuse(std::string("measures ") + words[3] + ": not from 4 to 40");
    const char *name = words[0];
    Draw d((unsigned long)seed);
    int intro = 1, outro = measures - 1, chorus = intro + (measures - 2) / 2;
    std::string bars = "(bars (0 " + std::to_string(intro) + " intro) (" + std::to_string(intro) + " " +
                       std::to_string(chorus) + " verse) (" + std::to_string(chorus) + " " + std::to_string(outro) +
                       " chorus) (" + std::to_string(outro) + " " + std::to_string(measures) + " outro))";
    auto phrases = [&](int offset) {
        int first = intro + offset % 2, second = chorus + offset % 2;
        return "(phrases (" + std::to_string(first) + " " + std::to_string(first + 1) + ") (" + std::to_string(second) +
               " " + std::to_string(second + 1) + "))";
    };
    std::string text = std::string("; Written by songgen from seed ") + words[1] + ".\n(" + name + "\n";
    text += "   (tempo (0 " + std::to_string(tempo) + "))\n   (time_sig (0 4 4))\n";
    text += "   (sections (0 intro) (" + std::to_string(intro) + " verse) (" + std::to_string(chorus) + " chorus) (" +
            std::to_string(outro) + " outro))\n";
    text += "   (end " + std::to_string(measures) + ")\n   (parts\n";
    text += "      (GUITAR\n         (patterns " + Melody(d, "intro", 3, 0) + " " + Melody(d, "verse", 6, 2) + " " +
            Melody(d, "chorus", 7, 4) + " " + Melody(d, "outro", 2, 5) + ")\n         " + bars + "\n         " +
            phrases(0) + ")\n";
    text += "      (BASS\n         (patterns " + Melody(d, "intro", 2, 0) + " " + Melody(d, "verse", 4, 0) + " " +
            Melody(d, "chorus", 5, 0) + " " + Melody(d, "outro", 1, 0) + ")\n         " + bars + "\n         " +
            phrases(1) + ")\n";
    text += "      (DRUMS\n         (patterns " + Drums(d, "beat", false) + " " + Drums(d, "fill", true) + ")\n";
    text += "         (bars (0 " + std::to_string(outro - 1) + " beat) (" + std::to_string(outro - 1) + " " +
            std::to_string(outro) + " fill) (" + std::to_string(outro) + " " + std::to_string(measures) + " beat))\n";
    text += "         " + phrases(0) + "\n         (fills (" + std::to_string(outro - 1) + " " + std::to_string(outro) +
            ")))))\n";
    HostSafeFile out;
    if (!out.Open(words[4]) || !out.Write(text.data(), text.size()) || !out.Commit(false)) {
        fprintf(stderr, "songgen: cannot write %s: %s\n", words[4], strerror(errno));
        return 1;
    }
    return 0;
}
