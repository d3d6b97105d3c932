// The animatable's frame, rate, record and script face; the tasks that play it are in AnimTask.cpp.
#include "render/Anim.h"
#include "obj/DataUtl.h"
#include "obj/ObjStream.h"
#include "obj/ObjectDir.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "render/AnimFilter.h"
#include "render/Group.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include <cmath>

namespace {

// Both tables are indexed by the Rate enum and must keep its order: rate 1, for example, plays 480
// frames to a beat, and rate 3 one frame to a beat.
const float kFramesPerUnit[RndAnimatable::kNumRates] = {30, 480, 30, 1};
const Task::Units kRateUnits[RndAnimatable::kNumRates] = {Task::kTaskSeconds, Task::kTaskBeats,
                                                          Task::kTaskUISeconds, Task::kTaskBeats};

bool RateOk(int rate) { return rate >= 0 && rate < RndAnimatable::kNumRates; }

// The frames a unit of each clock holds when a range is played without a period. The tutorial
// clock has no entry of its own: it counts seconds, so it plays as the seconds do.
float StandardFramesPerUnit(Task::Units units, const Orv::Object *anim) {
    switch (units) {
    case Task::kTaskSeconds:
    case Task::kTaskUISeconds:
        return 30;
    case Task::kTaskBeats:
        return 480;
    default:
        TheDebug.Notify(MakeString("%s: no standard rate on clock %d, playing 30 frames a unit", PathName(anim), (int)units));
        return 30;
    }
}

bool UnitsOk(int units) { return units >= 0 && units < Task::kNumTaskUnits; }

}

RndAnimatable::RndAnimatable() : mFrame(0), mRate(k30_fps) {}

// A rate outside the table reads entry 0 here and in FramesPerUnit, so the clock and the frame
// count still come from the same entry.
Task::Units RndAnimatable::Units() const { return kRateUnits[RateOk(mRate) ? mRate : 0]; }

float RndAnimatable::FramesPerUnit() const { return kFramesPerUnit[RateOk(mRate) ? mRate : 0]; }

bool RndAnimatable::SetRate(int rate) {
    if (!RateOk(rate)) {
        TheDebug.Notify(MakeString("%s: rate %d is not one of 0 to 3, kept %d", PathName(this), rate, mRate));
        return false;
    }
    mRate = rate;
    return true;
}

// The constructor of AnimTask finds the task already playing the same target, and BlendTask
// returns it. With wait, its remaining time is added to the delay: a forward task at frame 30 of 0
// to 90, at 30 frames a second, adds (90 - 30) / 30 = 2 seconds. With different rates the two
// times could be in different units, so nothing is added and the new task starts after the plain
// delay.
AnimTask *RndAnimatable::Animate(float blend, bool wait, float delay) {
    AnimTask *task = new AnimTask(this, StartFrame(), EndFrame(), FramesPerUnit(), Loop(), blend);
    AnimTask *before = task->BlendTask();
    if (wait && before) {
        RndAnimatable *other = before->Anim();
        if (other && other->mRate != mRate) {
            TheDebug.Notify(MakeString("%s: need same rate to wait", Name()));
        } else {
            delay += before->TimeUntilEnd();
        }
    }
    task->Start(delay, Units());
    return task;
}

AnimTask *RndAnimatable::Animate(float start, float end, Task::Units units, float period, float blend) {
    if (!UnitsOk(units)) {
        TheDebug.Notify(MakeString("%s: no clock %d, playing on its own", PathName(this), (int)units));
        units = Units();
    }
    // The rate is passed without a sign because AnimTask takes the direction from the order of
    // start and end. From 60 down to 0 with period 2 gives 30 frames a unit.
    float perUnit = period != 0 ? std::fabs(end - start) / period : StandardFramesPerUnit(units, this);
    AnimTask *task = new AnimTask(this, start, end, perUnit, false, blend);
    task->Start(0, units);
    return task;
}

// A task refers to the animatable it plays and also to that one's target, so this also ends a task
// that plays a filter aimed at this animatable. Deleting a task deletes the older one it blends
// from as well, so one delete can remove several references from the list being walked.
void RndAnimatable::StopAnimation() {
    // A deleted task releases its references, so the walk starts again after each.
    for (bool again = true; again;) {
        again = false;
        for (ObjRef *ref : Refs()) {
            AnimTask *task = dynamic_cast<AnimTask *>(ref->RefOwner());
            if (task) {
                delete task;
                again = true;
                break;
            }
        }
    }
}

