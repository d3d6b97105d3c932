// The development path from WAV files to the cached sample form. The conversion runs here, in
// the program, with nothing but the two file names: no command line is built from a path.
#include "audio/WavCache.h"
#include "obj/DirLoaderPath.h"
#include "os/Debug.h"
#include "os/File.h"
#include "audio/SampleConvert.h"
#include "audio/SampleData.h"
#include "audio/Synth.h"
#include "audio/SynthFile.h"
#include "utl/BufStream.h"
#include "utl/DepChecker.h"
#include "utl/FilePath.h"
#include "obj/LoadMgr.h"
#include "obj/LoaderFile.h"
#include "utl/MemStream.h"
#include <cstdio>
#include <vector>

Loader *WavFactory(const FilePath &path, bool front) { return new FileLoader(path, Synth::CacheWav(path.c_str()), front); }

bool CacheWavFile(const char *wav, const char *cached, Platform platform) {
    std::vector<char> bytes;
    if (!SynthReadFile(wav, bytes)) {
        TheDebug.Notify(MakeString("Could not read %s", wav));
        return false;
    }
    SampleData pcm;
    BufStream in(bytes.data(), (int)bytes.size(), true);
    pcm.LoadWAV(in, FilePath(wav));
    if (!pcm.Data()) return false;
    MemStream out(true);
    if (platform == kPlatformPS2) {
        SampleData adpcm;
        SampleToADPCM(pcm, adpcm);
        adpcm.Save(out);
    } else {
        pcm.Save(out);
    }
    if (SynthWriteFile(cached, out.Buffer(), out.BufferSize())) return true;
    TheDebug.Notify(MakeString("Could not write %s", cached));
    return false;
}

const char *Synth::CacheWav(const char *path) {
    static char sName[256];
    if (!path || !*path) return nullptr;
    Platform platform = TheLoadMgr.GetPlatform();
    if (platform == kPlatformNone) return nullptr;
    if (platform == kPlatformPC) return path;
    const char *platformName = PlatformSymbol(platform).Str();
    String dir = FileGetPath(path);
    String base = FileGetBase(path);
    int n = snprintf(sName, sizeof(sName), "%s/gen/%s.%s_%s", dir.c_str(), base.c_str(), FileGetExt(path),
                     platformName);
    if (n < 0 || n >= (int)sizeof(sName)) {
        TheDebug.Notify(MakeString("%s: the cached sample's name is longer than %d characters", path,
                                   (int)sizeof(sName) - 1));
        sName[0] = 0;
        return nullptr;
    }
    // Made from a path checked against the data root, and checked the same way: a "gen" folder
    // that is a link must not lead the cache out of it.
    if (!SceneDataPathOk(sName)) {
        sName[0] = 0;
        return nullptr;
    }
    DepChecker dep(sName);
    if (dep.NeedsBuild(path)) {
        TheDebug << MakeString("Caching %s (%s)\n", path, platformName);
        CacheWavFile(path, sName, platform);
    }
    return sName;
}
