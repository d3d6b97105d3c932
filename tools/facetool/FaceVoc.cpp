/*
 * Turns a song's sung notes into lip-sync curves. A phoneme table is read into spelling lists, the
 * vocal notes are paired with their lyrics, and each syllable is split into a consonant viseme and
 * a vowel viseme. Each of these gets a short envelope in song seconds, and the envelopes of one
 * viseme are summed into one curve. The table has to be filled before the notes are turned into
 * curves, since with empty lists each syllable falls back to the default vowel.
 */
#include "FaceVoc.h"
#include "beatmatch/SongData.h"
#include "beatmatch/VocalNote.h"
#include "midi/TempoMap.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "os/Debug.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

// A failure raised inside the lambda comes back as false with its message in err. The table
// pointer lives outside the lambda so that it is released on both paths. Entries added before a
// failure stay in the lists.
bool FacePhonemes::Read(const char *file, std::string &err) {
    DataArray *table = nullptr;
    bool ok = DebugTry(
        [&] {
            table = DataReadFile(file);
            if (!table) ORV_FAIL("cannot read the phoneme table");
            if (table->Size() < 1 || table->Type(0) != kDataArray) ORV_FAIL("no (phonemes ...) in the file");
            DataArray *root = table->Array(0);
            for (const char *part : {"vowels", "consonants"}) {
                DataArray *list = root->FindArray(part, true);
                for (int i = 1; i < list->Size(); i++) {
                    DataArray *entry = list->Array(i);
                    // Element 0 names the viseme and the rest are its spellings, so (V "a" "ah")
                    // adds two spellings for V.
                    for (int s = 1; s < entry->Size(); s++)
                        Add(part[0] == 'v', entry->Str(s), entry->Sym(0).Str());
                }
            }
            DataArray *def = root->FindArray("default_vowel", true);
            SetDefaultVowel(def->Sym(1).Str());
        },
        &err);
    if (table) table->Release();
    return ok;
}

// Spellings are lower-cased because Split lower-cases the syllable and Longest compares exactly.
// An empty spelling is dropped, as it would match at every position.
void FacePhonemes::Add(bool vowel, const std::string &spelling, const std::string &viseme) {
    std::string lower;
    for (char c : spelling) lower += (char)tolower((unsigned char)c);
    if (lower.empty()) return;
    (vowel ? mVowels : mConsonants).push_back({lower, viseme});
}

// The result points into the list, so it holds only until the list changes. On equal lengths the
// earlier entry wins. The position must not exceed the string's length, or compare throws.
const FacePhonemes::Spelling *FacePhonemes::Longest(const std::vector<Spelling> &list, const std::string &s,
                                                     size_t at) {
    const Spelling *best = nullptr;
    for (const Spelling &sp : list) {
        if (s.compare(at, sp.text.size(), sp.text) != 0) continue;
        if (!best || sp.text.size() > best->text.size()) best = &sp;
    }
    return best;
}

void FacePhonemes::Split(const std::string &syllable, std::string &consonant, std::string &vowel) const {
    std::string s;
    // Only letters are kept, so "Show!" is matched as "show".
    for (char c : syllable)
        if (isalpha((unsigned char)c)) s += (char)tolower((unsigned char)c);
    consonant.clear();
    vowel = mDefaultVowel;
    size_t at = 0;
    if (const Spelling *c = Longest(mConsonants, s, 0)) {
        // A consonant spelling that is also the word's only vowel ("my" has its y) stays a vowel.
        bool vowelAfter = false;
        for (size_t i = c->text.size(); i < s.size() && !vowelAfter; i++) vowelAfter = Longest(mVowels, s, i);
        if (vowelAfter) {
            consonant = c->viseme;
            at = c->text.size();
        }
    }
    // Letters that start no vowel spelling are passed over. With consonant "s" and vowel "ay",
    // "stay" gives both visemes and the "t" gives none.
    for (size_t i = at; i < s.size(); i++) {
        if (const Spelling *v = Longest(mVowels, s, i)) {
            vowel = v->viseme;
            return;
        }
    }
}

std::vector<FaceSungNote> FaceSungNotes(const SongData &song) {
    std::vector<FaceSungNote> notes;
    const VocalNoteList *list = song.GetVocalNotes();
    const TempoMap *tempo = song.GetTempoMap();
    const SongData::TrackInfo *track = song.GetTrackInfo(0);
    if (!list || !tempo) return notes;
    for (const VocalNote &n : list->mNotes) {
        FaceSungNote note;
        note.start = tempo->TickToTime((float)n.GetTick()) / 1000.0f;
        // The end tick is converted by itself, so a tempo change inside the note is counted.
        note.end = tempo->TickToTime((float)(n.GetTick() + n.DurationTicks())) / 1000.0f;
        if (track) {
            for (const auto &l : track->mLyrics.mInfos) {
                if (l.GetTick() == n.GetTick()) note.syllable = l.Value().c_str();
                // Stopping here relies on the lyrics being in tick order; the first lyric at the
                // note's tick is the one used.
                if (l.GetTick() >= n.GetTick()) break;
            }
        }
        notes.push_back(note);
    }
    return notes;
}

