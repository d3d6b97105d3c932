#include "world/WorldInit.h"

void WorldInit() {}
