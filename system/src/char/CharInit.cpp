#include "char/CharInit.h"
#include "char/CharServoBone.h"
#include "char/FaceFxLipSyncServo.h"
#include "char/OutfitLoader.h"
#include "char/Waypoint.h"

void CharInit() {
    Waypoint::Init();
    Orv::Object::RegisterFactory(CharServoBone::StaticClassName(), CharServoBone::NewObject);
    Orv::Object::RegisterFactory(FaceFxLipSyncServo::StaticClassName(), FaceFxLipSyncServo::NewObject);
    Orv::Object::RegisterFactory(OutfitLoader::StaticClassName(), OutfitLoader::NewObject);
}
