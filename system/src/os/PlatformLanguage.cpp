// The system language: what the console reports, remapped or forced by the configuration, and
// the localised strings reloaded around a change.
#include "os/PlatformLanguage.h"
#include "obj/DataUtl.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/System.h"
#include "platform/ee/Scf.h"
#include "obj/Locale.h"

namespace {

Symbol gSystemLanguage;

struct LanguageCode {
    const char *name;
    int code;
};

// Searched both ways: CodeOf goes from name to code, LanguageOf from code to name.
const LanguageCode kLanguages[] = {
    {"jpn", SCE_JAPANESE_LANGUAGE}, {"eng", SCE_ENGLISH_LANGUAGE}, {"fre", SCE_FRENCH_LANGUAGE},
    {"esl", SCE_SPANISH_LANGUAGE},  {"deu", SCE_GERMAN_LANGUAGE},  {"ita", SCE_ITALIAN_LANGUAGE},
};

// A name outside the table counts as English, as does an unknown code in LanguageOf.
int CodeOf(Symbol language) {
    for (const LanguageCode &l : kLanguages)
        if (language == Symbol(l.name)) return l.code;
    return SCE_ENGLISH_LANGUAGE;
}

Symbol LanguageOf(int code) {
    for (const LanguageCode &l : kLanguages)
        if (l.code == code) return Symbol(l.name);
    return Symbol("eng");
}

// The macro's first element must itself be an array, the list of language symbols. Without that
// shape no language is supported, not even English.
bool Supported(Symbol language) {
    // Read each time: a kept pointer would outlive the macro table's array when the script core
    // starts again.
    DataArray *macro = DataGetMacro(Symbol("LANGUAGES"));
    if (!macro || macro->Size() < 1 || macro->Type(0) != kDataArray) return false;
    DataArray *list = macro->Array(0);
    for (int i = 0; i < list->Size(); i++) {
        if (list->Type(i) == kDataSymbol && list->Sym(i) == language) return true;
    }
    return false;
}

}

Symbol SystemLanguage() { return gSystemLanguage; }

void SetSystemLanguage(Symbol language) {
    // Leaving here spares a reload of the strings when nothing changes.
    if (language == gSystemLanguage) return;
    if (!Supported(language)) {
        TheDebug.Notify(MakeString("Unsupported language: %s", language.Str()));
        return;
    }
    // The strings are dropped under the old language and loaded again only after the file layer
    // has the new one, so Init runs with the new localization in place.
    TheLocale.Terminate();
    gSystemLanguage = language;
    FileSetLocalization(language.Str(), (int)GetGfxMode());
    TheLocale.Init();
}

// Writes a whole console configuration, not only the language, and answers with what the library
// then reports, which need not be the language asked for.
Symbol TrySetLanguage(Symbol language) {
    sceScfT10kConfig config = {};
    config.timeZone = -300;
    config.setting0 = 1;
    config.setting1 = 1;
    config.language = (unsigned char)CodeOf(language);
    config.setting3 = 80;
    config.setting4 = 1;
    config.setting5 = 0;
    sceScfSetT10kConfig(&config);
    return LanguageOf(sceScfGetLanguage());
}

void LanguageInit() {
    DataArray *section = SystemConfig(Symbol("system"), Symbol("language"));
    Symbol language = TrySetLanguage(Symbol("eng"));
    if (DataArray *remap = section->FindArray(Symbol("remap"), false)) {
        // Each entry is a pair keyed by the reported language: an entry (eng fre) turns eng into
        // fre. No entry leaves it as it is.
        if (DataArray *entry = remap->FindArray(language, false)) language = entry->ForceSym(1);
    }
    if (DataArray *force = section->FindArray(Symbol("force"), false)) {
        Symbol forced = force->ForceSym(1);
        // Applied after the remap, so a forced language wins; a null symbol forces nothing.
        if (!forced.Null()) language = forced;
    }
    SetSystemLanguage(language);
}

void LanguageTerminate() { gSystemLanguage = Symbol(); }

DataNode DataSystemLanguage(DataArray *) { return DataNode(gSystemLanguage); }
