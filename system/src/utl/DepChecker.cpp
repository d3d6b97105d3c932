/*
 * Stamps the built file once and compares sources with it; off disc, a zero stamp or a source
 * without a stat asks for a build.
 */
#include "utl/DepChecker.h"
#include "utl/File.h"
#include "utl/SystemArgs.h"

DepChecker::DepChecker(const char *builtFile) : mTime(0) {
    FileStat stat;
    if (!UsingCD() && builtFile && FileGetStat(builtFile, &stat) >= 0) mTime = stat.ModTime();
}

bool DepChecker::NeedsBuild(const char *source) const {
    if (UsingCD()) return false;
    if (mTime == 0) return true;
    FileStat stat;
    if (!source || FileGetStat(source, &stat) < 0) return true;
    return stat.ModTime() > mTime;
}
