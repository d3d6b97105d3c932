// The scene checks the renderer's script messages run over a loaded directory, and the blur
// pass's material set-up.
#include "math/Rect.h"
#include "obj/ObjDirItr.h"
#include "os/Debug.h"
#include "render/Draw.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Walks a loaded directory and reports content that breaks a rule: drawables held by several
// groups, oversized or misplaced textures, normal maps with an unexpected name. The checks are
// independent, only read the scene and return at once on a null directory. Their text goes through
// one function that is silent unless ORV_DEBUG is defined. The blur set-up stands apart and writes
// to the material and texture it is given.
void Report(const char *text) {
#ifdef ORV_DEBUG
    TheDebug.Notify(text);
#else
    (void)text;
#endif
}

// Slashes forward and lower case, so names compare as the file system of the disc would.
std::string Normalized(const char *path) {
    std::string s(path ? path : "");
    FileNormalizePath(&s[0]);
    return s;
}

// The file the directory came from, or its proxy file.
const char *DirFile(ObjectDir *dir) {
    const char *file = dir->LoaderFile();
    return *file ? file : dir->ProxyFile().c_str();
}

}

void TestDrawGroups(ObjectDir *dir) {
    if (!dir) return;
    std::list<RndGroup *> groups;
    for (ObjDirItr<RndDrawable> d(dir, true); d; ++d) {
        // ListDrawGroups appends, so without this the groups of earlier drawables would be counted
        // again.
        groups.clear();
        ListDrawGroups(d, dir, groups);
        if (groups.size() < 2) continue;
        std::string text = MakeString("%s is in %d groups:", PathName(d), (int)groups.size());
        for (RndGroup *g : groups) {
            text += ' ';
            text += PathName(g);
        }
        Report(text.c_str());
    }
}

void TestTextureSize(ObjectDir *dir, int width, int height, int bpp, int maxBpp) {
    if (!dir) return;
    // In 64 bits: large limits or textures must not wrap round to a small product.
    int64_t limit = (int64_t)width * height * bpp;
    for (ObjDirItr<RndTex> t(dir, true); t; ++t) {
        if (t->GetType() != RndTex::kRegular) continue;
        // Strictly less, so a texture that just fits passes: 256 x 256 x 8 gives a limit of
        // 524288, which a 512 x 128 x 8 texture equals. The depth test is separate, so one texture
        // can be reported twice.
        if (limit < (int64_t)t->Width() * t->Height() * t->Bpp())
            Report(MakeString("%s is too big for dir w:%d h:%d bpp:%d", PathName(t), t->Width(), t->Height(), t->Bpp()));
        if (maxBpp < t->Bpp()) Report(MakeString("%s is %d bpp > %d, too big", PathName(t), t->Bpp(), maxBpp));
    }
}

void TestTexturePaths(ObjectDir *dir) {
    if (!dir) return;
    for (ObjDirItr<RndTex> t(dir, true); t; ++t) {
        if (t->File().empty()) continue;
        std::string rel = Normalized(FileRelativePath(FileRoot(), t->File().c_str()));
        // A path that climbs out of the root starts with two dots; the system/run tree two levels
        // up is the one exception.
        if (rel.compare(0, 2, "..") == 0 && rel.compare(0, 16, "../../system/run") != 0)
            Report(MakeString("%s: %s is outside project path", PathName(t), rel.c_str()));
    }
    std::string dirFile(DirFile(dir));
    if (dirFile.empty()) return;
    // Decided once for the directory. A texture is reported only when its path holds the other
    // folder, so one with no file passes.
    bool ng = Normalized(dirFile.c_str()).find("/ng/") != std::string::npos;
    for (ObjDirItr<RndTex> t(dir, true); t; ++t) {
        std::string path = Normalized(t->File().c_str());
        if (ng && path.find("/og/") != std::string::npos)
            Report(MakeString("ng %s has og texture %s", dirFile.c_str(), t->File().c_str()));
        else if (!ng && path.find("/ng/") != std::string::npos)
            Report(MakeString("og %s has ng texture %s", dirFile.c_str(), t->File().c_str()));
    }
}

void TestMaterialTextures(ObjectDir *dir) {
    if (!dir) return;
    for (ObjDirItr<RndMat> m(dir, true); m; ++m) {
        RndTex *normal = m->NormalMap();
        // The name is searched as stored, not normalized, so case matters and a normal map with no
        // file is reported too.
        if (normal && !strstr(normal->File().c_str(), "_norm"))
            Report(MakeString("normal map %s used by %s must have _norm in the filename", PathName(normal), PathName(m)));
    }
}

void PrepareForBlur(RndMat *mat, RndTex *tex, const Orv::Rect &rect) {
    if (!mat || !tex) return;
    const RndTex::Type kOtherBuffer = (RndTex::Type)(RndTex::kFrameBuffer | 0x10);
    if (tex->GetType() != kOtherBuffer) tex->SetBitmap(0, 0, 0, kOtherBuffer, false);
    mat->SetDiffuseTex(tex);
    mat->SetTexGen(4);
    mat->SetTexWrap(0);
    mat->SetZMode(RndMat::kZModeDisable);
    mat->SetUseEnviron(false);
    mat->SetPrelit(true);
    Transform xfm;
    // The rows scale and the offset moves: with x 0.25 and w 0.5, coordinates 0 to 1 run from 0.25
    // to 0.75, before the half pixel.
    xfm.m.x.Set(rect.w, 0, 0);
    xfm.m.y.Set(0, rect.h, 0);
    xfm.m.z.Set(0, 0, 1);
    // Half a pixel in, so the texels land on the pixels they came from.
    xfm.v.Set(rect.x + 0.5f / TheRnd->ScreenWidth(), rect.y + 0.5f / TheRnd->ScreenHeight(), 0);
    mat->SetTexXfm(xfm);
    mat->SetDirty(RndMat::kDirtyOther);
}
