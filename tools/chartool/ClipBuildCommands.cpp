#include "CharBuildCommands.h"
#include "char/CharClipSamples.h"
#include "math/Quat.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "utl/MakeString.h"
#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

// The clips are made for the demo character's skeleton: its bind pose at this height, unless
// a clip asks for another (its offsets scaled with it).
const float kDemoHeight = 72;
const float kPi = 3.14159265f;
const int kMaxSamples = 100000;

enum Kind { kIdle, kPlay, kWalk, kTurnL, kTurnR, kTurn0, kStopLF, kStopRF, kCheer, kStand, kSway, kSwing, kNumKinds };
const char *const kKinds[kNumKinds] = {"idle",    "play",    "walk",  "turn_l", "turn_r", "turn_0",
                                       "stop_lf", "stop_rf", "cheer", "stand",  "sway",   "swing"};

// One pose of the biped: the bones turned from bind pose about one axis each, the pelvis
// offset from its bind position, and the root's place and heading.
struct Pose {
    std::map<std::string, std::pair<int, float>> turns;
    Vector3 pelvis;
    Vector3 facing;
    float heading = 0;
    void Turn(const char *bone, int axis, float angle) { turns[bone] = {axis, angle}; }
};

float Smooth(float t) { return t * t * (3 - 2 * t); }

// The formulas: `beats` counts frames from the clip's start (a frame a beat), t runs from 0
// to 1 over the clip.
void MakePose(Kind kind, float beats, float t, Pose &p, float turn = kPi / 2) {
    switch (kind) {
    case kIdle: {
        // A cycle every four beats.
        float phase = 2 * kPi * beats / 4;
        p.pelvis.z = -0.6f * (1 - std::cos(phase)) / 2;
        p.Turn("bone_spine", 1, 0.06f * std::sin(phase));
        p.Turn("bone_spine2", 1, 0.04f * std::sin(phase));
        break;
    }
    case kPlay:
        // Down and up across the strings each beat.
        p.Turn("bone_R-forearm", 1, 0.35f * std::sin(2 * kPi * beats));
        break;
    case kWalk: {
        // Two strides: each leg swings forward and back twice, the arms against the legs.
        float s = std::sin(4 * kPi * t);
        p.Turn("bone_L-thigh", 0, 0.45f * s);
        p.Turn("bone_R-thigh", 0, -0.45f * s);
        p.Turn("bone_L-upperArm", 2, 0.3f * s);
        p.Turn("bone_R-upperArm", 2, 0.3f * s);
        p.pelvis.z = -0.8f * (1 - std::cos(8 * kPi * t)) / 2;
        p.facing.y = 50 * t;
        break;
    }
    case kTurnL:
    case kTurnR:
    case kTurn0: {
        float side = kind == kTurnL ? 1.0f : kind == kTurnR ? -1.0f : 0.0f;
        p.heading = side * turn * Smooth(t);
        float step = 0.2f * std::sin(2 * kPi * t);
        p.Turn("bone_L-thigh", 0, step);
        p.Turn("bone_R-thigh", 0, -step);
        break;
    }
    case kStopLF:
    case kStopRF: {
        // Slowing to a halt, 8 units on; the named foot ends ahead, the legs closing. A stop
        // may also turn on its way (its angle, left positive), so a spot can be reached from
        // any side and still be faced as it asks.
        float u = 1 - t;
        p.facing.y = 8 * (1 - u * u);
        p.heading = turn * Smooth(t);
        float ahead = kind == kStopLF ? 1.0f : -1.0f;
        p.Turn("bone_L-thigh", 0, ahead * 0.35f * u);
        p.Turn("bone_R-thigh", 0, -ahead * 0.35f * u);
        break;
    }
    case kCheer: {
        // Both arms up over the head, punching higher on each beat, with a hop.
        float punch = 0.25f * std::sin(2 * kPi * beats);
        p.Turn("bone_L-upperArm", 1, 1.35f + punch);
        p.Turn("bone_R-upperArm", 1, -1.35f - punch);
        p.pelvis.z = 1.2f * std::fabs(std::sin(kPi * beats));
        break;
    }
    case kStand:
    case kSway:
        // Crouched a little, so the ankles come near enough the floor to plant; the sway takes
        // the hips 4 units to each side and back every four beats.
        p.pelvis.z = -1.5f;
        if (kind == kSway) p.pelvis.x = 4 * std::sin(2 * kPi * beats / 4);
        break;
    case kSwing:
        // The whole figure, guitar and all, carried 40 units to its left over the clip.
        p.pelvis.z = -1.5f;
        p.pelvis.x = -40 * Smooth(t);
        break;
    default:
        break;
    }
}

