/*
 * Makes the front end's classes known to the object system by pairing each class name with its
 * NewObject function, then brings up the memory card. MetaPanel and KTScreen go through an Init of
 * their own; the other classes are registered directly. The system configuration must be loaded
 * before this runs, because the memory card set-up at the end reads it.
 */
#include "game/meta/MetaInit.h"
#include "game/meta/CharsysPanel.h"
#include "game/meta/CreditsPanel.h"
#include "game/meta/EndGamePanel.h"
#include "game/meta/GuitarPanels.h"
#include "game/meta/HelpBarPanel.h"
#include "game/meta/KTPanel.h"
#include "game/meta/KTScreen.h"
#include "game/meta/LagPanel.h"
#include "game/meta/MemcardMgr.h"
#include "game/meta/MetaPanel.h"
#include "game/meta/MultiCharSelPanel.h"
#include "game/meta/MultiSelect.h"
#include "game/meta/MultiSelectListPanel.h"
#include "game/meta/SliderPanel.h"
#include "game/meta/StatsProvider.h"
#include "game/meta/StorePanel.h"
#include "game/meta/TutorialPanel.h"

void MetaInit() {
    MetaPanel::Init();
    // A new panel class needs a pair like this one, or an Init of its own as MetaPanel has.
    Orv::Object::RegisterFactory(HelpBarPanel::StaticClassName(), HelpBarPanel::NewObject);
    Orv::Object::RegisterFactory(KTPanel::StaticClassName(), KTPanel::NewObject);
    KTScreen::Init();
    Orv::Object::RegisterFactory(EndGamePanel::StaticClassName(), EndGamePanel::NewObject);
    Orv::Object::RegisterFactory(StorePanel::StaticClassName(), StorePanel::NewObject);
    Orv::Object::RegisterFactory(StatsProvider::StaticClassName(), StatsProvider::NewObject);
    Orv::Object::RegisterFactory(TutorialPanel::StaticClassName(), TutorialPanel::NewObject);
    Orv::Object::RegisterFactory(CreditsPanel::StaticClassName(), CreditsPanel::NewObject);
    Orv::Object::RegisterFactory(MultiSelectScreen::StaticClassName(), MultiSelectScreen::NewObject);
    Orv::Object::RegisterFactory(MultiSelectPanel::StaticClassName(), MultiSelectPanel::NewObject);
    Orv::Object::RegisterFactory(MultiSelectListPanel::StaticClassName(), MultiSelectListPanel::NewObject);
    Orv::Object::RegisterFactory(CharsysPanel::StaticClassName(), CharsysPanel::NewObject);
    Orv::Object::RegisterFactory(MultiCharSelPanel::StaticClassName(), MultiCharSelPanel::NewObject);
    Orv::Object::RegisterFactory(GuitarSelectPanel::StaticClassName(), GuitarSelectPanel::NewObject);
    Orv::Object::RegisterFactory(GuitarDisplayPanel::StaticClassName(), GuitarDisplayPanel::NewObject);
    Orv::Object::RegisterFactory(SliderPanel::StaticClassName(), SliderPanel::NewObject);
    Orv::Object::RegisterFactory(LagPanel::StaticClassName(), LagPanel::NewObject);
    // Meant to run once: it asserts that no manager exists yet. It also reads the icon file named
    // in the "mc" section and fails when that file cannot be opened.
    KTMCInit();
}
