/*
 * Checks whether a character's moving bones cut into the scene, and turns each counted contact
 * into a numbered report that can be picked and replayed. Character, waypoint, position and clip
 * form one shared setup, which property edits, sweeps and picked reports overwrite. The sweeps
 * nest: TestChars goes through TestWaypoints and TestClips down to Collide, so the setup stays at
 * the last combination tried. Type handlers can turn down waypoints and clips through messages the
 * object sends to itself. All of it is compiled only with ORV_DEBUG.
 */
#include "char/VenueVerify.h"
#ifdef ORV_DEBUG
#include "char/CharClip.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharServoBone.h"
#include "char/CharUtl.h"
#include "char/Character.h"
#include "char/Waypoint.h"
#include "math/Vec.h"
#include "obj/Data.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/ObjectDir.h"
#include "obj/PropSyncRefs.h"
#include "obj/PropSync_p.h"
#include "render/Cam.h"
#include "render/Draw.h"
#include "render/Graph.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/FilePath.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const Symbol &Front() {
    static Symbol s("front");
    return s;
}

// The editor's object in the main directory; the verifier cannot work without it.
Orv::Object *Editor() {
    Orv::Object *pexa = ObjectDir::sMainDir ? ObjectDir::sMainDir->FindObject("pexa", false) : nullptr;
    if (!pexa) ORV_FAIL("Could not find %s", "pexa");
    return pexa;
}

DataNode AskEditor(const char *message) {
    Orv::Object *pexa = Editor();
    DataArray *msg = new DataArray(2);
    msg->Node(0) = DataNode(pexa);
    msg->Node(1) = DataNode(Symbol(message));
    DataNode r = pexa->Handle(msg, true);
    msg->Release();
    return r;
}

// Missing objects and missing names compare as "", so they sort to the front instead of reaching
// strcmp as null.
bool ByName(const Orv::Object *a, const Orv::Object *b) {
    const char *na = a && a->Name() ? a->Name() : "";
    const char *nb = b && b->Name() ? b->Name() : "";
    return strcmp(na, nb) < 0;
}

// The messages to the object itself, built once a run; each call only sets its arguments.
DataArray *SelfMessage(const char *name, int args) {
    // Slot 0 is the receiver, filled by SendSelf; arguments start at slot 2. Callers keep the
    // array in a static and never release it.
    DataArray *a = new DataArray(2 + args);
    a->Node(1) = DataNode(Symbol(name));
    return a;
}

} // namespace

VenueVerify::VenueVerify()
    : mGraph(RndGraph::Get(this)), mCharacter(this), mWaypoint(this), mPosition(Front()), mClip(this),
      mWorldLines(0), mMoveCamera(1) {}

VenueVerify::~VenueVerify() {
    RndGraph::Free(this, false);
    mGraph = nullptr;
    mReports.clear();
}

// Cuts the text to size - 1 characters and terminates it: "front" into 4 bytes gives "fro". Null
// text counts as empty.
void VenueVerify::CopyField(char *to, int size, const char *text) {
    if (size <= 0) return;
    if (!text) text = "";
    size_t n = strlen(text);
    if (n > (size_t)size - 1) n = (size_t)size - 1;
    memcpy(to, text, n);
    to[n] = '\0';
}

// For "world/club/a.pexa" the end is the second slash and the start lies just after the first,
// giving "club". A path without a separator gives "". The size must be at least 1.
void VenueVerify::FolderName(const char *path, char *out, int size) {
    CopyField(out, size, "");
    if (!path) return;
    // The last separator ends the folder's name; the one before it, if any, starts it.
    const char *end = nullptr;
    for (const char *p = path; *p; p++) {
        if (*p == '/' || *p == '\\') end = p;
    }
    if (!end) return;
    const char *start = path;
    for (const char *p = path; p < end; p++) {
        if (*p == '/' || *p == '\\') start = p + 1;
    }
    size_t n = (size_t)(end - start);
    if (n > (size_t)size - 1) n = (size_t)size - 1;
    memcpy(out, start, n);
    out[n] = '\0';
}