Orv::Quat AxisQuat(int axis, float angle) {
    float s = std::sin(angle / 2), c = std::cos(angle / 2);
    return Orv::Quat(axis == 0 ? s : 0, axis == 1 ? s : 0, axis == 2 ? s : 0, c);
}

void PutQuat(char *p, const Orv::Quat &q, bool packed) {
    if (!packed) {
        memcpy(p, &q, sizeof(q));
        return;
    }
    short s[4] = {CharBones::EncodeQuat(q.x), CharBones::EncodeQuat(q.y), CharBones::EncodeQuat(q.z),
                  CharBones::EncodeQuat(q.w)};
    memcpy(p, s, sizeof(s));
}

CharClipSamples *ClipArg(DataArray *a, int i, const char *cmd) {
    CharClipSamples *c = dynamic_cast<CharClipSamples *>(a->GetObj(i));
    if (!c) TheDebug.Notify(MakeString("%s: no clip", cmd));
    return c;
}

DataNode OnClipMake(DataArray *a) {
    ObjectDir *dir = dynamic_cast<ObjectDir *>(a->GetObj(1));
    const char *name = a->Str(2);
    const char *kindName = a->Str(3);
    float start = a->Float(4), end = a->Float(5);
    int samples = a->Int(6);
    if (!dir) {
        TheDebug.Notify("clip_make: no directory");
        return DataNode(0);
    }
    Kind kind = kNumKinds;
    for (int k = 0; k < kNumKinds; k++) {
        if (!strcmp(kindName, kKinds[k])) kind = (Kind)k;
    }
    if (kind == kNumKinds) {
        TheDebug.Notify(MakeString("clip_make %s: no kind \"%s\" (idle play walk turn_l turn_r turn_0 stop_lf stop_rf cheer stand sway swing)",
                                   name, kindName));
        return DataNode(0);
    }
    if (!std::isfinite(start) || !std::isfinite(end) || end < start || samples < 1 || samples > kMaxSamples) {
        TheDebug.Notify(MakeString("clip_make %s: frames %g to %g in %d samples (1 to %d)", name, start, end, samples,
                                   kMaxSamples));
        return DataNode(0);
    }
    bool compressed = false, seconds = false;
    float fps = 30, height = kDemoHeight, delay = 0, travel = 0;
    bool stop = kind == kStopLF || kind == kStopRF;
    float angle = stop ? 0 : 90;
    for (int i = 7; i < a->Size(); i++) {
        const char *opt = a->Str(i);
        if (!strcmp(opt, "compressed")) {
            compressed = true;
        } else if (!strcmp(opt, "seconds") && i + 1 < a->Size()) {
            seconds = true;
            fps = a->Float(++i);
            if (!(fps > 0) || !std::isfinite(fps)) {
                TheDebug.Notify(MakeString("clip_make %s: %g frames a second", name, fps));
                return DataNode(0);
            }
        } else if (!strcmp(opt, "height") && i + 1 < a->Size()) {
            height = a->Float(++i);
            if (!(height > 0) || !std::isfinite(height)) {
                TheDebug.Notify(MakeString("clip_make %s: height %g", name, height));
                return DataNode(0);
            }
        } else if (!strcmp(opt, "delay") && i + 1 < a->Size()) {
            // The same motion, begun that many frames later.
            delay = a->Float(++i);
            if (!std::isfinite(delay) || std::fabs(delay) > 1e6f) {
                TheDebug.Notify(MakeString("clip_make %s: delay %g", name, delay));
                return DataNode(0);
            }
        } else if (!strcmp(opt, "angle") && i + 1 < a->Size()) {
            angle = a->Float(++i);
            bool turnOk = (kind == kTurnL || kind == kTurnR) && angle > 0 && angle <= 180;
            bool stopOk = stop && angle >= -180 && angle <= 180;
            if (!turnOk && !stopOk) {
                TheDebug.Notify(MakeString("clip_make %s: angle %g (a left or right turn's, above 0 up to 180; a stop's, "
                                           "-180 to 180, left positive)",
                                           name, angle));
                return DataNode(0);
            }
        } else if (!strcmp(opt, "travel") && i + 1 < a->Size()) {
            travel = a->Float(++i);
            if (!(travel > 0) || !std::isfinite(travel) || (kind != kWalk && kind != kStopLF && kind != kStopRF)) {
                TheDebug.Notify(MakeString("clip_make %s: travel %g (a walk's or a stop's, above 0)", name, travel));
                return DataNode(0);
            }
        } else {
            TheDebug.Notify(
                MakeString("clip_make %s: no option \"%s\" (compressed, seconds FPS, height H, delay D, travel D, angle A)", name, opt));
            return DataNode(0);
        }
    }
    if (dir->FindObject(name, false)) {
        TheDebug.Notify(MakeString("clip_make: %s has a %s already", dir->Name(), name));
        return DataNode(0);
    }
    std::vector<Symbol> channels;
    for (int i = 0; i < BipedBoneCount(); i++) channels.push_back(CharBones::ChannelName(BipedBoneName(i), CharBones::TYPE_QUAT));
    static Symbol pelvisPos("bone_pelvis.pos"), facingPos("bone_facing.pos"), facingRot("bone_facing.rotz");
    channels.push_back(pelvisPos);
    channels.push_back(facingPos);
    channels.push_back(facingRot);

    CharClipSamples *clip = Orv::Object::New<CharClipSamples>();
    clip->SetName(name, dir);
    clip->SetRange(start, end, fps);
    clip->SetPlayFlags(seconds ? CharClip::kPlaySeconds : 0);
    clip->SetBlendWidth(0);
    CharBonesSamples &full = clip->Full();
    full.Set(channels, samples, compressed);
    clip->Allocate();
    clip->SyncFacing();
    Vector3 pelvisBind = BipedBindLocal("bone_pelvis", height);
    float scale = height / kDemoHeight;
    // The formulas' own distances over the whole clip: a walk's 50, a stop's 8.
    float travelScale = travel > 0 ? travel / (kind == kWalk ? 50.0f : 8.0f) : scale;
    int size = full.TotalSize();
    for (int i = 0; i < samples; i++) {
        float t = samples > 1 ? (float)i / (float)(samples - 1) : 0;
        float frame = start + (end - start) * t;
        Pose pose;
        MakePose(kind, frame - start - delay, t, pose, angle * kPi / 180);
        char *sample = full.RawData() + (size_t)i * size;
        for (int b = 0; b < BipedBoneCount(); b++) {
            const char *bone = BipedBoneName(b);
            auto it = pose.turns.find(bone);
            Orv::Quat q = it == pose.turns.end() ? Orv::Quat() : AxisQuat(it->second.first, it->second.second);
            PutQuat(sample + full.FindOffset(channels[b]), q, compressed);
        }
        Vector3 pelvis = pelvisBind + pose.pelvis * scale;
        Vector3 facing = pose.facing * travelScale;
        memcpy(sample + full.FindOffset(pelvisPos), &pelvis, 16);
        memcpy(sample + full.FindOffset(facingPos), &facing, 16);
        char *rot = sample + full.FindOffset(facingRot);
        if (compressed) {
            short s = CharBones::EncodeAngle(pose.heading);
            memcpy(rot, &s, 2);
        } else {
            memcpy(rot, &pose.heading, 4);
        }
    }
    return DataNode(1);
}

