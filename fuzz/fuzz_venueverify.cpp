// Reads any bytes as a venue verifier's record (the first byte picks the byte order) beside a
// character and a waypoint its names may reach: a later revision must be refused, and what
// reads must leave no clip, answer the editor's lists and sweeps harmlessly, and save and read
// back whole.
#include "FuzzRnd.h"
#include "char/CharInit.h"
#include "char/Character.h"
#include "char/VenueVerify.h"
#include "char/Waypoint.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/ObjectDir.h"
#include "render/NullRnd.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>
#include <cstring>

namespace {

void Init() {
    fuzz::StartRndObjects("(VenueVerify (types)) (Character (types)) (Waypoint (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd = &TheNullRnd;
    TheRnd->Init();
    CharInit();
    Character *c = new Character;
    c->SetName("player", ObjectDir::sMainDir);
    Waypoint *w = new Waypoint;
    w->SetName("wp", ObjectDir::sMainDir);
}

void Send(VenueVerify *v, const char *message) {
    DataArray *msg = new DataArray(2);
    msg->Node(0) = DataNode((Orv::Object *)v);
    msg->Node(1) = DataNode(Symbol(message));
    v->Handle(msg, false);
    msg->Release();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    VenueVerify *v = Orv::Object::New<VenueVerify>();
    v->SetName("verify", ObjectDir::sMainDir);
    bool read = false;
    fuzz::Run([&] {
        BufStream s((void *)(data + 1), (int)size - 1, little);
        v->Load(s);
        read = !s.Fail();
    });
    if (read) {
        if (v->Clip()) abort();
        // Without a clip every sweep does nothing; the lists answer all the same.
        fuzz::Run([&] {
            for (const char *m : {"list_report", "list_clips", "list_waypoints", "collide", "demonstrate", "test_clips"})
                Send(v, m);
            if (!v->Reports().empty()) abort();
        });
        fuzz::Run([&] {
            MemStream out(little);
            v->Save(out);
            int saved = out.Tell();
            out.Seek(0, BinStream::kSeekBegin);
            VenueVerify *back = Orv::Object::New<VenueVerify>();
            back->SetName("back", ObjectDir::sMainDir);
            back->Load(out);
            if (out.Tell() != saved || back->GetCharacter() != v->GetCharacter() ||
                back->GetWaypoint() != v->GetWaypoint() || back->Position() != v->Position() ||
                strcmp(back->CharFile().c_str(), v->CharFile().c_str()))
                abort();
            delete back;
        });
    }
    delete v;
    return 0;
}