// Each option is a sub-array found by its leading symbol, such as (blend 2) or (range 0 60), so
// their order in the message does not matter. An option left out keeps the default taken from the
// animatable.
DataNode RndAnimatable::OnAnimate(DataArray *msg) {
    static Symbol blend("blend"), delay("delay"), units("units"), name("name"), wait("wait"), range("range"),
        loop("loop"), dest("dest"), period("period");
    float start = StartFrame(), end = EndFrame(), perUnit = FramesPerUnit();
    bool looping = Loop();
    int clock = Units();
    float blendPeriod = 0, delayUnits = 0;
    const char *taskName = nullptr;
    bool waitForEnd = false;
    if (DataArray *a = msg->FindArray(blend, false)) blendPeriod = a->Float(1);
    if (DataArray *a = msg->FindArray(delay, false)) delayUnits = a->Float(1);
    if (DataArray *a = msg->FindArray(units, false)) {
        clock = a->Int(1);
        if (!UnitsOk(clock)) {
            TheDebug.Notify(MakeString("%s: no clock %d, playing on its own", PathName(this), clock));
            clock = Units();
        }
    }
    if (DataArray *a = msg->FindArray(name, false)) taskName = a->Str(1);
    if (DataArray *a = msg->FindArray(wait, false)) waitForEnd = a->Int(1) != 0;
    // Of range, loop and dest, the last one tested here wins when a message holds several: dest
    // overrides loop, and loop overrides range. Each sets the looping flag too, so the
    // animatable's own Loop counts just when none is given.
    if (DataArray *a = msg->FindArray(range, false)) {
        start = a->Float(1);
        end = a->Float(2);
        looping = false;
    }
    if (DataArray *a = msg->FindArray(loop, false)) {
        start = a->Float(1);
        end = a->Float(2);
        looping = true;
    }
    // Plays once from the frame last set: at frame 10, (dest 40) runs from 10 to 40.
    if (DataArray *a = msg->FindArray(dest, false)) {
        start = mFrame;
        end = a->Float(1);
        looping = false;
    }
    // Has to follow range, loop and dest, since it divides the final distance: (range 0 60) with
    // (period 2) gives 30 frames a unit. Zero is refused before the division and leaves the rate
    // as it was.
    if (DataArray *a = msg->FindArray(period, false)) {
        float p = a->Float(1);
        if (p == 0) {
            TheDebug.Notify(MakeString("%s: animate with (period 0), played at its own rate", PathName(this)));
        } else {
            perUnit = std::fabs(end - start) / p;
        }
    }
    AnimTask *task = new AnimTask(this, start, end, perUnit, looping, blendPeriod);
    // The name is entered in the data directory of the object whose script is running, not in that
    // of the animatable.
    if (taskName) {
        Orv::Object *self = DataThis();
        ORV_ASSERT(self);
        if (self) task->SetName(taskName, self->DataDir());
    }
    AnimTask *before = task->BlendTask();
    if (waitForEnd && before) {
        RndAnimatable *other = before->Anim();
        if (other && other->mRate != mRate) {
            TheDebug.Notify(MakeString("%s: need same rate to wait", Name()));
        } else {
            delayUnits = before->TimeUntilEnd();
        }
    }
    task->Start(delayUnits, (Task::Units)clock);
    return DataNode(task);
}

// Node 1 holds the message name and arguments start at node 2. A frame set by script has weight 1,
// so it replaces the current values completely.
DataNode RndAnimatable::Handle(DataArray *msg, bool warn) {
    static Symbol set_frame("set_frame"), frame("frame"), end_frame("end_frame"), animate("animate"),
        stop_animation("stop_animation");
    Symbol m = msg->Sym(1);
    if (m == set_frame) {
        SetFrame(msg->Float(2), 1);
        return DataNode(0);
    }
    if (m == frame) return DataNode(mFrame);
    if (m == end_frame) return DataNode(EndFrame());
    if (m == animate) return OnAnimate(msg);
    if (m == stop_animation) {
        StopAnimation();
        return DataNode(0);
    }
    return UnhandledMsg(msg, warn);
}

// False means the property is not known here, which lets a caller go on looking. Writes go through
// SetRate, so a bad rate is refused with a notice and the property still counts as handled.
bool RndAnimatable::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol rate("rate");
    if (path->Sym(0) != rate) return false;
    ORV_ASSERT(path->Size() == 1 && op <= kPropInsert);
    if (op == kPropGet) {
        val = DataNode(mRate);
    } else {
        SetRate(val.Int());
    }
    return true;
}