DataNode OnClipNode(DataArray *a) {
    CharClipSamples *clip = ClipArg(a, 1, "clip_node");
    CharClipSamples *target = ClipArg(a, 2, "clip_node");
    if (!clip || !target) return DataNode(0);
    float leave = a->Float(3), enter = a->Float(4);
    if (!std::isfinite(leave) || !std::isfinite(enter)) {
        TheDebug.Notify(MakeString("clip_node %s: frames %g and %g", clip->Name(), leave, enter));
        return DataNode(0);
    }
    CharClip::AddNode(clip->GetNodeDesc(target), leave, enter);
    return DataNode(1);
}

DataNode OnClipEvent(DataArray *a) {
    CharClipSamples *clip = ClipArg(a, 1, "clip_event");
    if (!clip) return DataNode(0);
    float frame = a->Float(2);
    if (!std::isfinite(frame)) {
        TheDebug.Notify(MakeString("clip_event %s: frame %g", clip->Name(), frame));
        return DataNode(0);
    }
    CharClip::FrameEvent e;
    e.mFrame = frame;
    e.SetCommand(a->Str(3));
    if (!e.Command()) return DataNode(0);
    clip->FrameEvents().push_back(e);
    return DataNode(1);
}

}

void ClipBuildCommandsInit() {
    DataRegisterFunc(Symbol("clip_make"), OnClipMake);
    DataRegisterFunc(Symbol("clip_node"), OnClipNode);
    DataRegisterFunc(Symbol("clip_event"), OnClipEvent);
}
