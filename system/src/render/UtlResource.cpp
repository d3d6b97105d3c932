// The renderer's resource loaders: image and movie files are read through the cached,
// platform-ready file each stands for, built here from a BMP or PNG source when it is out of
// date.
#include "obj/DataUtl.h"
#include "obj/LoadMgr.h"
#include "obj/LoaderFile.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Bitmap.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/File.h"
#include "utl/FileStream.h"
#include "utl/MakeString.h"
#include "utl/PlatformName.h"
#include "utl/Str.h"
#include "utl/SystemArgs.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

float gLimitUVRange = 0;

namespace {

char gCacheFile[256];

const char *const kMovieExtensions[] = {"ipu", "ipu", "xbv", "xbv"};

// A missing file counts as time 0.
uint64_t ModTime(const char *path, bool &exists) {
    FileStat st;
    exists = FileGetStat(path, &st) >= 0;
    return exists ? st.ModTime() : 0;
}

// The folder and those above it that are missing (an out tree is made as it fills).
void MakeFolders(const char *path) {
    std::string dir(path);
    for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1)) FileMkDir(dir.substr(0, at).c_str());
    FileMkDir(dir.c_str());
}

// The BMP (with its alpha companion) or the PNG as the console's bitmap record in the cache
// file; false when nothing was written.
bool BuildPs2Cache(const char *source, const char *cache, bool bmp) {
    RndBitmap bm;
    if (bmp ? !bm.LoadBmp(source, true, false) : !bm.LoadPng(source, false)) return false;
    if (const char *msg = RndTex::CheckSize(bm.Width(), bm.Height(), bm.Bpp(), bm.NumMips(), RndTex::kRegular, true)) {
        TheDebug.Notify(MakeString(msg, source));
        return false;
    }
    int bpp = bm.Bpp(), order = 0;
    RndTex::PlatformBppOrder(source, bpp, order, bm.IsTranslucent());
    RndBitmap out;
    out.Create(bm, bpp, order, nullptr);
    MakeFolders(FileGetPath(cache));
    SafeFile *file = NewSafeFile(cache);
    FileStream f(file, cache, true);
    if (f.Fail()) {
        TheDebug.Notify(MakeString("Could not save %s", cache));
        return false;
    }
    out.Save(f);
    f.Flush();
    if (f.Fail() || !file->Commit()) {
        TheDebug.Notify(MakeString("Could not save %s", cache));
        return false;
    }
    return true;
}

// Where a source folder's cache goes: sources under a "data" folder (the content's tree, which
// holds only text and sources) have theirs in the "out" folder beside it, at the same place.
std::string CacheFolder(const std::string &dir) {
    std::string d = "/" + dir + "/";
    size_t at = d.rfind("/data/");
    if (at == std::string::npos) return dir;
    d.replace(at, 6, "/out/");
    return d.substr(1, d.size() - 2);
}

}

const char *MovieExtension(const char *ext, Platform platform) {
    if (!ext || (strcasecmp(ext, "ipu") && strcasecmp(ext, "xbv"))) return nullptr;
    if (platform < kPlatformNone || platform > kPlatformPC) return nullptr;
    return kMovieExtensions[platform];
}

const char *CacheResource(const char *name) {
    Platform platform = TheLoadMgr.GetPlatform();
    if (!name || !*name || platform == kPlatformNone) return nullptr;
    if (platform == kPlatformPS2 && GetGfxMode() == kGfxModeAlt)
        TheDebug.Notify("CacheResource: platform ps2 and new gen graphics");
    char localized[256];
    const char *source = FileLocalize(name, localized);
    String dir(FileGetPath(source)), base(FileGetBase(source)), ext(FileGetExt(source));
    bool bmp = strcasecmp(ext.c_str(), "bmp") == 0, png = strcasecmp(ext.c_str(), "png") == 0;
    const char *text;
    if (!bmp && !png) {
        const char *movie = MovieExtension(ext.c_str(), platform);
        if (!movie) {
            // An unknown kind loads nothing; the rest of the scene goes on.
            TheDebug.Notify(MakeString("Unrecognized extension to %s", source));
            return nullptr;
        }
        text = MakeString("%s/%s.%s", dir.c_str(), base.c_str(), movie);
    } else {
        text = MakeString("%s/gen/%s.%s_%s", CacheFolder(dir.c_str()).c_str(), base.c_str(), ext.c_str(),
                          PlatformSymbol(platform).Str());
    }
    if (strlen(text) >= sizeof(gCacheFile)) {
        TheDebug.Notify(MakeString("Cache name of %s is too long", source));
        return nullptr;
    }
    strcpy(gCacheFile, text);
    if (!bmp && !png) return gCacheFile;
    if (UsingCD()) return gCacheFile;
    bool cacheExists, sourceExists, alphaExists;
    uint64_t cacheTime = ModTime(gCacheFile, cacheExists);
    uint64_t sourceTime = ModTime(source, sourceExists);
    if (!sourceExists) {
        TheDebug.Notify(MakeString("Couldn't find %s", source));
        return nullptr;
    }
    bool upToDate = cacheExists && cacheTime >= sourceTime;
    if (bmp && upToDate) {
        uint64_t alphaTime = ModTime(MakeString("%s/%s_a.bmp", dir.c_str(), base.c_str()), alphaExists);
        if (alphaExists && cacheTime < alphaTime) upToDate = false;
    }
    if (upToDate) return gCacheFile;
    TheDebug << MakeString("Caching %s (%s)\n", source, PlatformSymbol(platform).Str());
    // Only the console's records are built, in process; the other platforms' converters are
    // not here.
    if (platform != kPlatformPS2) {
        TheDebug.Notify(MakeString("No converter for %s on %s", source, PlatformSymbol(platform).Str()));
        return nullptr;
    }
    String keep(gCacheFile);
    if (!BuildPs2Cache(source, keep.c_str(), bmp)) return nullptr;
    strcpy(gCacheFile, keep.c_str());
    return gCacheFile;
}

Loader *ResourceFactory(const FilePath &file, bool front) {
    return new FileLoader(file, CacheResource(file.c_str()), front);
}

void RndUtlInit() {
    SystemConfig(Symbol("rnd"))->FindData(Symbol("limit_uv_range"), gLimitUVRange, true);
    static const char *const kExtensions[] = {"bmp", "png", "ipu", "gcv", "xbv"};
    for (const char *ext : kExtensions) {
        // A renderer started again finds its loaders there already.
        bool known = false;
        for (auto &f : TheLoadMgr.Factories()) known = known || (f.first == ext && f.second == ResourceFactory);
        if (!known) TheLoadMgr.RegisterFactory(ext, ResourceFactory);
    }
}
