// Builds a song's MIDI file from its text source under data/songs.
//   midibuild SOURCE.dta OUT.mid
// The source gives the tempo and time-signature changes (by measure), the sections, and for
// each part its note patterns, the measures they fill, its star phrases and drum fills. The
// expert chart is the source's; hard, medium and easy are thinned out from it: fewer notes off
// the beat, smaller chords, the upper frets folded down. A sung part gives its lines instead:
// each note a pitch held for its length, with its lyric syllable at the note. A (venue (camera
// (MEASURE CATEGORY) ...)) block becomes a VENUE track of bracketed camera cues, "[CATEGORY]" at
// each measure, and a (character (MEASURE EVENT) ...) block a CHARACTER track of "[EVENT]" cues;
// its (lighting (MEASURE CATEGORY ...) ...) block becomes lighting cues on the EVENTS track,
// "[lighting (CATEGORY ...)]" at each measure. A (spots (MEASURE BEAT SPOT) ...) block becomes a
// SPOTS track of "[SPOT]" cues, the places a character's hand reaches for.
#include "beatmatch/SongWriter.h"
#include "common/ToolArgs.h"
#include "common/ToolStart.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/System.h"
#include "utl/MakeString.h"
#include "platform/host/HostSafeFile.h"
#include "utl/MeasureMap.h"
#include "utl/Symbol.h"
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

const int kTicksPerBeat = 480;
const int kNumDifficulties = 4;
const int kShortNote = 120;

int SlotMask(const char *slots) {
    int mask = 0;
    for (const char *c = slots; *c; c++)
        if (*c >= '0' && *c <= '7') mask |= 1 << (*c - '0');
    return mask;
}

// The mask with at most `n` slots, the lowest kept, and no slot above `top`.
int Thin(int mask, int n, int top) {
    int out = 0, kept = 0;
    for (int s = 0; s < 8 && kept < n; s++) {
        if (!(mask & (1 << s))) continue;
        int slot = s > top ? top : s;
        if (out & (1 << slot)) continue;
        out |= 1 << slot;
        kept++;
    }
    return out;
}

// Whether a note `beat` into its measure stays at a difficulty.
bool Keeps(int difficulty, float beat) {
    float step = difficulty == 3 ? 0 : difficulty == 2 ? 0.5f : difficulty == 1 ? 1.0f : 2.0f;
    if (step == 0) return true;
    float q = beat / step;
    return std::fabs(q - std::round(q)) < 1e-4f;
}

class Builder {
public:
    explicit Builder(DataArray *song) : mSong(song), mWriter(song->Sym(0).Str()) {}

    void Build() {
        DataArray *sigs = mSong->FindArray("time_sig", true);
        for (int i = 1; i < sigs->Size(); i++) {
            DataArray *s = sigs->Array(i);
            mMeasures.AddTimeSignature(s->Int(0), s->Int(1), s->Int(2));
            mWriter.TimeSig(Tick(s->Int(0), 0), s->Int(1), s->Int(2));
        }
        DataArray *tempo = mSong->FindArray("tempo", true);
        for (int i = 1; i < tempo->Size(); i++) {
            DataArray *t = tempo->Array(i);
            mWriter.Tempo(Tick(t->Int(0), 0), t->Float(1));
        }
        DataArray *sections = mSong->FindArray("sections", true);
        for (int i = 1; i < sections->Size(); i++) {
            DataArray *s = sections->Array(i);
            mWriter.Section(Tick(s->Int(0), 0), s->Str(1));
        }
        DataArray *parts = mSong->FindArray("parts", true);
        for (int i = 1; i < parts->Size(); i++) Part(parts->Array(i));
        if (DataArray *venue = mSong->FindArray("venue", false)) Venue(venue);
        if (DataArray *character = mSong->FindArray("character", false)) Character(character);
        if (DataArray *spots = mSong->FindArray("spots", false)) Spots(spots);
        int end = 0;
        mSong->FindData(Symbol("end"), end, true);
        mWriter.Text(mWriter.Events(), Tick(end, 0), "[end]");
    }

    bool Write(const char *out) { return mWriter.WriteFile(out); }

private:
    int Tick(int measure, float beat) {
        return mMeasures.MeasureBeatTickToTick(measure, 0, 0) + (int)std::lround(beat * kTicksPerBeat);
    }

    // (lines (MEASURE (BEAT LENGTH PITCH "syllable") ...) ...): lengths in beats.
    void Vocals(int track, DataArray *lines) {
        const int kLyric = 5;
        for (int i = 1; i < lines->Size(); i++) {
            DataArray *line = lines->Array(i);
            int measure = line->Int(0);
            for (int n = 1; n < line->Size(); n++) {
                DataArray *note = line->Array(n);
                int tick = Tick(measure, note->Float(0));
                int duration = (int)std::lround(note->Float(1) * kTicksPerBeat);
                if (duration < 1) ORV_FAIL("the sung note at measure %d beat %g has no length", measure, note->Float(0));
                mWriter.Text(track, tick, note->Str(3), kLyric);
                mWriter.Midi().AddNote(track, tick, duration, note->Int(2));
            }
        }
    }

