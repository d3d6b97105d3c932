/*
 * Keeps one dB value and tells the groups holding it about a change by marking them dirty; they
 * read the value back when they add up. SetVal and DoFade both cancel first, so an older fade
 * cannot go on writing over the new one.
 */
#include "audio/Fader.h"
#include "os/Debug.h"
#include "audio/FaderGroup.h"
#include "audio/FaderTask.h"

Fader::Fader() : mVal(0), mFadeTask(nullptr) {}

Fader::~Fader() {
    CancelFade();
    // The groups' list references drop the fader as the object goes; nothing is marked dirty.
    mClients.clear();
}

Symbol Fader::StaticClassName() {
    static Symbol sName("SynFader");
    return sName;
}

void Fader::SetType(Symbol type) {
    static Orv::Object::TypesTable sTypes;
    SetTypeFrom(sTypes.Find(StaticClassName()), type);
}

void Fader::SetVal(float db) {
    CancelFade();
    UpdateValue(db);
}

void Fader::DoFade(float target, float duration) {
    CancelFade();
    ORV_ASSERT(duration >= 0.0f);
    // The task takes the current value as its start, so a fade that replaces another goes on from
    // where that one stood.
    mFadeTask = new FaderTask(this, target, duration);
    FaderTask::sTasks.push_back(mFadeTask);
}

void Fader::CancelFade() {
    if (!mFadeTask) return;
    // The task is marked and not deleted: the list owns it, and this call may come from inside
    // that task's own Poll.
    mFadeTask->SetDone();
    mFadeTask = nullptr;
}

void Fader::UpdateValue(float db) {
    mVal = db;
    for (FaderGroup *group : mClients) group->SetDirty();
}

DataNode Fader::Handle(DataArray *msg, bool warn) {
    static Symbol set_val("set_val"), fade("fade");
    Symbol m = msg->Sym(1);
    if (m == set_val) {
        SetVal(msg->Float(2));
        return DataNode(0);
    }
    if (m == fade) {
        DoFade(msg->Float(2), msg->Float(3));
        return DataNode(0);
    }
    return Orv::Object::Handle(msg, warn);
}
