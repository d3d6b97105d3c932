/*
 * Picks outfits by category and name in a scene's first OutfitLoader and prints the state of its
 * categories. SelectOutfits finds the loader, runs out its pending loads and applies the picks;
 * StartLoad then acts on the selection. SelectOutfits and LoadOutfits share Drain, which polls
 * TheLoadMgr while the loader has loads pending.
 */
#include "OutfitTool.h"
#include "ClipTool.h"
#include "char/OutfitLoader.h"
#include "obj/Data.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjectDir.h"
#include <cstdio>

namespace {

// The loads its own load started, run out; a file that never finishes stops the wait.
void Drain(OutfitLoader *l) {
    // Gives up after 100000 polls without a message, so the loader may still be pending on return.
    for (int i = 0; i < 100000 && l->Pending(); i++) TheLoadMgr.Poll();
}

}

OutfitLoader *SelectOutfits(ObjectDir *dir, const char *file, const std::vector<std::pair<std::string, std::string>> &picks) {
    OutfitLoader *loader = nullptr;
    for (ObjDirItr<OutfitLoader> it(dir, true); it != nullptr; ++it) {
        loader = it;
        break;
    }
    if (!loader) {
        fprintf(stderr, "chartool: no outfit loader in %s\n", file);
        return nullptr;
    }
    Drain(loader);
    // Picks are applied in order and not undone: if the second names an unknown category, the
    // first stays selected although the result is null.
    for (const auto &p : picks) {
        OutfitLoader::Category *c = loader->FindCategory(Symbol(p.first.c_str()), false);
        if (!c) {
            fprintf(stderr, "chartool: no outfit category %s in %s\n", p.first.c_str(), file);
            return nullptr;
        }
        int index = c->GetOutfitIndex(DataNode(Symbol(p.second.c_str())), false);
        if (index < 0) {
            fprintf(stderr, "chartool: no outfit %s in category %s\n", p.second.c_str(), p.first.c_str());
            return nullptr;
        }
        loader->Select(c, index, 1);
    }
    return loader;
}

void LoadOutfits(OutfitLoader *loader) {
    loader->StartLoad(false);
    Drain(loader);
}

int OutfitsTool(const char *file, const std::vector<std::pair<std::string, std::string>> &picks) {
    ObjectDir *loaded = LoadFile(file);
    if (!loaded) {
        Unload(loaded);
        return 1;
    }
    OutfitLoader *loader = SelectOutfits(loaded, file, picks);
    if (loader) {
        loader->StartLoad(false);
        for (OutfitLoader::Category &c : loader->Categories()) {
            printf("%s selected %s shown %s desired %s\n", c.Name().Str(), c.OutfitName(c.GetSelected(nullptr)).Str(),
                   c.OutfitName(c.Shown()).Str(), c.OutfitName(c.Desired()).Str());
        }
        for (OutfitLoader::Category &c : loader->Categories()) {
            for (auto it = c.Loaded().begin(); it != c.Loaded().end(); ++it) printf("loaded %s %s\n", c.Name().Str(), (*it)->Name());
        }
    }
    fflush(stdout);
    Unload(loaded);
    // Here loader just tells whether the picks were found; it is not dereferenced after the
    // unload.
    return loader ? 0 : 1;
}
