/*
 * Checks a venue through its VenueVerify and prints each report with the point it hit. VerifyTool
 * loads the venue and puts an EditorStandIn named pexa in the main directory, ready to answer
 * messages during the check; RunVerify sets the VenueVerify's properties, sends it a sweep command
 * and reads back the reports. Status 1 means that something was not found or an error was caught;
 * hits alone leave it 0.
 */
#include "BenchTool.h"
#include "ClipTool.h"
#include "common/ToolArgs.h"
#include "obj/Data.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Rnd.h"
#include <cstdio>
#include <string>
#ifdef ORV_DEBUG
#include "char/CharClip.h"
#include "char/CharClipSet.h"
#include "char/Character.h"
#include "char/VenueVerify.h"
#include "char/Waypoint.h"
#include "render/Cam.h"
#include "utl/Str.h"

namespace {

// The scene editor's stand-in: the verifier asks it for the camera and the edited file's
// path, and the bench tells it what it shows; those are logged to standard error.
class EditorStandIn : public Orv::Object {
public:
    EditorStandIn(const char *file) : mFile(file), mCam(this) {}
    // Node 1 of a message is its name. The two queries answer from the fields, the two display
    // commands are just logged, and other messages go on to the base class.
    DataNode Handle(DataArray *msg, bool warn) override {
        static Symbol cur_cam("cur_cam"), current_file("current_file"), set_anim("set_anim"),
            zoom_extents("zoom_extents");
        Symbol m = msg->Sym(1);
        if (m == cur_cam) return DataNode((Orv::Object *)mCam.Ptr());
        if (m == current_file) return DataNode(mFile.c_str());
        if (m == set_anim || m == zoom_extents) {
            fprintf(stderr, "pexa %s\n", m.Str());
            return DataNode(0);
        }
        return Orv::Object::Handle(msg, warn);
    }
    void SetCam(RndCam *cam) { mCam = cam; }

private:
    String mFile;
    ObjPtr<RndCam> mCam;
};

void SetProp(Orv::Object *o, const char *name, const DataNode &v) { o->SetProperty(Symbol(name), v); }

int RunVerify(const VerifyToolOptions &o, ObjectDir *venue) {
    VenueVerify *vv = nullptr;
    for (ObjDirItr<VenueVerify> it(venue, true); !vv && it; ++it) vv = it;
    if (!vv) {
        fprintf(stderr, "chartool: %s holds no VenueVerify\n", o.venue);
        return 1;
    }
    // A character the VenueVerify already has is kept; without one, the first in the venue is
    // used.
    if (!vv->GetCharacter()) {
        Character *ch = nullptr;
        for (ObjDirItr<Character> it(venue, true); !ch && it; ++it) ch = it;
        if (!ch) {
            fprintf(stderr, "chartool: %s holds no character\n", o.venue);
            return 1;
        }
        SetProp(vv, "character", DataNode((Orv::Object *)ch));
    }
    // Set before Clips() is read below, since the clip is looked for among this character file's
    // clips.
    SetProp(vv, "pick_character", DataNode(o.character));
    if (o.waypoint) {
        Waypoint *w = venue->Find<Waypoint>(o.waypoint, false);
        if (!w) {
            fprintf(stderr, "chartool: no waypoint %s in %s\n", o.waypoint, o.venue);
            return 1;
        }
        SetProp(vv, "waypoint", DataNode((Orv::Object *)w));
    }
    if (o.clip) {
        CharClipSet *set = vv->Clips();
        CharClip *c = set ? set->Find<CharClip>(o.clip, false) : nullptr;
        if (!c) {
            fprintf(stderr, "chartool: no clip %s in the clips of %s\n", o.clip, o.character);
            return 1;
        }
        SetProp(vv, "clip", DataNode((Orv::Object *)c));
    }
    const char *command = o.sweep ? o.sweep : "collide";
    DataArray *msg = new DataArray(2);
    msg->Node(0) = DataNode((Orv::Object *)vv);
    msg->Node(1) = DataNode(Symbol(command));
    // Node 0 is the receiver and node 1 the command. The sweep has to run before list_report asks
    // for what it found.
    vv->Handle(msg, true);
    msg->Release();
    msg = new DataArray(2);
    msg->Node(0) = DataNode((Orv::Object *)vv);
    msg->Node(1) = DataNode(Symbol("list_report"));
    DataNode list = vv->Handle(msg, true);
    msg->Release();
    DataArray *lines = list.Array();
    const std::vector<VenueVerify::Report> &reports = vv->Reports();
    // Entry 0 of the list is not a report, so entry i goes with reports[i - 1]: a list of 4
    // entries and 3 reports gives i from 1 to 3. Stopping at the shorter of the two keeps both
    // lookups in range.
    for (int i = 1; i < lines->Size() && i <= (int)reports.size(); i++) {
        const Vector3 &p = reports[i - 1].mPoint;
        printf("%s\n", lines->Str(i));
        printf("hit %d %.4f %.4f %.4f\n", i, p.x, p.y, p.z);
    }
    return 0;
}

} // namespace
#endif

int VerifyTool(const VerifyToolOptions &o) {
#ifndef ORV_DEBUG
    (void)o;
    fprintf(stderr, "debug configuration only\n");
    return 1;
#else
    ObjectDir *venue = LoadFile(o.venue, true);
    if (!venue) return 1;
    EditorStandIn *editor = new EditorStandIn(ToolAbsolute(o.venue).c_str());
    editor->SetName("pexa", ObjectDir::sMainDir);
    RndCam *cam = Orv::Object::New<RndCam>();
    editor->SetCam(cam);
    int status = 0;
    std::string err;
    // A caught error leaves status unassigned by RunVerify, so it is set below; the teardown runs
    // either way.
    if (!DebugTry([&] { status = RunVerify(o, venue); }, &err)) {
        fprintf(stderr, "chartool: %s\n", err.c_str());
        status = 1;
    }
    fflush(stdout);
    delete venue;
    delete editor;
    delete cam;
    TheTaskMgr.Terminate();
    TheRnd->Terminate();
    return status;
#endif
}
