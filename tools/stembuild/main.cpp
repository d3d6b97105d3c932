// Renders a song's parts into WAV stems for its stream file, from the song's MIDI file read as
// the game reads it:
//   stembuild SONG.mid OUTDIR [--rate HZ]
// For every "PART X" track of the file but the vocals it writes OUTDIR/x.wav (x in lower case)
// from the part's expert gems: a plucked string for each slot of a melodic part's gem (each slot a note
// of the part's scale, so chords sound together), a noise burst for each lane of a drum gem
// (each lane its own length and colour, the kick with a falling thump). Every stem is mono,
// 16-bit, at the same rate (default 32,000 Hz) and as long as the song (to its end event, or
// two seconds after its last note without one), so `sndtool vgs` packs them in step. Each
// file goes through a temporary file and a rename; OUTDIR is made when missing. A part whose
// name would lead out of OUTDIR (a '/', a '\\' or "..") is refused.
#include "beatmatch/GameGemDB.h"
#include "common/MidiPart.h"
#include "common/ToolArgs.h"
#include "common/ToolFiles.h"
#include "common/ToolStart.h"
#include "utl/Rand.h"
#include "midi/MidiReader.h"
#include "midi/MidiReceiver.h"
#include "midi/TempoMap.h"
#include "audio/SampleConvert.h"
#include "audio/SynthFile.h"
#include "platform/host/HostSafeFile.h"
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kExpert = 3;
const int kDifficulties = 4;
// A stem's loudest sample.
const double kPeak = 11000;

const char kUsage[] = "stembuild SONG.mid OUTDIR [--rate HZ]\n";

// Semitones of a minor pentatonic scale, slot by slot.
const int kScale[8] = {0, 3, 5, 7, 10, 12, 15, 17};

// A plucked string (Karplus-Strong): a burst of noise circulating in a delay line one period
// long, averaged a little each pass so the high partials die first.
void Pluck(std::vector<double> &out, size_t start, double hz, double seconds, int rate, Rand &noise) {
    int period = std::max(2, (int)std::lround(rate / hz));
    std::vector<double> line(period);
    for (double &v : line) v = noise.Float(-1, 1);
    size_t n = (size_t)(seconds * rate);
    // A short fade at the end of the note.
    size_t fade = (size_t)(0.03 * rate);
    for (size_t i = 0, k = 0; i < n && start + i < out.size(); i++) {
        size_t next = (k + 1) % period;
        double v = line[k];
        line[k] = 0.497 * (v + line[next]);
        k = next;
        double gain = i + fade > n ? (double)(n - i) / fade : 1.0;
        out[start + i] += v * gain;
    }
}

// A burst of noise with an exponential decay, coloured by a one-pole low pass (0 leaves it
// white); a kick adds a sine that falls in pitch.
void Burst(std::vector<double> &out, size_t start, int lane, int rate, Rand &noise) {
    static const double kDecayMs[5] = {60, 90, 35, 120, 400};
    static const double kLowPass[5] = {0.9, 0.4, 0.0, 0.6, 0.1};
    static const double kLevel[5] = {0.5, 0.8, 0.35, 0.6, 0.5};
    lane = std::min(std::max(lane, 0), 4);
    double decay = kDecayMs[lane] / 1000.0;
    size_t n = (size_t)(decay * 6 * rate);
    double low = 0, phase = 0;
    for (size_t i = 0; i < n && start + i < out.size(); i++) {
        double t = (double)i / rate;
        double env = exp(-t / decay);
        low = kLowPass[lane] * low + (1 - kLowPass[lane]) * noise.Float(-1, 1);
        double v = low * kLevel[lane];
        if (lane == 0) {
            phase += 2 * M_PI * (50 + 90 * exp(-t / 0.03)) / rate;
            v += sin(phase) * 1.2;
        }
        out[start + i] += v * env;
    }
}

// One part's stem, as long as `frames`.
std::vector<int16_t> Render(SongData &song, int track, bool drums, double rootHz, int rate, size_t frames,
                            Rand &noise) {
    std::vector<double> mix(frames, 0.0);
    for (const GameGem &g : song.GetGemDB(kExpert)->GetGemList(track)->mGems) {
        size_t start = (size_t)((double)g.GetMs() * rate / 1000.0);
        for (int s = 0; s < 8; s++) {
            if (!(g.GetSlots() & (1 << s))) continue;
            if (drums) {
                Burst(mix, start, s, rate, noise);
            } else {
                // A held note rings as long as it is held, a short one for a quarter second.
                double seconds = std::max(0.25, g.DurationMs() / 1000.0);
                Pluck(mix, start, rootHz * pow(2.0, kScale[s] / 12.0), seconds, rate, noise);
            }
        }
    }
    double peak = 0;
    for (double v : mix) peak = std::max(peak, std::fabs(v));
    double scale = peak > 0 ? kPeak / peak : 0;
    std::vector<int16_t> pcm(frames);
    for (size_t i = 0; i < frames; i++) pcm[i] = (int16_t)std::lround(mix[i] * scale);
    return pcm;
}

