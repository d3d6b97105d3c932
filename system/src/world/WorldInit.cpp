/*
 * Registers the world library's classes with the object factory, pairing a class name with a
 * creation function so that objects can be made by name.
 */
#include "world/WorldInit.h"
#include "world/CamShot.h"
#include "world/Crowd.h"
#include "world/Dir.h"
#include "world/EventTrigger.h"
#include "world/LightPreset.h"
#include "world/Reflection.h"
#include "world/Spotlight.h"
#include "world/VideoScreen.h"
#include "world/WorldFx.h"

void WorldInit() {
    Orv::Object::RegisterFactory(WorldDir::StaticClassName(), WorldDir::NewObject);
    Orv::Object::RegisterFactory(WorldCrowd::StaticClassName(), WorldCrowd::NewObject);
    // EventTrigger, like Spotlight further down, is set up through its own Init instead of a
    // factory registration written out here.
    EventTrigger::Init();
    Orv::Object::RegisterFactory(CamShot::StaticClassName(), CamShot::NewObject);
    Orv::Object::RegisterFactory(WorldReflection::StaticClassName(), WorldReflection::NewObject);
    Orv::Object::RegisterFactory(VideoScreen::StaticClassName(), VideoScreen::NewObject);
    Spotlight::Init();
    Orv::Object::RegisterFactory(LightPreset::StaticClassName(), LightPreset::NewObject);
    Orv::Object::RegisterFactory(WorldFx::StaticClassName(), WorldFx::NewObject);
}
