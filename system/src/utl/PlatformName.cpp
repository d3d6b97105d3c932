/*
 * Turns a platform number into its name through a table, checking the range before indexing.
 */
#include "utl/PlatformName.h"
#include "utl/Fail.h"

Symbol PlatformSymbol(int platform) {
    static Symbol sSymbols[4] = {Symbol(), Symbol("ps2"), Symbol("xbox"), Symbol("pc")};
    if (!ORV_CHECK(platform >= kPlatformNone && platform <= kPlatformPC)) return Symbol();
    return sSymbols[platform];
}
