/*
 * Loads a character, runs it for a number of frames under a simulated clock, draws it and prints
 * what the options ask about it. CharRun chooses the renderer, starts the systems, loads clips,
 * stage and character in that order and hands them to Play, which resolves messages, printed
 * items, moves and property settings before the first frame. A Stage carries the shared state to
 * the frame callbacks. Within a frame the order is clock, messages, moves, idle, poll, draw,
 * print; with a song, CharRunSong calls the same steps and the clock is set outside this code.
 * Errors go to standard error and come back as a nonzero status.
 */
#include "CharRun.h"
#include "OutfitTool.h"
#include "char/CharBonesMeshes.h"
#include "char/CharClipDriver.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharServoBone.h"
#include "char/CharWalk.h"
#include "char/Waypoint.h"
#include "math/Rot.h"
#include "obj/Data.h"
#include "char/CharInit.h"
#include "char/CharUtl.h"
#include "char/Character.h"
#include "char/FaceFxLipSyncServo.h"
#include "common/ToolArgs.h"
#include "common/ToolData.h"
#include "common/ToolMachine.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/DirLoader.h"
#include "obj/DirLoaderPath.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/Frame.h"
#include "platform/gs/GsLib.h"
#include "render/Cam.h"
#include "render/NullRnd.h"
#include "render/Rnd.h"
#include "render_ps2/PsRnd.h"
#include "utl/Rand.h"
#include "utl/TextStream.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// The renderer's log goes to standard output, with the tool's own lines.
class StdoutStream : public TextStream {
public:
    virtual void Print(const char *str) { fputs(str, stdout); }
};

// Takes the renderer's log and the debug output when items are printed, so that they don't mix
// with the item lines on standard output.
class StderrStream : public TextStream {
public:
    virtual void Print(const char *str) { fputs(str, stderr); }
};

// One -print item, found before the first frame.
struct PrintItem {
    std::string text;
    // Decides which of the fields below is read: kWorld and kYDir use trans, kChannel uses channel
    // with type and packed, and kSeconds uses none of them.
    enum Kind { kWorld, kYDir, kChannel, kSeconds } kind;
    RndTransformable *trans;
    // Borrowed from a servo's block and read again each frame, so the block must keep its channels
    // where they are as long as the item is in use.
    const void *channel;
    CharBones::Type type;
    // True when the block holds quaternions and angles as shorts; types up to TYPE_SCALE are read
    // as floats either way.
    bool packed;
};

// A -move, its object found.
struct Mover {
    RndTransformable *trans;
    // Points into the options' own list, which must not change while the movers are in use.
    const CharRunOptions::Move *move;
};

