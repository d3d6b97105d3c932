/*
 * Formats times, puts skin materials on a guitar model and decides whether a camera shot may be
 * used now. Init registers two script functions that lead to CheckShot, one of them after rules of
 * its own. CheckShot tests the star-power state of player 0's guitarist, then compares the shot's
 * bad waypoints with the one nearest the guitarist. That nearest waypoint is file-level state,
 * kept until the beat changes or CheckShotReset is called.
 */
#include "game/flow/KTUtl.h"
#include "char/Waypoint.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GuitarCharacter.h"
#include "game/flow/PlayerConfig.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/Loader.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "world/CamShot.h"
#include <cmath>

namespace {

// The waypoints a guitarist stands at on the stage.
const int kStageWaypoints = 192;

// The nearest waypoint and the beat it was found on. The start value lies far below a real beat,
// so the first lookup is not skipped.
Waypoint *gNearest = nullptr;
float gLastBeat = -1e30f;

// A missing property, or one that is not an int, counts as 0, so a shot without a flag is treated
// as not having it.
int IntProp(Orv::Object *o, const char *name) {
    DataNode *n = o->Property(Symbol(name), false);
    return n && n->Type() == kDataInt ? n->Int() : 0;
}

GuitarCharacter *Guitarist() {
    return TheGameConfig ? TheGameConfig->GetPlayerConfig(0)->GetGuitarist() : nullptr;
}

CamShot *ShotArg(DataArray *args) { return dynamic_cast<CamShot *>(args->GetObj(1)); }

DataNode OnCamCheckShot(DataArray *args) {
    CamShot *shot = ShotArg(args);
    if (!ORV_CHECK(shot)) return DataNode(0);
    return DataNode(KTUtl::CheckShot(shot) ? 1 : 0);
}

// Answers 1 for a usable shot and otherwise a text with the reason, so a script must not test the
// result for 0 alone. The listed categories are accepted before the special flag and CheckShot are
// looked at.
DataNode OnCamShotOk(DataArray *args) {
    static const char *const kAlwaysOk[] = {"WIN",     "WIN_ENCORE",   "WIN_GAME",  "LOSE",
                                            "LIGHTER", "INTRO", "INTRO_ENCORE", "INTRO_FAST"};
    CamShot *shot = ShotArg(args);
    if (!ORV_CHECK(shot)) return DataNode(0);
    DataNode *category = shot->Property(Symbol("category"), false);
    if (category && category->Type() == kDataSymbol) {
        for (const char *c : kAlwaysOk) {
            if (category->Sym() == Symbol(c)) return DataNode(1);
        }
    }
    if (IntProp(shot, "special")) return DataNode("shot is special");
    if (!KTUtl::CheckShot(shot)) return DataNode("bad waypoint");
    return DataNode(1);
}

} // namespace

void KTUtl::Init() {
    DataRegisterFunc(Symbol("cam_check_shot"), OnCamCheckShot);
    DataRegisterFunc(Symbol("cam_shot_ok"), OnCamShotOk);
}

// Each part is cut off, not rounded: 83456 ms gives 1 minute, 23 seconds from the remaining 23456
// and 45 hundredths from the remaining 456, so "1:23.45".
const char *KTUtl::FormatTimeMSH(float ms) {
    int minutes = (int)(ms / 60000.0f);
    int seconds = (int)(fmodf(ms, 60000.0f) / 1000.0f);
    int hundredths = (int)(fmodf(ms, 1000.0f) / 10.0f);
    return MakeString("%d:%02d.%02d", minutes, seconds, hundredths);
}

void KTUtl::SetGuitarSkin(ObjectDir *guitar, DataArray *skin) {
    if (!ORV_CHECK(guitar && skin)) return;
    RndMesh *mesh = guitar->Find<RndMesh>("guitar.mesh");
    if (!mesh) {
        ORV_FAIL("Could not find %s", "guitar.mesh");
        return;
    }
    const char *matName = skin->FindArray("mat")->Str(1);
    RndMat *mat = guitar->Find<RndMat>(matName);
    if (!mat) {
        const char *file = guitar->LoadingFile();
        ORV_NOTIFY("Could not find skin material: %s for %s\n", matName, file ? file : "NULL");
        return;
    }
    mesh->SetMat(mat);
}

void KTUtl::SetGuitarSkin(ObjectDir *guitar, Symbol guitarSym, Symbol skin) {
    DataArray *g = SystemConfig()->FindArray("guitars")->FindArray(guitarSym);
    SetGuitarSkin(guitar, g->FindArray("skins")->FindArray(skin));
}

void KTUtl::CheckShotReset() {
    gNearest = nullptr;
    gLastBeat = -1e30f;
}

bool KTUtl::CheckShot(CamShot *shot) {
    if (!ORV_CHECK(shot)) return false;
    GuitarCharacter *guitarist = Guitarist();
    if (guitarist) {
        if (!IntProp(shot, "starpower_ok") && guitarist->PlayingStarPower()) return false;
        if (!IntProp(shot, "far_starpower_ok") && guitarist->PlayingFarStarPower()) return false;
    }
    DataNode *badNode = shot->Property(Symbol("bad_waypoints"), false);
    DataArray *bad = badNode && badNode->Type() == kDataArray ? badNode->Array() : nullptr;
    if (!bad || bad->Size() == 0) return true;
    float beat = TheTaskMgr.Beat();
    // Several shots are often checked on one beat, so the search runs once per beat value. Without
    // a guitarist the position is the origin.
    if (beat != gLastBeat) {
        RndTransformable *t = dynamic_cast<RndTransformable *>(guitarist);
        Vector3 pos = t ? t->WorldXfm().v : Vector3(0, 0, 0);
        gNearest = Waypoint::FindNearest(pos, kStageWaypoints);
        gLastBeat = beat;
    }
    for (int i = 0; i < bad->Size(); i++) {
        const DataNode &n = bad->Node(i);
        Orv::Object *w = nullptr;
        if (n.Type() == kDataObject) w = n.GetObj(bad);
        // A type's data names its waypoints.
        else if (n.Type() == kDataSymbol && ObjectDir::sMainDir) w = ObjectDir::sMainDir->FindObject(n.Sym(bad).Str(), false);
        // A name that finds no object leaves w null and is passed over; without the test for w it
        // would match a null gNearest and refuse the shot.
        if (w && w == (Orv::Object *)gNearest) return false;
    }
    return true;
}
