#include "world/WorldInit.h"
#include "world/CamShot.h"
#include "world/WorldDir.h"

void WorldInit() {
    Orv::Object::RegisterFactory(CamShot::StaticClassName(), CamShot::NewObject);
    Orv::Object::RegisterFactory(WorldDir::StaticClassName(), WorldDir::NewObject);
}
