#include "world/WorldInit.h"
#include "world/CamShot.h"

void WorldInit() { Orv::Object::RegisterFactory(CamShot::StaticClassName(), CamShot::NewObject); }
