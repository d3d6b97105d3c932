// Builds the sound content of our own from text under data/.
//   sfxbuild tones TONES.dta OUTDIR          writes the WAV files TONES.dta describes into OUTDIR
//   sfxbuild bank BANK.dta OUT.pexa [--config FILE] [--data DIR]
//                                           loads an old text bank as the synth does and saves
//                                           it as a bank scene file; the samples' cached forms
//                                           are made on the way
// A tone list holds (rate R) and (tones (NAME KIND (ms N) (decay MS) (volume RATIO)) ...), KIND
// being (tone HZ), (sweep FROM_HZ TO_HZ) or (noise); a NAME that would lead out of OUTDIR is
// refused. The bank's samples are read inside the data root DIR (default: the working folder);
// BANK and OUT are named from where the tool starts. FILE (default: DIR's config/kt2.dta, else
// the game's own) gives the synth and object settings. A bank that draws a notice (a sample
// refused or missing, a loop without its sample) is not written, and the exit status is 1.
#include "common/SoundToolInit.h"
#include "common/ToolArgs.h"
#include "common/ToolConfig.h"
#include "common/ToolData.h"
#include "common/ToolFiles.h"
#include "utl/Rand.h"
#include "obj/DirLoader.h"
#include "obj/ObjectDir.h"
#include "audio/SampleConvert.h"
#include "audio/Synth.h"
#include "audio/SynthFile.h"
#include "obj/LoadMgr.h"
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] = "sfxbuild tones TONES.dta OUTDIR\n"
                      "sfxbuild bank BANK.dta OUT.pexa [--config FILE] [--data DIR]\n";

// One sound of a tone list: a short rise, then an exponential decay.
std::vector<int16_t> Render(DataArray *tone, int rate, Rand &noise) {
    float ms = 100, decay = 50, volume = 0.5f;
    tone->FindData(Symbol("ms"), ms, true);
    tone->FindData(Symbol("decay"), decay, true);
    tone->FindData(Symbol("volume"), volume, true);
    DataArray *kind = tone->Array(1);
    Symbol what = kind->Sym(0);
    float from = 0, to = 0;
    if (what == Symbol("tone")) {
        from = to = kind->Float(1);
    } else if (what == Symbol("sweep")) {
        from = kind->Float(1);
        to = kind->Float(2);
    } else if (what != Symbol("noise")) {
        TheDebug.Fail(MakeString("%s: no sound of kind %s", tone->Str(0), what));
    }
    int frames = (int)(ms * rate / 1000);
    std::vector<int16_t> pcm(frames > 0 ? frames : 0);
    double phase = 0;
    for (int i = 0; i < frames; i++) {
        double t = (double)i / rate;
        double env = std::min(1.0, t / 0.002) * exp(-t * 1000.0 / decay);
        double v;
        if (what == Symbol("noise")) {
            v = noise.Float(-1, 1);
        } else {
            double hz = from + (to - from) * i / frames;
            phase += 2 * M_PI * hz / rate;
            v = sin(phase);
        }
        pcm[i] = (int16_t)lrint(32767 * volume * env * v);
    }
    return pcm;
}

int Tones(const char *file, const char *outDir) {
    DataArray *data = DataReadFile(file);
    if (!data) return 1;
    int rate = 22050;
    data->FindData(Symbol("rate"), rate, true);
    DataArray *tones = data->FindArray(Symbol("tones"), true);
    // The same bytes on every build.
    Rand noise(0x5eed);
    int code = 0;
    for (int i = 1; tones && i < tones->Size(); i++) {
        DataArray *tone = tones->Array(i);
        std::string why;
        if (!ToolSafeFileName(tone->Str(0), why)) {
            fprintf(stderr, "sfxbuild: %s: the tone \"%s\" cannot name a file: %s\n", file, tone->Str(0), why.c_str());
            code = 1;
            continue;
        }
        std::vector<int16_t> pcm = Render(tone, rate, noise);
        std::vector<char> wav = WavImage(pcm.data(), (int)pcm.size(), 1, rate);
        std::string path = std::string(outDir) + "/" + tone->Str(0) + ".wav";
        if (!SynthWriteFile(path.c_str(), wav.data(), (int)wav.size())) {
            fprintf(stderr, "sfxbuild: can't write %s\n", path.c_str());
            code = 1;
        }
    }
    data->Release();
    return code;
}

int Bank(const char *bank, const char *out, const char *config) {
    if (!ToolConfigInit(config)) return 1;
    ObjectDir::Init();
    TheLoadMgr.Init();
    SynthInit();
    int notices = SoundToolNotices();
    TheSynth->LoadBtaBank(0, bank);
    ObjectDir *dir = TheSynth->SlotDir(0);
    int code = 0;
    if (SoundToolNotices() != notices) {
        // What the bank asked for is not all there: the old bank stays.
        fprintf(stderr, "sfxbuild: %s is not whole (see above): %s is left as it was\n", bank, out);
        code = 1;
    } else if (!dir || !DirLoader::SaveObjects(out, dir)) {
        fprintf(stderr, "sfxbuild: can't save %s\n", out);
        code = 1;
    }
    SynthTerminate();
    return code;
}

// `path` as the engine names it from the data root `root`: relative when it lies below it.
std::string RootRelative(const std::string &path, const std::string &root) {
    std::string r = root + "/";
    return path.compare(0, r.size(), r) == 0 ? path.substr(r.size()) : path;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<const char *> words;
    const char *config = nullptr;
    const char *data = nullptr;
    ToolArgs args("sfxbuild", kUsage);
    args.Words(words, "COMMAND FILE OUT", 3, 3);
    args.Text("--config|-c", config);
    args.Text("--data|-data", data);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    const char *command = words[0];
    bool tones = strcmp(command, "tones") == 0;
    if (!tones && strcmp(command, "bank") != 0) return args.Refuse(std::string("no command ") + command);
    if (tones && (config || data)) return args.Refuse("tones takes no options");
    std::string bank = ToolAbsolute(words[1]), out = ToolAbsolute(words[2]);
    std::string dataDir = data ? ToolAbsolute(data) : ToolAbsolute("");
    std::string configFile = config ? ToolAbsolute(config) : ToolConfigFile(nullptr, ToolDataDir(nullptr));
    if (!tones && !ToolConfigReadable("sfxbuild", configFile)) return 1;
    if (!tones && chdir(dataDir.c_str()) != 0) {
        fprintf(stderr, "sfxbuild: can't enter %s: %s\n", dataDir.c_str(), strerror(errno));
        return 1;
    }
    SoundToolInit();
    gSystemArgs.assign(1, argv[0]);
    gUsingTool = true;
    DataInit();
    int code = tones ? Tones(words[1], words[2]) : Bank(RootRelative(bank, dataDir).c_str(), RootRelative(out, dataDir).c_str(), configFile.c_str());
    fflush(stdout);
    return code;
}