// False comes only from a handler that answered 0. An unhandled message counts as true, so a type
// without the handler accepts everything; `answered` tells the two kinds of true apart.
bool VenueVerify::SendSelf(DataArray *msg, bool &answered) {
    msg->Node(0) = DataNode((Orv::Object *)this);
    DataNode r = Handle(msg, true);
    // No argument stays behind to point at an object that may go.
    msg->Node(0) = DataNode(0);
    for (int i = 2; i < msg->Size(); i++) msg->Node(i) = DataNode(0);
    answered = r.Type() != kDataUnhandled;
    return !answered || r.Int() != 0;
}

// The proxy file is set only when the path differs, so repeated syncs don't load the same
// character again. With an empty mCharFile the character keeps the file it has, and only its
// placing is redone.
void VenueVerify::SyncChar() {
    if (mCharacter && !mCharFile.empty()) {
        // A file that no path can hold is refused here, not by the file layer's failure.
        if (strlen(FilePath::sRoot.c_str()) + strlen(mCharFile.c_str()) + 2 > (size_t)kFileSize) {
            // The old proxy stays in place, but the character is still put at its waypoint.
            ORV_NOTIFY("%s: character file too long: %.40s...", PathName(this), mCharFile.c_str());
            SyncWaypoint();
            return;
        }
        FilePath path(FilePath::sRoot.c_str(), mCharFile.c_str());
        if (strcmp(path.c_str(), mCharacter->ProxyFile().c_str())) mCharacter->SetProxyFile(path, false);
    }
    SyncWaypoint();
}

// Puts the character at one side of the waypoint. With radius 12 and a Y radius of 0, front is 12
// along the waypoint's y axis; with a Y radius of 30 it is 30, while left stays at 12.
void VenueVerify::SyncWaypoint() {
    if (!mCharacter || !mWaypoint) return;
    static Symbol back("back"), left("left");
    mCharacter->Enter();
    mCharacter->Teleport(mWaypoint);
    // A copy, so the waypoint itself doesn't move. The axes refer into it, which holds because
    // only t.v changes below.
    Transform t = mWaypoint->WorldXfm();
    const Vector3 &x = t.m.x, &y = t.m.y;
    float radius = mWaypoint->Radius();
    float d = mWaypoint->YRadius() > 0 ? mWaypoint->YRadius() : radius;
    // Left and right always stand at the radius: only front and back have the second one.
    if (mPosition == Front()) {
        t.v += y * d;
    } else if (mPosition == back) {
        t.v -= y * d;
    } else if (mPosition == left) {
        t.v += x * radius;
    } else {
        // Any position other than front, back or left ends up here, not just "right".
        t.v -= x * radius;
    }
    // Must follow Teleport, which would otherwise undo the offset to the chosen side.
    mCharacter->SetLocalXfm(t);
}

bool VenueVerify::ValidState() { return mCharacter && mWaypoint && mClip; }

void VenueVerify::Demonstrate() {
    if (!ValidState()) return;
    SyncWaypoint();
    if (CharDriver *d = mCharacter->Driver()) d->Play(mClip, CharClip::kPlayCut, 1e30f, 0);
}