namespace {

// A viseme's shape over one note: a line through its points, 0 outside them.
struct Envelope {
    // Points are in time order and start and end at 0, so the cut-off in At makes no jump.
    std::vector<FkKeyDesc> points;
    float At(float t) const {
        if (points.empty() || t <= points.front().time || t >= points.back().time) return 0;
        for (size_t i = 1; i < points.size(); i++) {
            const FkKeyDesc &a = points[i - 1], &b = points[i];
            if (t > b.time) continue;
            if (b.time == a.time) return b.value;
            return a.value + (b.value - a.value) * (t - a.time) / (b.time - a.time);
        }
        return 0;
    }
};

struct Viseme {
    std::string name;
    std::vector<Envelope> envelopes;
};

}

bool FaceVocAnim(const std::vector<FaceSungNote> &notes, const FacePhonemes &phonemes, const std::string &name,
                 FkAnimDesc &anim, std::string &err) {
    std::vector<Viseme> visemes;
    auto add = [&](const std::string &viseme, const Envelope &e) {
        auto it = std::find_if(visemes.begin(), visemes.end(), [&](const Viseme &v) { return v.name == viseme; });
        if (it == visemes.end()) {
            visemes.push_back({viseme, {}});
            // push_back may move the elements, so the iterator is taken afresh.
            it = visemes.end() - 1;
        }
        it->envelopes.push_back(e);
    };
    std::string lastVowel;
    for (const FaceSungNote &n : notes) {
        // Written as a negation so that a NaN time is refused too.
        if (!(n.end >= n.start)) {
            err = "a vocal note ends before it starts";
            return false;
        }
        std::string consonant, vowel;
        std::string s = n.syllable;
        s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return isspace((unsigned char)c); }), s.end());
        // "+" is caught before Split, which would strip it and give the default vowel. A "+" with
        // no vowel before it does get that default.
        if (s == "+" && !lastVowel.empty()) vowel = lastVowel;
        else phonemes.Split(s, consonant, vowel);
        lastVowel = vowel;
        if (!consonant.empty()) {
            // For a note at 2.00 s the consonant starts at 1.92, peaks at 1.96 and is gone at
            // 2.00.
            float peak = n.start - kFaceConsonantLead;
            add(consonant, {{{peak - kFaceConsonantLead, 0}, {peak, 1}, {n.start, 0}}});
        }
        // A note shorter than the ramp opens only as far as the ramp got.
        float top = n.start + kFaceVowelIn;
        Envelope e;
        if (n.end < top) {
            // A 30 ms note reaches 0.5, then falls from there over the full 80 ms.
            float v = (n.end - n.start) / kFaceVowelIn;
            e.points = {{n.start, 0}, {n.end, v}, {n.end + kFaceVowelOut, 0}};
        } else {
            e.points = {{n.start, 0}, {top, 1}, {n.end, 1}, {n.end + kFaceVowelOut, 0}};
        }
        add(vowel, e);
    }
    anim = FkAnimDesc();
    anim.name = name;
    bool first = true;
    for (const Viseme &v : visemes) {
        // The sum of the viseme's envelopes is a line through the points of all of them.
        std::vector<float> times;
        for (const Envelope &e : v.envelopes)
            for (const FkKeyDesc &k : e.points) times.push_back(k.time);
        std::sort(times.begin(), times.end());
        // Notes that touch share point times; times within a microsecond of the last one kept
        // become one key.
        times.erase(std::unique(times.begin(), times.end(), [](float a, float b) { return std::fabs(a - b) < 1e-6f; }),
                    times.end());
        FkCurveDesc curve;
        curve.node = v.name;
        curve.interp = 1;
        for (float t : times) {
            float sum = 0;
            // The sum is not capped. When one vowel is sung on two long notes meeting at 2.00 s,
            // the key at 2.06 is 0.25 of the old fall plus 1, so 1.25.
            for (const Envelope &e : v.envelopes) sum += e.At(t);
            curve.keys.push_back({t, sum});
        }
        if (curve.keys.empty()) continue;
        // The first curve sets the range outright, so the descriptor's initial start and end don't
        // count.
        anim.start = first ? curve.keys.front().time : std::min(anim.start, curve.keys.front().time);
        anim.end = first ? curve.keys.back().time : std::max(anim.end, curve.keys.back().time);
        first = false;
        anim.curves.push_back(curve);
    }
    if (!first) anim.end += kFaceRestHold;
    // anim is already filled when the check runs, so it holds the curves even on a false return.
    return FkCheckAnim(anim, err);
}