// The text must be longer than the suffix, so ".world" alone doesn't match and the name left after
// cutting the suffix is never empty.
bool EndsWith(const std::string &s, const char *suffix) {
    size_t n = strlen(suffix);
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// The object a tool option names: a bone by its short name too.
RndTransformable *FindTrans(Character *ch, const std::string &name) {
    if (RndTransformable *t = dynamic_cast<RndTransformable *>(ch->FindObject(name.c_str(), false))) return t;
    return CharUtlFindBone(name.c_str(), ch);
}

// Tries the clock, then a suffix on an object's name, then a servo channel. On false, out is only
// partly filled and must not be used.
bool FindPrint(Character *ch, const std::string &item, PrintItem &out) {
    out.text = item;
    out.trans = nullptr;
    out.channel = nullptr;
    out.type = CharBones::TYPE_END;
    out.packed = false;
    // The clock the character moves on: the song's, with a song playing.
    if (item == "seconds") {
        out.kind = PrintItem::kSeconds;
        return true;
    }
    const struct {
        const char *suffix;
        PrintItem::Kind kind;
    } forms[] = {{".world", PrintItem::kWorld}, {".ydir", PrintItem::kYDir}};
    for (const auto &f : forms) {
        if (!EndsWith(item, f.suffix)) continue;
        out.kind = f.kind;
        // "bone_head.world" is cut to "bone_head" before the lookup. If no object has that name
        // the search goes on, and the whole text may still be a channel.
        out.trans = FindTrans(ch, item.substr(0, item.size() - strlen(f.suffix)));
        if (out.trans) return true;
    }
    CharBones::Type type = CharBones::FindType(item.c_str());
    if (type == CharBones::TYPE_END) return false;
    out.kind = PrintItem::kChannel;
    out.type = type;
    // The bone servo's channel, else another servo's (a mirror's source), else a lip-sync
    // servo's (the face's bones are theirs).
    std::vector<CharBones *> blocks;
    CharServoBone *boneServo = ch->BoneServo();
    if (boneServo) blocks.push_back(boneServo);
    for (ObjDirItr<CharServoBone> it(ch, true); it; ++it) {
        CharServoBone *other = it;
        if (other != boneServo) blocks.push_back(other);
    }
    for (ObjDirItr<FaceFxLipSyncServo> it(ch, true); it; ++it) blocks.push_back(static_cast<CharBonesMeshes *>(it));
    for (CharBones *b : blocks) {
        // Taken from the same block as the pointer on the next line; a flag left from another
        // block would make PrintItems read floats as shorts or the reverse.
        out.packed = b->Compression() != 0;
        out.channel = b->FindPtr(Symbol(item.c_str()));
        if (out.channel) return true;
    }
    return false;
}

// Prints one line an item: the frame, the item as it was asked for, then one, three or four
// numbers according to its kind and type.
void PrintItems(const std::vector<PrintItem> &items, int frame) {
    for (const PrintItem &p : items) {
        float v[4];
        int n = 3;
        if (p.kind == PrintItem::kSeconds) {
            n = 1;
            v[0] = TheTaskMgr.Seconds();
        } else if (p.kind == PrintItem::kWorld) {
            const Vector3 &w = p.trans->WorldXfm().v;
            v[0] = w.x, v[1] = w.y, v[2] = w.z;
        } else if (p.kind == PrintItem::kYDir) {
            const Vector3 &y = p.trans->WorldXfm().m.y;
            v[0] = y.x, v[1] = y.y, v[2] = y.z;
        } else if (p.type <= CharBones::TYPE_SCALE) {
            memcpy(v, p.channel, 3 * sizeof(float));
        } else if (p.type == CharBones::TYPE_QUAT) {
            n = 4;
            // Packed components are shorts that kQuatUnit scales back to floats; reading them as
            // floats would also run past the four shorts.
            if (p.packed) {
                const short *q = (const short *)p.channel;
                for (int i = 0; i < 4; i++) v[i] = q[i] * CharBones::kQuatUnit;
            } else {
                memcpy(v, p.channel, 4 * sizeof(float));
            }
        } else {
            n = 1;
            v[0] = p.packed ? *(const short *)p.channel * CharBones::kAngleUnit : *(const float *)p.channel;
        }
        printf("%d %s", frame, p.text.c_str());
        for (int i = 0; i < n; i++) printf(" %.4f", v[i]);
        printf("\n");
    }
}

// Moves in a straight line and then stays at the end: from 0 to 10 over 2 seconds gives 2.5 at
// half a second and 10 from 2 seconds on. A duration of zero or less puts the object at its end at
// once.
void MoveObjects(const std::vector<Mover> &movers, float seconds) {
    for (const Mover &m : movers) {
        const CharRunOptions::Move &mv = *m.move;
        float t = mv.seconds > 0 ? std::min(1.0f, seconds / mv.seconds) : 1;
        // Starts from the object's present local transform so that its rotation is kept; only the
        // position, relative to its parent, is replaced.
        Transform x = m.trans->LocalXfm();
        x.v.Set(mv.from[0] + (mv.to[0] - mv.from[0]) * t, mv.from[1] + (mv.to[1] - mv.from[1]) * t,
                mv.from[2] + (mv.to[2] - mv.from[2]) * t);
        m.trans->SetLocalXfm(x);
    }
}

// Frames between drawing a picture and the display showing it.
const int kDisplayLatency = 2;

// Reaches the frame callbacks as a void pointer. It owns nothing it points at, and must live as
// long as the callbacks can run.
struct Stage {
    CharRunOptions *options;
    Character *character;
    RndCam *cam;
    CharClip *clip;
    // Null when no single clip is played, which is what PollStage tests. When it is set, clip must
    // be set too.
    CharBonesMeshes *pose;
    // Makes IdleAfterWalk, which runs every frame, ask for the idle only once.
    bool idled;
};

// Stands in for the game's walk task: the idle once the stop is under way and nothing follows.
void IdleAfterWalk(Stage &s) {
    CharRunOptions &o = *s.options;
    CharWalk *walk = s.character->Walker();
    CharDriver *drv = s.character->Driver();
    if (o.idle.empty() || s.idled || !walk || !drv || walk->State() != CharWalk::kStopping || !drv->Starved()) return;
    drv->Play(DataNode(Symbol(o.idle.c_str())), 4, 1e30f, 0);
    s.idled = true;
}

// Where the clock puts the clip: its frames are beats, or seconds times its rate when it plays
// in seconds, wrapped into its range.
float ClipFrame(CharClip *clip, float beat, float seconds) {
    // A clip in beats with frames 10 to 40 shows frame 10 + fmod(35, 30) = 15 at beat 35. One in
    // seconds at 30 frames a second has at = 60 after 2 seconds, which wraps to frame 10.
    float at = clip->PlayFlags() & CharClip::kPlaySeconds ? seconds * clip->FramesPerSec() : beat;
    float length = clip->EndFrame() - clip->StartFrame();
    // With a length of zero fmod would give NaN, so a clip of a single frame holds its start.
    if (!(length > 0)) return clip->StartFrame();
    return clip->StartFrame() + std::fmod(at, length);
}

// A light straight above: its y axis points down onto the floor z = 0.
Transform LightAbove() {
    Transform l;
    // The third axis is the cross product of the first two, so this is a plain rotation with no
    // mirroring.
    l.m.x.Set(1, 0, 0);
    l.m.y.Set(0, 0, -1);
    l.m.z.Set(0, 1, 0);
    l.v.Set(0, 0, 1000);
    return l;
}

// The clip is posed before the character's own poll, so that the poll finds the bones already in
// this frame's pose.
void PollStage(void *arg) {
    Stage *s = (Stage *)arg;
    if (s->pose) {
        CharClip *clip = s->clip;
        bool seconds = clip->PlayFlags() & CharClip::kPlaySeconds;
        // The step is in the clip's own frames, like the value from ClipFrame: a sixtieth of a
        // second at 30 frames a second is 0.5, while a step in beats needs no conversion.
        float delta = seconds ? TheTaskMgr.DeltaSeconds() * clip->FramesPerSec() : TheTaskMgr.DeltaBeat();
        // Scaling by 0 and then adding with a weight of 1 replaces last frame's pose; without the
        // first call the samples would pile up.
        clip->ScaleDown(*s->pose, 0);
        clip->ScaleAdd(*s->pose, 1, ClipFrame(clip, TheTaskMgr.Beat(), TheTaskMgr.Seconds()), delta);
        s->pose->PoseMeshes();
    }
    s->character->Poll();
}

void DrawStage(void *arg) {
    Stage *s = (Stage *)arg;
    s->cam->Select();
    s->character->Draw(RndDrawable::kDrawNormal);
    // The plane is the floor z = 0, the same one PrintFrame drops the bones onto.
    if (s->options->shadow) s->character->DrawShadow(LightAbove(), Plane(0, 0, 1, 0));
}

// The pixel of a world point through the camera; -1 -1 behind it.
void Pixel(RndCam *cam, const Vector3 &p, int &x, int &y) {
    Vector2 screen;
    if (cam->WorldToScreen(p, screen) <= 0) {
        x = y = -1;
        return;
    }
    // The screen position is a fraction of the picture, so 0.5 on a width of 640 is pixel 320. The
    // floor matters just left of the edge: -0.001 gives -0.64 and then pixel -1, where a bare cast
    // would give 0.
    x = (int)std::floor(screen.x * TheRnd->ScreenWidth());
    y = (int)std::floor(screen.y * TheRnd->ScreenHeight());
}

// Reads what the poll and the draw left behind, so it has to run after both to describe the frame
// it names.
void PrintFrame(Stage &s, int frame) {
    float beat = s.character->Beat();
    CharRunOptions &o = *s.options;
    if (o.logDrv) {
        for (ObjDirItr<CharDriver> d(s.character, true); d; ++d) {
            // Follows the older links from the driver's first entry, with a line for each clip
            // still in the chain.
            for (CharClipDriver *e = d->First(); e; e = e->mOlder) {
                printf("%d %.3f drv %s %s %.3f %.3f %.3f\n", frame, beat, d->Name(), e->mClip->Name(), e->mFrame,
                       e->mBlendFrac, e->mLastWeight);
            }
        }
    }
    if (o.logWalk) {
        if (CharWalk *w = s.character->Walker()) {
            const Transform &t = s.character->WorldXfm();
            // The last number is the character's heading, turned from radians to degrees.
            printf("%d %.3f walk %d %d %.3f %.3f %.3f\n", frame, beat, (int)w->State(), w->CurrentSegment(), t.v.x, t.v.y,
                   GetZAngle(t.m) * 57.29578f);
        }
    }
    for (const std::string &name : o.bones) {
        RndTransformable *bone = CharUtlFindBone(name.c_str(), s.character);
        // Play has already warned about this name once; a message here would be repeated every
        // frame.
        if (!bone) continue;
        const Vector3 &p = bone->WorldXfm().v;
        int x, y;
        Pixel(s.cam, p, x, y);
        printf("%d %.3f bone %s %.3f %.3f %.3f %d %d\n", frame, beat, name.c_str(), p.x, p.y, p.z, x, y);
    }
    if (o.printPoses) {
        float now = TheTaskMgr.Seconds();
        for (ObjDirItr<FaceFxLipSyncServo> it(s.character, true); it; ++it) {
            OC3Ent::Face::FxActorInstance *inst = it->ActorInst();
            if (inst && it->Actor()->GetMasterBoneList().IsLinked()) {
                // What the kit made of this frame: its active poses, read inside a frame.
                OC3Ent::Face::FxArray<OC3Ent::Face::FxMasterBoneList::ActivePose> poses;
                inst->BeginFrame();
                it->Actor()->GetMasterBoneList().GetActivePoses(poses);
                inst->EndFrame();
                for (const auto &p : poses)
                    printf("%d pose %s %s %.3f\n", frame, it->Name(), p.node->GetName().GetAsCstr(), p.weight);
                // A linked face is fully described by its active poses, so its expression fades
                // aren't printed as well.
                continue;
            }
            // No song plays on a face: the expressions' fades alone.
            const FaceFxExpressionFade &e = it->Expression();
            // A null expression counts as weight 0, which also keeps its name out of the printf
            // below.
            float weights[2] = {e.Expression().IsNull() ? 0 : e.Weight(now),
                                e.LastExpression().IsNull() ? 0 : e.LastWeight(now)};
            const OC3Ent::Face::FxName *names[2] = {&e.Expression(), &e.LastExpression()};
            for (int i = 0; i < 2; i++)
                if (weights[i] > 0) printf("%d pose %s %s %.3f\n", frame, it->Name(), names[i]->GetAsCstr(), weights[i]);
        }
    }
    if (o.logLod) printf("%d %.3f lod %d %.3f\n", frame, beat, s.character->CurLod(), s.character->ComputeScreenSize(s.cam));
    if (o.shadow) {
        for (const std::string &name : o.bones) {
            RndTransformable *bone = CharUtlFindBone(name.c_str(), s.character);
            if (!bone) continue;
            Vector3 floor = bone->WorldXfm().v;
            // The light stands straight above, so a shadow falls at the bone's own x and y, and
            // setting z to 0 is all the projection needed.
            floor.z = 0;
            int x, y;
            Pixel(s.cam, floor, x, y);
            printf("%d %.3f shadow %s %d %d\n", frame, beat, name.c_str(), x, y);
        }
    }
    // Flushed each frame so that the lines of finished frames are not lost if a later one stops
    // the run.
    fflush(stdout);
}

// The character of the file: the file's directory itself, else the first one in it.
Character *FindCharacter(ObjectDir *dir) {
    // Gives null when the directory has no character, which CharRun reports as an error.
    if (Character *c = dynamic_cast<Character *>(dir)) return c;
    ObjDirItr<Character> first(dir, true);
    return first;
}

// A pose of the clip's channels bound to the character's bones; the root's facing channels are
// the servo's, so the character stays in place.
CharBonesMeshes *BindClip(CharClip *clip, Character *ch) {
    std::list<Symbol> names, bound;
    clip->StuffBones(names);
    for (Symbol s : names) {
        // The 11 letters match a prefix, so "bone_facing.pos" and "bone_facing.rotz" are both left
        // out.
        if (strncmp(s.Str(), "bone_facing", 11) != 0) bound.push_back(s);
    }
    CharBonesMeshes *pose = new CharBonesMeshes;
    pose->SetName("clip.pose", ch);
    pose->AddBones(bound);
    // The caller owns the pose. Play drops it on return, before CharRun deletes the directory the
    // pose is named in.
    return pose;
}

// What --play and --walk ask of the character once it has entered; false after a message.
bool StartMoving(CharRunOptions &o, Character *ch, ObjectDir *stage) {
    // A missing driver is an error only if a play or a walk was asked for; a character that is
    // merely drawn needs none.
    CharDriver *drv = ch->Driver();
    if ((!o.play.empty() || !o.walk.empty()) && (!drv || !drv->Clips())) {
        fprintf(stderr, "chartool: %s has no main.drv with clips\n", o.file);
        return false;
    }
    if (!o.play.empty()) drv->Play(DataNode(Symbol(o.play.c_str())), o.playFlags, 1e30f, 0);
    if (o.walk.empty()) return true;
    std::vector<Waypoint *> path;
    for (const std::string &name : o.walk) {
        Waypoint *w = stage ? stage->Find<Waypoint>(name.c_str(), false) : nullptr;
        if (!w) {
            fprintf(stderr, "chartool: no waypoint %s in %s\n", name.c_str(), o.stage);
            return false;
        }
        path.push_back(w);
    }
    // The first waypoint is where the character starts and the others are its route. A walk of a,
    // b, c places it at a and goes on to b and c; a alone just places it.
    ch->Teleport(path[0]);
    path.erase(path.begin());
    CharWalk *walk = ch->Walker();
    if (!walk) {
        fprintf(stderr, "chartool: %s has no walker\n", o.file);
        return false;
    }
    if (!path.empty()) walk->Start(path, 3, 0, 0, 0);
    return true;
}

// Bad messages, items, moves and settings are noted in status instead of ending the run at once,
// so one run reports problems from all four lists. A missing camera ends it at once, before any
// message is held.
int Play(CharRunOptions &o, Character *ch, CharClip *clip, ObjectDir *stageDir) {
    Stage stage{&o, ch, nullptr, clip, nullptr, false};
    if (o.cam) {
        stage.cam = dynamic_cast<RndCam *>(ch->FindObject(o.cam, false));
        if (!stage.cam) {
            fprintf(stderr, "chartool: no camera %s in %s\n", o.cam, o.file);
            return 1;
        }
    } else {
        ObjDirItr<RndCam> first(ch, true);
        stage.cam = first ? (RndCam *)first : TheRnd->DefaultCam();
    }
    for (const std::string &name : o.bones) {
        // Only a warning: status stays 0 and the run goes on without that bone.
        if (!CharUtlFindBone(name.c_str(), ch)) fprintf(stderr, "chartool: no bone %s in %s\n", name.c_str(), o.file);
    }
    // The messages, read and their objects found before the first frame.
    struct Send {
        // Compared for equality with a frame count that starts at 0, so a message for a frame past
        // the last one isn't sent.
        int frame;
        Orv::Object *obj;
        // Holds a reference of its own, which each return below has to release.
        DataArray *msg;
    };
    std::vector<Send> sends;
    int status = 0;
    for (const CharRunOptions::Msg &m : o.msgs) {
        Orv::Object *obj = ch->FindObject(m.obj.c_str(), false);
        DataArray *read = nullptr;
        std::string err;
        if (!obj) {
            fprintf(stderr, "chartool: no object %s in %s\n", m.obj.c_str(), o.file);
        } else if (!DebugTry([&] { read = DataReadString(m.text.c_str()); }, &err) || !read || read->Size() != 1 ||
                   read->Node(0).Type() != kDataArray || read->Array(0)->Size() < 1) {
            fprintf(stderr, "chartool: -msg: not one message: %s%s%s\n", m.text.c_str(), err.empty() ? "" : ": ", err.c_str());
        } else {
            DataArray *msg = read->Array(0);
            // The message is a part of read, which is released a few lines down; this reference
            // keeps it alive until its frame comes.
            msg->AddRef();
            // The object goes in front, giving the message the form of a script call: object,
            // message name, arguments.
            msg->Insert(0, DataNode(obj));
            sends.push_back({m.frame, obj, msg});
        }
        if (read) read->Release();
        if (sends.empty() || sends.back().obj != obj) status = 1;
    }
    std::vector<PrintItem> items;
    for (const std::string &item : o.prints) {
        PrintItem p;
        if (FindPrint(ch, item, p)) {
            items.push_back(p);
        } else {
            fprintf(stderr, "chartool: -print: no object or servo channel %s in %s\n", item.c_str(), o.file);
            status = 1;
        }
    }
    std::vector<Mover> movers;
    for (const CharRunOptions::Move &m : o.moves) {
        RndTransformable *t = dynamic_cast<RndTransformable *>(ch->FindObject(m.obj.c_str(), false));
        if (!t) t = CharUtlFindBone(m.obj.c_str(), ch);
        if (t) {
            // The loop variable is a reference, so the address kept here is that of the option
            // itself and outlives the loop.
            movers.push_back({t, &m});
        } else {
            fprintf(stderr, "chartool: -move: no transformable %s in %s\n", m.obj.c_str(), o.file);
            status = 1;
        }
    }
    for (const CharRunOptions::Set &set : o.sets) {
        Orv::Object *obj = ch->FindObject(set.obj.c_str(), false);
        std::string err;
        DataArray *read = nullptr;
        // Becomes true only after the handler has returned, so an early return from the lambda and
        // a failure inside it both count as not sent.
        bool sent = false;
        if (!obj) {
            fprintf(stderr, "chartool: -set: no object %s in %s\n", set.obj.c_str(), o.file);
        } else {
            // Property and value are parsed together as script text: x and 3 become "(set x 3)",
            // and a property in parentheses is read as a path.
            std::string text = "(set " + set.prop + " " + set.value + ")";
            sent = DebugTry(
                [&] {
                    read = DataReadString(text.c_str());
                    if (!read || read->Size() != 1 || read->Node(0).Type() != kDataArray) return;
                    DataArray *msg = read->Array(0);
                    // The property must be the object's: a set of any other would pass unseen.
                    DataNode prop = msg->Node(1), value;
                    DataArray *path = prop.Type() == kDataArray ? prop.Array() : nullptr;
                    DataArray *one = nullptr;
                    // SyncProperty takes a path, so a single name is wrapped in an array of one
                    // node, which is released straight after the query.
                    if (!path) {
                        one = new DataArray(1);
                        one->Node(0) = prop;
                        path = one;
                    }
                    bool known = obj->SyncProperty(path, value, kPropGet);
                    if (one) one->Release();
                    if (!known) {
                        err = "no such property";
                        return;
                    }
                    msg->Insert(0, DataNode(obj));
                    DataSetThis(ch);
                    obj->Handle(msg, true);
                    sent = true;
                },
                &err) && sent;
            if (!sent) fprintf(stderr, "chartool: -set %s %s %s: %s\n", set.obj.c_str(), set.prop.c_str(), set.value.c_str(), err.c_str());
        }
        if (read) read->Release();
        if (!sent) status = 1;
    }
    // Checked once all the lists have been read and before Enter, so a run with a bad option
    // prints no frames.
    if (status) {
        for (Send &s : sends) s.msg->Release();
        return status;
    }
    // The settings above are already made, so the character enters with them; play and walk are
    // started only afterwards.
    ch->Enter();
    if (!StartMoving(o, ch, stageDir)) {
        for (Send &s : sends) s.msg->Release();
        return 1;
    }
    // Stays null without a clip, and then PollStage leaves the bones to the character's own poll.
    std::unique_ptr<CharBonesMeshes> pose(clip ? BindClip(clip, ch) : nullptr);
    stage.pose = pose.get();
    if (!o.song.empty()) {
        // The hub is the frame's game and sets its clocks: the character moves in the drawing
        // step, just before it is drawn.
        status = CharRunSong(
            o, ch,
            [&](int f) {
                // The same order as the loop below, but the poll and the draw are called directly
                // here and not registered as frame steps. The moves read the time from the task
                // manager because the song sets it.
                for (Send &s : sends) {
                    if (s.frame == f) s.obj->Handle(s.msg, true);
                }
                MoveObjects(movers, TheTaskMgr.Seconds());
                IdleAfterWalk(stage);
                PollStage(&stage);
                DrawStage(&stage);
            },
            [&](int f) {
                PrintFrame(stage, f);
                PrintItems(items, f);
                fflush(stdout);
            });
        for (Send &s : sends) s.msg->Release();
        return status;
    }
    // Declared after stage and pose, so on return both step objects are destroyed before the data
    // their callbacks use.
    FrameStepScope poll(kFrameGame, PollStage, &stage);
    FrameStepScope draw(kFrameDraw, DrawStage, &stage);
    for (int f = 0; f < o.frames; f++) {
        // Worked out from the frame number, not added up, so rounding errors don't gather. Frame
        // 90 at 60 frames a second is 1.5 seconds, or beat 3 at 120 beats a minute.
        float seconds = (float)f / o.fps;
        // Set before the messages and moves so that whatever they start sees this frame's time.
        TheTaskMgr.SetSecondsBeat(seconds, seconds * o.bpm / 60);
        for (Send &s : sends) {
            if (s.frame == f) s.obj->Handle(s.msg, true);
        }
        MoveObjects(movers, seconds);
        IdleAfterWalk(stage);
        // Runs the poll and draw steps registered above, which is why the printing waits until
        // after it.
        RunFrame();
        PrintFrame(stage, f);
        PrintItems(items, f);
        fflush(stdout);
    }
    if (o.ps2 && o.frames > 0) {
        // The console shows a frame two swaps after drawing it: the last one is drawn again,
        // at the same time, until the display shows it.
        FrameClearStep(kFrameGame, PollStage, &stage);
        // With the poll step cleared these frames only draw: nothing moves and nothing is printed
        // for them.
        for (int i = 0; i < kDisplayLatency; i++) RunFrame();
    }
    for (Send &s : sends) s.msg->Release();
    return 0;
}

} // namespace

