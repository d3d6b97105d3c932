/*
 * Ties a loader's place in the manager's lists to its lifetime.
 */
#include "obj/Loader.h"
#include "obj/LoadMgr.h"

Loader::Loader(const FilePath &file, bool front) : mPath(file) { TheLoadMgr.Added(this, front); }

Loader::~Loader() { TheLoadMgr.Removed(this); }