// Steps through the clip a frame at a time and tests the line each tracked bone travelled since
// the frame before against the world, so a thin object between two poses is still found.
void VenueVerify::Collide() {
    if (!ValidState()) return;
    RndDrawable *world = dynamic_cast<RndDrawable *>(Dir());
    CharServoBone *servo = mCharacter->BoneServo();
    if (!world || !servo) return;
    // Hidden for the length of the sweep. The early returns stand above this line; one added below
    // would leave the character hidden. It ends up shown even if it was hidden before.
    mCharacter->SetShowing(false);
    static const char *const kBones[3] = {"bone_L-ankle", "bone_R-ankle", "bone_pos_guitar"};
    RndTransformable *bones[3];
    for (int i = 0; i < 3; i++) bones[i] = CharUtlFindBone(kBones[i], mCharacter);
    SyncWaypoint();
    Vector3 last[3];
    CharClip *clip = mClip;
    float end = clip->EndFrame();
    // Zero marks the first frame, when `last` holds no points yet. A clip from 0 to 2.5 is sampled
    // at 0, 1 and 2, which gives two segments per bone.
    float dframe = 0;
    for (float frame = clip->StartFrame(); frame <= end; frame += 1) {
        // The old pose is scaled to nothing before this frame is added at full weight, so poses
        // don't pile up. The servo must be polled before the bones are read.
        clip->ScaleDown(*servo, 0);
        clip->ScaleAdd(*servo, 1.0f, frame, dframe);
        servo->Poll();
        for (int i = 0; i < 3; i++) {
            RndTransformable *b = bones[i];
            if (!b) continue;
            const Transform &w = b->WorldXfm();
            Vector3 q = w.v;
            // The guitar's point lies along its neck.
            if (i == 2) q += w.m.z * 2.5f;
            if (dframe > 0) {
                Vector3 a = last[i];
                if (mWorldLines && mGraph) mGraph->AddLine(a, q, Orv::Color(1, 0, 0, 1));
                float t = 0;
                Plane plane;
                RndDrawable *hit = world->Collide(Segment(a, q), t, plane);
                if (hit) {
                    // t is the fraction along the segment: from x = 0 to x = 8, t = 0.25 gives 2.
                    // The exact ends are taken as they are, without rounding.
                    Vector3 h = t == 0 ? a : t == 1 ? q : a * (1 - t) + q * t;
                    // Contact less than one unit above the character's origin is taken as standing
                    // on the floor: with the origin at 10, a hit at 10.5 is ignored and one at 11
                    // counts.
                    bool low = h.z < mCharacter->WorldXfm().v.z + 1.0f;
                    RndMesh *mesh = dynamic_cast<RndMesh *>(hit);
                    RndMat *mat = mesh ? mesh->Mat() : nullptr;
                    // Only a material with neither texture nor opacity is ignored. A hit that is
                    // no mesh, or a mesh without a material, still counts.
                    bool invisible = mat && !mat->DiffuseTex() && mat->GetColor().a <= 0;
                    if (!low && !invisible) AddReport(h);
                }
            }
            last[i] = q;
        }
        dframe = 1;
    }
    mCharacter->SetShowing(true);
}

// Character and clip are kept as text, not pointers, so a report still makes sense after another
// character is loaded. Without a graph the report is stored but not drawn.
void VenueVerify::AddReport(const Vector3 &point) {
    Report r(this);
    CopyField(r.mCharName, kNameSize, mCharacter ? FileGetBase(mCharacter->ProxyFile().c_str()) : "");
    CopyField(r.mCharFile, kFileSize, mCharFile.c_str());
    CopyField(r.mClipName, kNameSize, mClip && mClip->Name() ? mClip->Name() : "");
    r.mWaypoint = mWaypoint.Ptr();
    r.mPosition = mPosition;
    r.mPoint = point;
    mReports.push_back(r);
    if (!mGraph) return;
    mGraph->AddSphere(point, 3.0f, Orv::Color(0, 0, 1, 1), 4);
    char num[16];
    // Counted after the push, so numbers start at 1 and match those in OnListReport and
    // PickReport.
    snprintf(num, sizeof(num), "%d", (int)mReports.size());
    mGraph->AddString3D(num, point, Orv::Color(1, 1, 1, 1));
}