// Failures after the start set status and fall through, so that the cleanup at the end is still
// reached. The one early return is for a machine that didn't start, before anything else was set
// up.
int CharRun(CharRunOptions &o) {
    StdoutStream log;
    // With a song the machine and the system were started headless, as songtool starts them.
    bool song = !o.song.empty();
    if (o.ps2 && !song) {
        int n = (int)o.machineArgs.size();
        std::string error;
        if (!ToolMachineStart(n, o.machineArgs.data(), error)) {
            fprintf(stderr, "chartool: %s\n", error.c_str());
            return ToolMachineFinish("chartool", 1);
        }
        TheRnd = &ThePsRnd;
    } else if (o.ps2) {
        TheRnd = &ThePsRnd;
    } else {
        TheRnd = &TheNullRnd;
        TheNullRnd.SetLog(&log);
    }
    // Asked for items, the output is their lines alone.
    StderrStream aside;
    // Saved whether or not it is replaced, so the restoring at the end needs no condition.
    TextStream *oldReflect = TheDebug.Reflect();
    if (!o.prints.empty()) {
        if (!o.ps2) TheNullRnd.SetLog(&aside);
        TheDebug.SetReflect(&aside);
    }
    TheRnd->Init();
    // These two are started only without a song, and the task manager's Terminate at the end
    // follows the same condition.
    if (!song) {
        TheLoadMgr.Init();
        TheTaskMgr.Init();
    }
    CharInit();
    // Seeded before anything is loaded, so random choices made during loading follow the seed as
    // well.
    SeedRand(o.seed);
    int status = 0;
    ObjectDir *loaded = nullptr, *clips = nullptr, *stageDir = nullptr;
    CharClip *clip = nullptr;
    // Made absolute early because the working folder may change before the load; a relative path
    // would then be looked up in the song's folder.
    std::string file = ToolAbsolute(o.file), err;
    // The data folder a scene is named from: what it names by path there is data too.
    std::string dataRoot;
    if (o.file[0] != '/' && access(file.c_str(), R_OK) == 0) {
        char here[4096];
        // If getcwd fails the root stays empty, and no SceneRootScope is made below.
        if (getcwd(here, sizeof(here))) dataRoot = here;
    }
    // A scene named from the data folder: the one asked for, else the built one.
    if (access(file.c_str(), R_OK) != 0) {
        const std::string roots[] = {o.dataDir, ToolBuiltDataDir()};
        for (const std::string &root : roots) {
            std::string there = root + "/" + o.file;
            // An empty root must be skipped: joined with the slash it would look for the file from
            // the top of the file system.
            if (root.empty() || access(there.c_str(), R_OK) != 0) continue;
            file = there;
            // What the scene names by path is named from that folder too.
            FilePath::sRoot = FilePath(root.c_str());
            dataRoot = root;
            break;
        }
    }
    if (o.clips) {
        std::string clipFile = ToolAbsolute(o.clips);
        if (!DebugTry([&] { clips = DirLoader::LoadObjects(FilePath(clipFile.c_str()), nullptr, nullptr); }, &err) ||
            !clips) {
            if (!err.empty()) fprintf(stderr, "%s\n", err.c_str());
            status = 1;
        } else if (o.clip && !(clip = clips->Find<CharClip>(o.clip, false))) {
            fprintf(stderr, "chartool: no clip %s in %s\n", o.clip, o.clips);
            status = 1;
        }
    }
    // Skipped when the clips have already failed, so the first error isn't followed by others.
    if (o.stage && !status) {
        std::string stageFile = ToolAbsolute(o.stage);
        if (!DebugTry([&] { stageDir = DirLoader::LoadObjects(FilePath(stageFile.c_str()), nullptr, nullptr); }, &err) ||
            !stageDir) {
            if (!err.empty()) fprintf(stderr, "%s\n", err.c_str());
            status = 1;
        }
    }
    // The servos look for a song's lip sync under the working folder: the load runs in the
    // first folder that has it.
    std::string songDir;
    if (!o.song.empty() && !status) {
        *DataVariable(Symbol("lipsync_song")) = DataNode(o.song.c_str());
        std::string voc = "songs/" + o.song + "/" + o.song + ".voc";
        for (const std::string &root : {std::string("."), o.dataDir, std::string(ToolBuiltDataDir())}) {
            if (root.empty() || access((root + "/" + voc).c_str(), R_OK) != 0) continue;
            songDir = root;
            break;
        }
        // Only a warning: the character is still loaded and played, from the present working
        // folder.
        if (songDir.empty()) fprintf(stderr, "chartool: no lip sync %s for the song %s\n", voc.c_str(), o.song.c_str());
    }
    // Lives to the end of the function, so it covers the outfits and the run as well as the load.
    std::unique_ptr<SceneRootScope> trusted(dataRoot.empty() ? nullptr : new SceneRootScope((dataRoot + "/").c_str()));
    char cwd[4096];
    // The order of the tests matters: the folder is changed only once the way back is in cwd, so
    // moved being true means that a return is both needed and possible.
    bool moved = !songDir.empty() && songDir != "." && getcwd(cwd, sizeof(cwd)) && chdir(songDir.c_str()) == 0;
    // Nothing to do after an earlier failure: the empty branch passes over the load and goes
    // straight to the cleanup.
    if (status) {
    } else if (!DebugTry([&] { loaded = DirLoader::LoadObjects(FilePath(file.c_str()), nullptr, nullptr); }, &err) || !loaded) {
        if (!err.empty()) fprintf(stderr, "%s\n", err.c_str());
        status = 1;
    } else if (Character *ch = FindCharacter(loaded)) {
        // Drivers the file left without clips play the set of --clips, which is theirs now.
        CharClipSet *set = dynamic_cast<CharClipSet *>(clips);
        bool given = false;
        for (ObjDirItr<CharDriver> d(ch, true); set && !o.clip && d; ++d) {
            // Drivers that came with clips of their own keep them.
            if (d->Clips()) continue;
            d->SetClips(set);
            given = true;
        }
        // The set belongs to the character now, and clearing the pointer keeps the delete at the
        // end from freeing it a second time. If no driver took it, it is still deleted there.
        if (given) clips = nullptr;
        if (moved && chdir(cwd) != 0) {
            fprintf(stderr, "chartool: can't go back to %s\n", cwd);
            status = 1;
        }
        // The return has been tried, so the one after this chain is left for the paths where the
        // load failed or no character was found.
        moved = false;
        OutfitLoader *dresser = o.outfits.empty() ? nullptr : SelectOutfits(ch, o.file, o.outfits);
        // The outfits are loaded before Play looks up the objects and bones that the options name.
        if (dresser) LoadOutfits(dresser);
        if (!o.outfits.empty() && !dresser) {
            status = 1;
        } else if (!status && !DebugTry([&] { status = Play(o, ch, clip, stageDir); }, &err)) {
            fprintf(stderr, "chartool: %s\n", err.c_str());
            status = 1;
        }
    } else {
        fprintf(stderr, "chartool: %s holds no character\n", o.file);
        status = 1;
    }
    if (moved && chdir(cwd) != 0) status = 1;
    // Waits for the drawing still under way before the machine is shut down.
    if (o.ps2) sceGsSyncPath(0, 0);
    // With a song the machine was started by the caller, so finishing it is left to the caller
    // too.
    if (o.ps2 && !song) status = ToolMachineFinish("chartool", status);
    fflush(stdout);
    // The character goes first, since its drivers and walker may still point at the clips and the
    // stage's waypoints.
    delete loaded;
    delete clips;
    delete stageDir;
    // Both streams are locals of this function, so the renderer and the debug output must let go
    // of them before it returns.
    TheNullRnd.SetLog(nullptr);
    TheDebug.SetReflect(oldReflect);
    if (!song) TheTaskMgr.Terminate();
    // Comes after the deletes, so the renderer is still there while the loaded objects are torn
    // down.
    TheRnd->Terminate();
    return status;
}
