#pragma once
#include "obj/ObjRef_p.h"
#include "obj/Task.h"

// Sends a message to an object every frame until the object answers it; ends when the object
// is deleted.
class MessageTask : public Task {
public:
    MessageTask(Orv::Object *target, DataArray *msg);
    virtual ~MessageTask();
    virtual void Replace(Orv::Object *from, Orv::Object *to);
    virtual void Poll(float time);

private:
    ObjOwnerPtr<Orv::Object> mTarget;
    DataArray *mMsg;
    bool mPolling;
    bool mEnd;
};
