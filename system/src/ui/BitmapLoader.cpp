#include "ui/BitmapLoader.h"
#include "obj/LoadMgr.h"
#include "obj/LoaderFile.h"
#include "os/Debug.h"
#include "render/Bitmap.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <cstring>

bool NotifyNotOnDisc(const char *path) {
    // Only files so named are packed on the disc.
    if (!path || !*path || strstr(path, "_keep")) return false;
    TheDebug.Notify(MakeString("%s will not be included on a disc build", path));
    return true;
}

BitmapLoader::BitmapLoader(const char *file) {
    {
        // Relative to the file root, whatever scene is being read.
        FilePathRootScope root(FileMakePath(FileRoot(), "."));
        mFile = FilePath(FilePath::sRoot.c_str(), file);
    }
    TheLoadMgr.AddLoader(mFile, true);
    NotifyNotOnDisc(mFile.c_str());
}

BitmapLoader::~BitmapLoader() {}

bool BitmapLoader::IsLoaded() {
    if (mFile.empty()) return false;
    Loader *l = TheLoadMgr.GetLoader(mFile, true);
    return l && l->IsLoaded();
}

RndBitmap *BitmapLoader::CreateBitmap() {
    FileLoader *fl = dynamic_cast<FileLoader *>(TheLoadMgr.GetLoader(mFile, false));
    ORV_ASSERT(fl && fl->IsLoaded());
    if (!fl || !fl->IsLoaded()) TheDebug.Fail(MakeString("Failed to load: %s\n", mFile.c_str()));
    int bytes = fl->Size();
    void *buffer = fl->Buffer();
    delete fl;
    if (!buffer) TheDebug.Fail(MakeString("Failed to load: %s\n", mFile.c_str()));
    RndBitmap *bm = new RndBitmap;
    // The record's own size is checked against what was read: a cut-off file is refused.
    if (!bm->Create(buffer, bytes)) MemFree(buffer);
    return bm;
}
