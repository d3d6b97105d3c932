#include "game/meta/MetaInit.h"
#include "game/meta/CreditsPanel.h"
#include "game/meta/EndGamePanel.h"
#include "game/meta/HelpBarPanel.h"
#include "game/meta/KTPanel.h"
#include "game/meta/KTScreen.h"
#include "game/meta/MemcardMgr.h"
#include "game/meta/MetaPanel.h"
#include "game/meta/StatsProvider.h"
#include "game/meta/StorePanel.h"
#include "game/meta/TutorialPanel.h"

void MetaInit() {
    MetaPanel::Init();
    Orv::Object::RegisterFactory(HelpBarPanel::StaticClassName(), HelpBarPanel::NewObject);
    Orv::Object::RegisterFactory(KTPanel::StaticClassName(), KTPanel::NewObject);
    KTScreen::Init();
    Orv::Object::RegisterFactory(EndGamePanel::StaticClassName(), EndGamePanel::NewObject);
    Orv::Object::RegisterFactory(StorePanel::StaticClassName(), StorePanel::NewObject);
    Orv::Object::RegisterFactory(StatsProvider::StaticClassName(), StatsProvider::NewObject);
    Orv::Object::RegisterFactory(TutorialPanel::StaticClassName(), TutorialPanel::NewObject);
    Orv::Object::RegisterFactory(CreditsPanel::StaticClassName(), CreditsPanel::NewObject);
    KTMCInit();
}