    void Part(DataArray *part) {
        std::string name = std::string("PART ") + part->Sym(0).Str();
        if (DataArray *lines = part->FindArray("lines", false)) {
            Vocals(mWriter.Part(name.c_str()), lines);
            return;
        }
        bool drums = strcmp(part->Sym(0).Str(), "DRUMS") == 0;
        int track = mWriter.Part(name.c_str());
        DataArray *patterns = part->FindArray("patterns", true);
        DataArray *bars = part->FindArray("bars", true);
        for (int d = 0; d < kNumDifficulties; d++) {
            // Drums below hard keep one lane a beat.
            std::set<int> used;
            for (int b = 1; b < bars->Size(); b++) {
                DataArray *bar = bars->Array(b);
                DataArray *pattern = patterns->FindArray(bar->Sym(2), true);
                for (int m = bar->Int(0); m < bar->Int(1); m++) {
                    for (int n = 1; n < pattern->Size(); n++) {
                        DataArray *note = pattern->Array(n);
                        float beat = note->Float(0);
                        if (!Keeps(d, beat)) continue;
                        int tick = Tick(m, beat);
                        int mask = SlotMask(note->Str(1));
                        if (drums) {
                            if (d < 2 && !used.insert(tick).second) continue;
                        } else {
                            mask = Thin(mask, d == 3 ? 5 : d == 0 ? 1 : 2, d == 3 ? 4 : d == 2 ? 3 : d == 1 ? 3 : 2);
                        }
                        float length = note->Float(2);
                        int duration = length > 0 ? (int)std::lround(length * kTicksPerBeat) : kShortNote;
                        mWriter.Gem(track, d, tick, duration, mask);
                    }
                }
            }
        }
        DataArray *phrases = part->FindArray("phrases", false);
        for (int p = 1; phrases && p < phrases->Size(); p++) {
            DataArray *ph = phrases->Array(p);
            int start = Tick(ph->Int(0), 0), end = Tick(ph->Int(1), 0);
            for (int d = 0; d < kNumDifficulties; d++) mWriter.Phrase(track, d, start, end - start);
        }
        DataArray *fills = part->FindArray("fills", false);
        for (int f = 1; fills && f < fills->Size(); f++) {
            DataArray *fill = fills->Array(f);
            int start = Tick(fill->Int(0), 0), end = Tick(fill->Int(1), 0);
            mWriter.DrumFill(track, start, end - start, 0x1F);
        }
    }

    // The venue's cues on a track of their own: each camera cut a bracketed category.
    void Venue(DataArray *venue) {
        if (DataArray *lighting = venue->FindArray("lighting", false)) {
            for (int i = 1; i < lighting->Size(); i++) {
                DataArray *cue = lighting->Array(i);
                std::string cats;
                for (int c = 1; c < cue->Size(); c++) cats += std::string(c > 1 ? " " : "") + cue->Str(c);
                mWriter.Text(mWriter.Events(), Tick(cue->Int(0), 0), MakeString("[lighting (%s)]", cats.c_str()));
            }
        }
        DataArray *camera = venue->FindArray("camera", false);
        if (!camera) return;
        int track = mWriter.Part("VENUE");
        for (int i = 1; i < camera->Size(); i++) {
            DataArray *cut = camera->Array(i);
            mWriter.Text(track, Tick(cut->Int(0), 0), MakeString("[%s]", cut->Str(1)));
        }
    }

    // The characters' animation cues, likewise: each a bracketed event on the CHARACTER track.
    void Character(DataArray *character) {
        int track = mWriter.Part("CHARACTER");
        for (int i = 1; i < character->Size(); i++) {
            DataArray *cue = character->Array(i);
            mWriter.Text(track, Tick(cue->Int(0), 0), MakeString("[%s]", cue->Str(1)));
        }
    }

    void Spots(DataArray *spots) {
        int track = mWriter.Part("SPOTS");
        for (int i = 1; i < spots->Size(); i++) {
            DataArray *cue = spots->Array(i);
            mWriter.Text(track, Tick(cue->Int(0), cue->Float(1)), MakeString("[%s]", cue->Str(2)));
        }
    }

    DataArray *mSong;
    SongWriter mWriter;
    MeasureMap mMeasures;
};

}

int main(int argc, char **argv) {
    std::vector<const char *> words;
    ToolArgs args("midibuild", "midibuild SOURCE.dta OUT.mid\n");
    args.Words(words, "SOURCE.dta OUT.mid", 2, 2);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    const char *sourceFile = words[0], *out = words[1];
    ToolStart(argv[0]);
    int code = 1;
    try {
        DataArray *source = DataReadFile(sourceFile);
        if (source) {
            Builder b(source->Array(0));
            std::string err;
            bool ok = DebugTry([&] { b.Build(); }, &err);
            if (!ok) {
                fprintf(stderr, "midibuild: %s: %s\n", sourceFile, err.c_str());
            } else if (!HostMakeFolderOf(out, err)) {
                fprintf(stderr, "midibuild: can't write %s: %s\n", out, err.c_str());
            } else {
                errno = 0;
                if (b.Write(out)) code = 0;
                else fprintf(stderr, "midibuild: can't write %s%s%s\n", out, errno ? ": " : "", errno ? strerror(errno) : "");
            }
            source->Release();
        }
    } catch (const DebugExit &e) {
        code = e.Code() ? e.Code() : 1;
    }
    return code;
}
