#include "game/meta/MetaInit.h"
#include "game/meta/MemcardMgr.h"
#include "game/meta/StatsProvider.h"
#include "game/meta/StorePanel.h"

void MetaInit() {
    Orv::Object::RegisterFactory(StorePanel::StaticClassName(), StorePanel::NewObject);
    Orv::Object::RegisterFactory(StatsProvider::StaticClassName(), StatsProvider::NewObject);
    KTMCInit();
}