// The tick of the song's "[end]" text event; -1 without one.
class EndFinder : public MidiReceiver {
public:
    virtual void OnNewTrack(unsigned char) {}
    virtual void OnEndOfTrack() {}
    virtual void OnAllTracksRead() {}
    virtual void OnMidiMessage(int, unsigned char, unsigned char, unsigned char) {}
    virtual void OnText(int tick, const char *text, unsigned char) {
        if (strcmp(text, "[end]") == 0 && mEnd < 0) mEnd = tick;
    }
    int mEnd = -1;
};

struct Part {
    std::string mName;
    SongData *mSong;
    int mTrack;
};

int Build(const char *file, const char *outDir, int rate) {
    std::vector<Symbol> names;
    std::string err;
    EndFinder end;
    {
        MidiFileStream stream(file);
        if (stream.Failed()) {
            fprintf(stderr, "stembuild: cannot open %s\n", file);
            return 1;
        }
        if (!DebugTry([&] { SongParser::FillTrackList(names, stream); }, &err)) {
            fprintf(stderr, "stembuild: %s\n", MidiRefusal(file, err).c_str());
            return 1;
        }
    }
    {
        MidiFileStream stream(file);
        if (!DebugTry(
                [&] {
                    MidiReader reader(stream, end);
                    reader.ReadAllTracks();
                },
                &err)) {
            fprintf(stderr, "stembuild: %s\n", MidiRefusal(file, err).c_str());
            return 1;
        }
    }
    // Each part names a file: one that would lead out of the folder is refused before any is
    // written.
    for (Symbol name : names) {
        const char *t = name.Str();
        if (strncmp(t, "PART ", 5) != 0 || strchr(t + 5, ' ')) continue;
        std::string why;
        if (!ToolSafeFileName(LowerCase(t + 5), why)) {
            fprintf(stderr, "stembuild: %s: the track \"%s\" cannot name a stem: %s\n", file, t, why.c_str());
            return 1;
        }
    }
    std::vector<Part> parts;
    double endMs = 0;
    for (Symbol name : names) {
        const char *t = name.Str();
        if (strncmp(t, "PART ", 5) != 0 || strchr(t + 5, ' ')) continue;
        // Sung notes are no gems: a vocal part has no stem here.
        if (LowerCase(t + 5) == kPartVocalStyle) continue;
        Part p = {t + 5, LoadMidiPart(file, t + 5, kDifficulties, err), -1};
        if (!p.mSong) {
            fprintf(stderr, "stembuild: %s\n", err.c_str());
            for (Part &q : parts) delete q.mSong;
            return 1;
        }
        p.mTrack = p.mSong->TrackNamed(name);
        parts.push_back(p);
        double last = p.mSong->SongEndMs() + 2000;
        double mark = end.mEnd >= 0 ? p.mSong->GetTempoMap()->TickToTime((float)end.mEnd) : last;
        endMs = std::max(endMs, end.mEnd >= 0 ? mark : last);
    }
    if (parts.empty()) {
        fprintf(stderr, "stembuild: %s has no parts\n", file);
        return 1;
    }
    size_t frames = (size_t)(endMs * rate / 1000.0);
    Rand noise(0x57e3);
    int code = 0;
    for (Part &p : parts) {
        std::string lower = LowerCase(p.mName.c_str());
        bool drums = lower == "drums";
        // Bass an octave below the guitar's E.
        double root = lower == "bass" ? 82.41 : 164.81;
        std::vector<int16_t> pcm;
        if (p.mTrack >= 0) {
            if (p.mSong->GetGemDB(kExpert)->GetGemList(p.mTrack)->mGems.empty())
                fprintf(stderr, "stembuild: %s: \"PART %s\" has no notes at expert: its stem is silent\n", file,
                        p.mName.c_str());
            pcm = Render(*p.mSong, p.mTrack, drums, root, rate, frames, noise);
        }
        delete p.mSong;
        p.mSong = nullptr;
        if (code) continue;
        if (p.mTrack < 0) {
            fprintf(stderr, "stembuild: %s: the parser did not read part %s\n", file, p.mName.c_str());
            code = 1;
            continue;
        }
        std::string path = std::string(outDir) + "/" + lower + ".wav";
        std::string why;
        if (!HostMakeFolders(outDir, why)) {
            fprintf(stderr, "stembuild: can't write %s: %s\n", path.c_str(), why.c_str());
            code = 1;
            continue;
        }
        std::vector<char> image = WavImage(pcm.data(), (int)pcm.size(), 1, rate);
        if (!SynthWriteFile(path.c_str(), image.data(), (int)image.size())) {
            fprintf(stderr, "stembuild: can't write %s: %s\n", path.c_str(), strerror(errno));
            code = 1;
            continue;
        }
        printf("%s %.3f s\n", path.c_str(), (double)frames / rate);
    }
    return code;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<const char *> words;
    int rate = 32000;
    ToolArgs args("stembuild", kUsage);
    args.Words(words, "SONG.mid OUTDIR", 2, 2);
    args.Int("--rate", 8000, 48000, rate);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    ToolStart(argv[0]);
    int code;
    try {
        code = Build(words[0], words[1], rate);
    } catch (const DebugExit &e) {
        code = e.Code() ? e.Code() : 1;
    }
    fflush(stdout);
    return code;
}
