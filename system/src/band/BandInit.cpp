/*
 * Registers the band library's classes by name so that the object system can create them. BandInit
 * is the start-up path: it tests the configuration first, and for some classes calls an Init that
 * does more than register, such as loading the button poses. BandRegisterClasses makes plain
 * registrations with no test before them. Both go through the same classes in the same order, so a
 * new class has to be added to both.
 */
#include "band/BandInit.h"
#include "band/BandButton.h"
#include "band/BandCharacter.h"
#include "band/BandLabel.h"
#include "band/BandLeadMeter.h"
#include "band/BandPlacer.h"
#include "band/BandScoreDisplay.h"
#include "band/BandSlider.h"
#include "band/BandStarMeter.h"
#include "band/BandStreakDisplay.h"
#include "band/BandTextEntry.h"
#include "band/CheckBox.h"
#include "band/CompositeCharacter.h"
#include "band/CompositeTexture.h"
#include "band/CrowdMeter.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"

void BandInit() {
    static Symbol objects("objects");
    // Both lookups pass false and their results are tested for null, so a program without a
    // configuration, or without the band's block in it, leaves here with nothing registered.
    DataArray *objs = SystemConfig() ? SystemConfig()->FindArray(objects, false) : nullptr;
    if (!objs || !objs->FindArray(CrowdMeter::StaticClassName(), false)) return;
    Orv::Object::RegisterFactory(CrowdMeter::StaticClassName(), CrowdMeter::NewObject);
    Orv::Object::RegisterFactory(BandCharacter::StaticClassName(), BandCharacter::NewObject);
    // The label and the button ask TheUI for their resources, and the button also reads its own
    // block under objects, so the UI and the configuration must be ready by now.
    BandLabel::Init();
    BandButton::Init();
    Orv::Object::RegisterFactory(BandPlacer::StaticClassName(), BandPlacer::NewObject);
    BandSlider::Init();
    Orv::Object::RegisterFactory(BandStarMeter::StaticClassName(), BandStarMeter::NewObject);
    BandTextEntry::Init();
    CheckBox::Init();
    Orv::Object::RegisterFactory(BandScoreDisplay::StaticClassName(), BandScoreDisplay::NewObject);
    Orv::Object::RegisterFactory(BandStreakDisplay::StaticClassName(), BandStreakDisplay::NewObject);
    Orv::Object::RegisterFactory(BandLeadMeter::StaticClassName(), BandLeadMeter::NewObject);
    Orv::Object::RegisterFactory(CompositeCharacter::StaticClassName(), CompositeCharacter::NewObject);
    Orv::Object::RegisterFactory(CompositeTexture::StaticClassName(), CompositeTexture::NewObject);
}

// Does not touch SystemConfig or TheUI itself, so it can be called where neither has been set up.
void BandRegisterClasses() {
    Orv::Object::RegisterFactory(CrowdMeter::StaticClassName(), CrowdMeter::NewObject);
    Orv::Object::RegisterFactory(BandCharacter::StaticClassName(), BandCharacter::NewObject);
    Orv::Object::RegisterFactory(BandLabel::StaticClassName(), BandLabel::NewObject);
    Orv::Object::RegisterFactory(BandButton::StaticClassName(), BandButton::NewObject);
    Orv::Object::RegisterFactory(BandPlacer::StaticClassName(), BandPlacer::NewObject);
    Orv::Object::RegisterFactory(BandSlider::StaticClassName(), BandSlider::NewObject);
    Orv::Object::RegisterFactory(BandStarMeter::StaticClassName(), BandStarMeter::NewObject);
    Orv::Object::RegisterFactory(BandTextEntry::StaticClassName(), BandTextEntry::NewObject);
    Orv::Object::RegisterFactory(CheckBox::StaticClassName(), CheckBox::NewObject);
    Orv::Object::RegisterFactory(BandScoreDisplay::StaticClassName(), BandScoreDisplay::NewObject);
    Orv::Object::RegisterFactory(BandStreakDisplay::StaticClassName(), BandStreakDisplay::NewObject);
    Orv::Object::RegisterFactory(BandLeadMeter::StaticClassName(), BandLeadMeter::NewObject);
    Orv::Object::RegisterFactory(CompositeCharacter::StaticClassName(), CompositeCharacter::NewObject);
    Orv::Object::RegisterFactory(CompositeTexture::StaticClassName(), CompositeTexture::NewObject);
}
