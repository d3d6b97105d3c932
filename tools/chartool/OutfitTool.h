#pragma once
#include <string>
#include <utility>
#include <vector>

// chartool outfits: the scene's outfit loader after the chosen outfits are selected and
// loaded: per category "CATEGORY selected S shown H desired D" (NONE for none), then
// "loaded CATEGORY OBJECT" for each object its files merged in. Status 1 naming a category or
// outfit the loader lacks.
int OutfitsTool(const char *file, const std::vector<std::pair<std::string, std::string>> &picks);

class ObjectDir;
class OutfitLoader;

// The first outfit loader in `dir`, its own loads run out and each pick selected; null after a
// message naming the file, or the category or outfit the loader lacks.
OutfitLoader *SelectOutfits(ObjectDir *dir, const char *file, const std::vector<std::pair<std::string, std::string>> &picks);
// StartLoad(false), then the loads run out.
void LoadOutfits(OutfitLoader *loader);
