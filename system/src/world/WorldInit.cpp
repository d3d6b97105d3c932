#include "world/WorldInit.h"
#include "world/CamShot.h"
#include "world/Crowd.h"
#include "world/Dir.h"
#include "world/LightPreset.h"
#include "world/Spotlight.h"

void WorldInit() {
    Orv::Object::RegisterFactory(WorldDir::StaticClassName(), WorldDir::NewObject);
    Orv::Object::RegisterFactory(CamShot::StaticClassName(), CamShot::NewObject);
    Spotlight::Init();
    Orv::Object::RegisterFactory(LightPreset::StaticClassName(), LightPreset::NewObject);
    Orv::Object::RegisterFactory(WorldCrowd::StaticClassName(), WorldCrowd::NewObject);
}
