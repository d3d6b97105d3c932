#include "band/BandInit.h"
#include "band/BandCharacter.h"
#include "band/BandLeadMeter.h"
#include "band/BandScoreDisplay.h"
#include "band/BandStarMeter.h"
#include "band/BandStreakDisplay.h"
#include "band/CrowdMeter.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"

void BandInit() {
    static Symbol objects("objects");
    DataArray *objs = SystemConfig() ? SystemConfig()->FindArray(objects, false) : nullptr;
    if (!objs || !objs->FindArray(CrowdMeter::StaticClassName(), false)) return;
    BandRegisterClasses();
}

void BandRegisterClasses() {
    Orv::Object::RegisterFactory(CrowdMeter::StaticClassName(), CrowdMeter::NewObject);
    Orv::Object::RegisterFactory(BandCharacter::StaticClassName(), BandCharacter::NewObject);
    Orv::Object::RegisterFactory(BandStarMeter::StaticClassName(), BandStarMeter::NewObject);
    Orv::Object::RegisterFactory(BandScoreDisplay::StaticClassName(), BandScoreDisplay::NewObject);
    Orv::Object::RegisterFactory(BandStreakDisplay::StaticClassName(), BandStreakDisplay::NewObject);
    Orv::Object::RegisterFactory(BandLeadMeter::StaticClassName(), BandLeadMeter::NewObject);
}
