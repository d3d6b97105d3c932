/*
 * Helpers for the career's script objects; each checks for a missing result, no root directory or
 * no localized text, and carries on.
 */
#include "game/meta/ProviderUtl.h"
#include "obj/Locale.h"
#include "obj/Object.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"

void NameInRoot(Orv::Object *obj, const char *name) {
    if (ObjectDir::sMainDir) obj->SetName(name, ObjectDir::sMainDir);
}

const char *LocalizeText(Symbol token) {
    const char *text = TheLocale.Localize(token, false);
    if (text) return text;
    ORV_NOTIFY("No text for %s\n", token);
    return token.Str();
}