void RndAnimatable::Save(BinStream &s) {
    s << ANIMATABLE_REV;
    s << mFrame;
    s << mRate;
}

// The revision decides what follows: the frame from 2 on, a seconds flag in 3, the rate itself
// from 4 on, and the old filter and member data in 0. Fields a record lacks keep their present
// values. The order of the reads must match the stream.
void RndAnimatable::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > ANIMATABLE_REV) {
        TheDebug.Fail(MakeString("Can't load new Animatable"));
        return;
    }
    if (rev >= 2) s >> mFrame;
    if (rev >= 4) {
        int rate;
        s >> rate;
        // Goes through SetRate so that a rate outside the table in the data does not replace the
        // current one.
        SetRate(rate);
    } else if (rev == 3) {
        unsigned char seconds;
        s >> seconds;
        mRate = seconds ? k30_fps : k480_fpb;
    }
    if (rev == 0) LoadOldFilter(s);
}

// The first records kept a frame mapping and the group membership in the animatable: the mapping
// becomes a filter, the members go to the group.
void RndAnimatable::LoadOldFilter(BinStream &s) {
    // These defaults stand for no mapping at all; the test after the loop compares against them to
    // decide whether a filter is needed.
    float scale = 1, offset = 0, min = 0, max = 0;
    bool loop = false;
    int keys = ReadCount(s);
    // The stream's fail state also ends the loop, so a truncated record does not run through a
    // large count.
    for (int i = 0; i < keys && !s.Fail(); i++) {
        int type;
        s >> type;
        float skipped;
        if (type == 0) {
            s >> scale >> offset;
        } else if (type == 1) {
            unsigned char b;
            s >> min >> max >> b;
            // Type 1 carries the range and a loop byte. The floats of types 2 to 4 are read and
            // thrown away, since skipping them would put the reads after them out of step.
            loop = b != 0;
        } else if (type == 2 || type == 3) {
            s >> skipped >> skipped;
        } else if (type == 4) {
            s >> skipped >> skipped >> skipped;
        }
    }
    // A scale of 2 alone is enough to make a filter, while a loop flag with an empty range, scale
    // 1 and offset 0 makes none.
    if (!(scale == 1 && offset == 0 && min == max)) {
        ObjectDir *dir = Dir();
        const char *filtName = MakeString("%s.filt", FileGetBase(Name()));
        if (!dir) {
            TheDebug.Notify(MakeString("%s: no directory for %s", PathName(this), filtName));
        } else if (dir->FindObject(filtName, false)) {
            TheDebug.Notify(MakeString("%s: %s already exists, frame mapping dropped", PathName(this), filtName));
        } else if (RndAnimFilter *filt = Orv::Object::New<RndAnimFilter>()) {
            filt->SetName(filtName, dir);
            filt->SetProperty(Symbol("anim"), DataNode(this));
            filt->SetProperty(Symbol("scale"), DataNode(scale));
            filt->SetProperty(Symbol("offset"), DataNode(offset));
            filt->SetProperty(Symbol("min"), DataNode(min));
            filt->SetProperty(Symbol("max"), DataNode(max));
            filt->SetProperty(Symbol("loop"), DataNode(loop ? 1 : 0));
        }
    }
    RndGroup *group = dynamic_cast<RndGroup *>(this);
    int n = ReadCount(s);
    for (int i = 0; i < n && !s.Fail(); i++) {
        char name[ObjStream::kNameSize];
        // The name is read even when this object is not a group, because the stream has to move
        // past it. In a group an empty name is passed over silently, and one that finds no object
        // is reported.
        s.ReadString(name, sizeof(name));
        Orv::Object *child = ObjStream::FindRef(this, name);
        if (group) {
            if (child) {
                group->AddObject(child, nullptr);
            } else if (*name) {
                ObjStream::ReportMissing(this, name);
            }
        } else {
            TheDebug.Notify(MakeString("%s not in group", name));
        }
    }
}

// The copy type is not consulted, so a merge takes the frame and the rate too. A source that is
// not an animatable changes nothing.
void RndAnimatable::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndAnimatable *a = dynamic_cast<const RndAnimatable *>(from);
    if (!a) return;
    mFrame = a->mFrame;
    mRate = a->mRate;
}