// Takes a row of the report list and reads only its leading number: "3 walk spot guy" picks
// mReports[2]. Empty text reads as 0, which is remembered as the pick but changes nothing else.
void VenueVerify::PickReport(const char *text) {
    mPickedReport = text ? text : "";
    // atoi's number, read so that one past an int cannot wrap into range.
    long n = strtol(mPickedReport.c_str(), nullptr, 10);
    if (n < 1 || n > (long)mReports.size()) return;
    // A copy: the sync below may load files, but nothing it does may reach into the list.
    const Report &r = mReports[n - 1];
    String clipName = r.mClipName;
    Symbol position = r.mPosition;
    Vector3 point = r.mPoint;
    Waypoint *w = r.mWaypoint;
    mCharFile = r.mCharFile;
    // The character comes first, because the clip is then looked up by name in the set of the
    // driver it brings.
    SyncChar();
    mWaypoint = w;
    if (!mCharacter || !mCharacter->Driver() || !mCharacter->Driver()->Clips()) return;
    CharClip *clip = dynamic_cast<CharClip *>(mCharacter->Driver()->Clips()->FindObject(clipName.c_str(), false));
    if (!clip) ORV_FAIL("Could not find %s", clipName.c_str());
    mClip = clip;
    mPosition = position;
    if (mMoveCamera) {
        DataNode answer = AskEditor("cur_cam");
        // If the answer isn't an object, or the object isn't a camera, the view stays put and the
        // clip still plays.
        Orv::Object *cam = answer.Type() == kDataObject ? answer.GetObj() : nullptr;
        if (RndCam *c = dynamic_cast<RndCam *>(cam)) {
            Vector3 f, r2, u;
            // Builds a right-angled frame from a downward diagonal: f is about (-0.58, 0.58,
            // -0.58), its cross with z gives the level side axis (0.71, 0.71, 0), and side cross f
            // gives an up axis that leans toward +z.
            Normalize(Vector3(-1, 1, -1), f);
            Vector3 side;
            Cross(f, Vector3(0, 0, 1), side);
            Normalize(side, r2);
            Cross(r2, f, u);
            Transform t;
            t.m.x = r2;
            t.m.y = f;
            t.m.z = u;
            // Backs off along f, by about (104, -104, 104), so the reported point lies 180 units
            // straight ahead.
            t.v = point - f * 180.0f;
            c->SetLocalXfm(t);
        }
    }
    Demonstrate();
}

void VenueVerify::ClearReport() {
    if (mGraph) mGraph->Reset();
    mReports.clear();
    mPickedReport = "";
    // Sends set_mode again, so the type's handler runs once more after the reports are gone.
    SyncMode();
}

CharClipSet *VenueVerify::Clips() {
    if (!mCharacter || !mCharacter->Driver()) return nullptr;
    return mCharacter->Driver()->Clips();
}

bool VenueVerify::ValidWaypoint(Waypoint *w) {
    static DataArray *sMsg = SelfMessage("valid_waypoint", 1);
    sMsg->Node(2) = DataNode((Orv::Object *)w);
    bool answered;
    return SendSelf(sMsg, answered);
}

// Without a waypoint there is nothing to judge the clip against, so every clip passes and
// OnListClips shows the whole set.
bool VenueVerify::ValidClip(CharClip *c) {
    if (!mWaypoint) return true;
    static DataArray *sMsg = SelfMessage("valid_clip", 2);
    sMsg->Node(2) = DataNode((Orv::Object *)c);
    sMsg->Node(3) = DataNode((Orv::Object *)mWaypoint.Ptr());
    bool answered;
    return SendSelf(sMsg, answered);
}

// Runs four sweeps per valid clip, so 10 clips make 40. The waypoint is whatever the caller or the
// property left set.
void VenueVerify::TestClips() {
    if (!mWaypoint || !mCharacter) return;
    CharClipSet *set = Clips();
    if (!set) return;
    // A copy: a handler may change the set while it is swept.
    std::vector<CharClip *> clips = set->Clips();
    static const Symbol kSides[4] = {Symbol("front"), Symbol("back"), Symbol("left"), Symbol("right")};
    for (CharClip *c : clips) {
        if (!ValidClip(c)) continue;
        for (const Symbol &side : kSides) {
            mPosition = side;
            mClip = c;
            Collide();
        }
    }
}

void VenueVerify::TestWaypoints() {
    if (!mCharacter) return;
    std::vector<Waypoint *> all;
    for (ObjDirItr<Waypoint> w(Dir(), true); w; ++w) all.push_back(w);
    // Each is looked up again: a sweep may reload the character and with it waypoints of its own.
    for (Waypoint *w : all) {
        bool still = false;
        // Only addresses are compared, so a waypoint deleted by an earlier sweep is never
        // dereferenced. This has to come before ValidWaypoint.
        for (ObjDirItr<Waypoint> it(Dir(), true); it && !still; ++it) still = it == w;
        if (!still || !ValidWaypoint(w)) continue;
        mWaypoint = w;
        TestClips();
    }
}

