#pragma once
#include "obj/Object.h"

// A camera shot of the venue, as the game's shot checks read it: its category, whether it is
// special, whether it may be used during star power (near or far), and the waypoints it must
// not be taken near (an array of waypoint objects), each a property of the shot's type. This
// form holds only those; the venue's shots come with the world.
class CamShot : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(CamShot)
public:
    CamShot() {}
};
