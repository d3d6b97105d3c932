#include "game/meta/MetaInit.h"
#include "game/meta/MemcardMgr.h"

void MetaInit() { KTMCInit(); }