void VenueVerify::TestChars() {
    static Symbol chars("chars");
    if (!mCharacter || !TypeDef()) return;
    DataArray *list = TypeDef()->FindArray(chars, false);
    if (!list) return;
    // Node 0 is the list's own tag: (chars a b) tests a, then b.
    for (int i = 1; i < list->Size(); i++) {
        const char *name = list->Str(i);
        if (!name || !*name) continue;
        mCharFile = name;
        SyncChar();
        TestWaypoints();
    }
}

void VenueVerify::SyncMode() {
    if (mMode.Null()) return;
    static DataArray *sMsg = SelfMessage("set_mode", 1);
    sMsg->Node(2) = DataNode(mMode);
    bool answered;
    SendSelf(sMsg, answered);
}

// The first entry of the required `modes` list becomes the mode, so (modes a b) gives a. No
// set_mode is sent here.
void VenueVerify::SetTypeDef(DataArray *def) {
    static Symbol modes("modes");
    Orv::Object::SetTypeDef(def);
    if (!def) return;
    DataArray *m = def->FindArray(modes, true);
    if (m && m->Size() > 1) mMode = m->Sym(1);
}

// The venue is named after the folder holding the editor's current file. An answer that isn't text
// gives "".
DataNode VenueVerify::OnVenueName(DataArray *) {
    DataNode file = AskEditor("current_file");
    char name[kFileSize];
    bool text = file.Type() == kDataString || file.Type() == kDataSymbol;
    FolderName(text ? file.Str() : "", name, sizeof(name));
    return DataNode(name);
}

// The editor's pick list: no choice first, then the objects by name.
static DataNode NameSortedList(std::vector<Orv::Object *> &found) {
    std::stable_sort(found.begin(), found.end(), ByName);
    DataArray *a = new DataArray((int)found.size() + 1);
    a->Node(0) = DataNode((Orv::Object *)nullptr);
    for (size_t i = 0; i < found.size(); i++) a->Node((int)i + 1) = DataNode(found[i]);
    DataNode r(a, kDataArray);
    // The node keeps its own hold on the array; this drops only the local one.
    a->Release();
    return r;
}

DataNode VenueVerify::OnListClips(DataArray *) {
    std::vector<Orv::Object *> found;
    if (CharClipSet *set = Clips()) {
        std::vector<CharClip *> clips = set->Clips();
        for (CharClip *c : clips) {
            if (ValidClip(c)) found.push_back(c);
        }
    }
    return NameSortedList(found);
}

DataNode VenueVerify::OnListWaypoints(DataArray *) {
    // Gathered before any is judged, since ValidWaypoint runs a handler that could change the
    // directory during the walk.
    std::vector<Waypoint *> all;
    for (ObjDirItr<Waypoint> w(Dir(), true); w; ++w) all.push_back(w);
    std::vector<Orv::Object *> found;
    for (Waypoint *w : all) {
        if (ValidWaypoint(w)) found.push_back(w);
    }
    return NameSortedList(found);
}

DataNode VenueVerify::OnListReport(DataArray *) {
    DataArray *a = new DataArray((int)mReports.size() + 1);
    // The empty first row means no choice; PickReport reads it as 0.
    a->Node(0) = DataNode("");
    for (size_t i = 0; i < mReports.size(); i++) {
        const Report &r = mReports[i];
        Waypoint *w = r.mWaypoint;
        // The number must stay first in the row, because PickReport finds the report by it. A
        // waypoint that is gone leaves its name blank.
        String line = MakeString("%d %s %s %s", (int)i + 1, r.mClipName, w && w->Name() ? w->Name() : "",
                                 r.mCharName);
        a->Node((int)i + 1) = DataNode(line);
    }
    DataNode r(a, kDataArray);
    a->Release();
    return r;
}

