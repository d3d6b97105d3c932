#pragma once
#include "obj/Data.h"

class WorldDir;

// The venue's lighting: its presets and their blends come with the lighting's own work; for
// now every message is taken and answers 0.
class LightPresetManager {
public:
    explicit LightPresetManager(WorldDir *parent) : mParent(parent) {}
    void SyncObjects() {}
    void Poll() {}
    void Enter() {}
    DataNode OnSetLighting(DataArray *) { return DataNode(0); }
    DataNode OnNextLighting() { return DataNode(0); }
    DataNode OnNextKeyframe() { return DataNode(0); }
    DataNode OnPrevKeyframe() { return DataNode(0); }
    DataNode OnFirstKeyframe() { return DataNode(0); }
    DataNode OnToggleLightingEvents() { return DataNode(0); }
    void OnExcitementChange(int) {}

private:
    WorldDir *mParent;
};
