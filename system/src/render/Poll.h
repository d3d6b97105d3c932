#pragma once
#include "obj/Object.h"
#include <list>

// A scene object that needs a call every frame while the scene that holds it is in use, and
// hears when that scene becomes active or inactive. The base's Enter and Exit run the
// "enter" and "exit" handlers of the object's script type.
class RndPollable : public virtual Orv::Object {
    ORV_CLASSNAME(Poll)
    ORV_SETTYPE(Poll)
public:
    virtual ~RndPollable() {}
    virtual void Poll() {}
    virtual void Enter();
    virtual void Exit();
    // Containers append the pollables they poll.
    virtual void ListPollChildren(std::list<RndPollable *> &children) {}

    DataNode Handle(DataArray *msg, bool warn) override;
};
