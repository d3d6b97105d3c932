#include "game/meta/MetaInit.h"
#include "game/meta/EndGamePanel.h"
#include "game/meta/HelpBarPanel.h"
#include "game/meta/KTPanel.h"
#include "game/meta/KTScreen.h"
#include "game/meta/MemcardMgr.h"
#include "game/meta/MetaPanel.h"
#include "game/meta/StatsProvider.h"
#include "game/meta/StorePanel.h"

void MetaInit() {
    MetaPanel::Init();
    Orv::Object::RegisterFactory(HelpBarPanel::StaticClassName(), HelpBarPanel::NewObject);
    Orv::Object::RegisterFactory(KTPanel::StaticClassName(), KTPanel::NewObject);
    // The backdrop scene (KTScreen::Init) is not made yet: the screens change without a camera.
    Orv::Object::RegisterFactory(KTScreen::StaticClassName(), KTScreen::NewObject);
    Orv::Object::RegisterFactory(EndGamePanel::StaticClassName(), EndGamePanel::NewObject);
    Orv::Object::RegisterFactory(StorePanel::StaticClassName(), StorePanel::NewObject);
    Orv::Object::RegisterFactory(StatsProvider::StaticClassName(), StatsProvider::NewObject);
    KTMCInit();
}
