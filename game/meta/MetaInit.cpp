#include "game/meta/MetaInit.h"

void MetaInit() {}
