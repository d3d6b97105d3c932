#include "game/meta/ProviderUtl.h"
#include "obj/Locale.h"
#include "obj/Object.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"

void NameProvider(Orv::Object *provider, const char *name) {
    if (ObjectDir::sMainDir) provider->SetName(name, ObjectDir::sMainDir);
}

const char *LocalizeText(Symbol token) {
    const char *text = TheLocale.Localize(token, false);
    if (text) return text;
    ORV_NOTIFY("No text for %s\n", token);
    return token.Str();
}
