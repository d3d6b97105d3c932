// Builds the sound content of our own from text under data/.
//   sfxbuild tones TONES.dta OUTDIR          writes the WAV files TONES.dta describes into OUTDIR
//   sfxbuild bank BANK.dta OUT.pexa [-c CONFIG]
//                                           loads an old text bank as the synth does and saves
//                                           it as a bank scene file; the samples' cached forms
//                                           are made on the way
// A tone list holds (rate R) and (tones (NAME KIND (ms N) (decay MS) (volume RATIO)) ...), KIND
// being (tone HZ), (sweep FROM_HZ TO_HZ) or (noise). Run the bank command from the data root
// the bank lies in; CONFIG (default config/kt2.dta) gives the synth and object settings.
#include "common/SoundToolInit.h"
#include "common/ToolConfig.h"
#include "utl/Rand.h"
#include "obj/DirLoader.h"
#include "obj/ObjectDir.h"
#include "audio/SampleConvert.h"
#include "audio/Synth.h"
#include "audio/SynthFile.h"
#include "obj/LoadMgr.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
    fprintf(stderr, "usage: sfxbuild tones TONES.dta OUTDIR\n"
                    "       sfxbuild bank BANK.dta OUT.pexa [-c CONFIG]\n");
    return 2;
}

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
    TheSynth->LoadBtaBank(0, bank);
    ObjectDir *dir = TheSynth->SlotDir(0);
    bool ok = dir && DirLoader::SaveObjects(out, dir);
    if (!ok) fprintf(stderr, "sfxbuild: can't save %s\n", out);
    SynthTerminate();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) return Usage();
    const char *command = argv[1];
    const char *config = "config/kt2.dta";
    for (int i = 4; i < argc; i++) {
        if (strcmp(argv[i], "-c") == 0 && i + 1 < argc) {
            config = argv[++i];
        } else {
            return Usage();
        }
    }
    SoundToolInit();
    gSystemArgs.assign(1, argv[0]);
    gUsingTool = true;
    DataInit();
    int code;
    if (strcmp(command, "tones") == 0 && argc == 4) {
        code = Tones(argv[2], argv[3]);
    } else if (strcmp(command, "bank") == 0) {
        code = Bank(argv[2], argv[3], config);
    } else {
        return Usage();
    }
    fflush(stdout);
    return code;
}