// Lists and the venue name return their data, commands return 0. Anything else, including the
// set_mode, valid_waypoint and valid_clip messages sent by SendSelf, goes on to the base class.
DataNode VenueVerify::Handle(DataArray *msg, bool warn) {
    static Symbol list_clips("list_clips"), list_waypoints("list_waypoints"), list_report("list_report"),
        demonstrate("demonstrate"), collide("collide"), test_clips("test_clips"), test_waypoints("test_waypoints"),
        test_chars("test_chars"), clear_report("clear_report"), venue_name("venue_name");
    Symbol m = msg->Sym(1);
    if (m == list_clips) return OnListClips(msg);
    if (m == list_waypoints) return OnListWaypoints(msg);
    if (m == list_report) return OnListReport(msg);
    if (m == venue_name) return OnVenueName(msg);
    struct Command {
        const Symbol &name;
        void (VenueVerify::*run)();
    };
    const Command commands[] = {{demonstrate, &VenueVerify::Demonstrate}, {collide, &VenueVerify::Collide},
                                {test_clips, &VenueVerify::TestClips},    {test_waypoints, &VenueVerify::TestWaypoints},
                                {test_chars, &VenueVerify::TestChars},    {clear_report, &VenueVerify::ClearReport}};
    for (const Command &c : commands) {
        if (m == c.name) {
            (this->*c.run)();
            return DataNode(0);
        }
    }
    return Orv::Object::Handle(msg, warn);
}

bool VenueVerify::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol character("character"), pick_character("pick_character"), waypoint("waypoint"),
        position("position"), mode("mode"), clip("clip"), clips("clips"), pick_report("pick_report"),
        world_lines("world_lines"), move_camera("move_camera");
    if (path->Size() < 1 || path->Type(0) != kDataSymbol) return Orv::Object::SyncProperty(path, val, op);
    Symbol name = path->Sym(0);
    // True for every operation except reading and asking the size. The syncs run only then, so
    // showing a property never moves or reloads the character.
    bool set = !(op & (kPropGet | kPropSize));
    if (name == character) {
        if (!PropSync(mCharacter, val, path, 1, op)) return false;
        if (set) SyncChar();
        return true;
    }
    if (name == pick_character) {
        if (!PropSync(mCharFile, val, path, 1, op)) return false;
        if (set) SyncChar();
        return true;
    }
    if (name == waypoint) {
        if (!PropSync(mWaypoint, val, path, 1, op)) return false;
        if (set) SyncWaypoint();
        return true;
    }
    if (name == position) {
        if (!PropSync(mPosition, val, path, 1, op)) return false;
        if (set) SyncWaypoint();
        return true;
    }
    if (name == mode) {
        if (!PropSync(mMode, val, path, 1, op)) return false;
        if (set) SyncMode();
        return true;
    }
    // Setting a clip has no further effect until it is demonstrated or collided.
    if (name == clip) return PropSync(mClip, val, path, 1, op);
    if (name == clips) {
        // Read only: other operations are accepted and ignored.
        if (op == kPropGet) val = DataNode((Orv::Object *)Clips());
        return true;
    }
    if (name == pick_report) {
        if (op == kPropGet) {
            val = DataNode(mPickedReport);
        } else if (set) {
            String text = val.Type() == kDataString || val.Type() == kDataSymbol ? val.Str() : "";
            PickReport(text.c_str());
        }
        return true;
    }
    for (int *flag : {&mWorldLines, &mMoveCamera}) {
        if (name != (flag == &mWorldLines ? world_lines : move_camera)) continue;
        if (op == kPropGet) {
            val = DataNode(*flag);
        } else if (set) {
            *flag = val.Int() != 0 ? 1 : 0;
        }
        return true;
    }
    return Orv::Object::SyncProperty(path, val, op);
}

// The order must match Load. Clip, mode, reports and the two flags are not written.
void VenueVerify::Save(BinStream &s) {
    s << REV;
    Orv::Object::Save(s);
    s << mCharacter;
    s << mCharFile;
    s << mWaypoint;
    s << mPosition;
}

// Only the base part is copied; the setup and the reports stay the target's own.
void VenueVerify::Copy(const Orv::Object *from, Orv::CopyType type) { Orv::Object::Copy(from, type); }

void VenueVerify::Load(BinStream &s) {
    int rev;
    s >> rev;
    ORV_ASSERT_MSG(rev <= REV, "gRev <= REV");
    Orv::Object::Load(s);
    s >> mCharacter;
    s >> mCharFile;
    s >> mWaypoint;
    s >> mPosition;
    // The clip isn't in the stream, so one left from an earlier setup must not stay with the
    // loaded character.
    mClip = nullptr;
}
#endif
