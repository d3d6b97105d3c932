// Reads any bytes as a stage of waypoints and the queries run on it. The first byte picks the
// byte order and the form: a scene described byte by byte (up to eight waypoints with their
// places, shapes, flags and connections, some of them empty, as a load leaves a name it did not
// find), or a waypoint's record loaded over the first of four waypoints. Then every query runs
// from the bytes left: the first and nearest lookups, paths, the longest walk, both shape
// deltas, the shuffle, moving one last, deleting one, the debug drawing and the script
// functions; a saved record must read back whole.
#include "FuzzRnd.h"
#include "char/CharInit.h"
#include "char/Waypoint.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "render/NullRnd.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int kMost = 8;

void Init() {
    fuzz::StartRndObjects("(Waypoint (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd = &TheNullRnd;
    TheRnd->Init();
    CharInit();
}

// The bytes, one at a time; zeros past the end.
struct Bytes {
    const uint8_t *data;
    size_t size, at = 0;
    uint8_t Next() { return at < size ? data[at++] : 0; }
    bool Left() const { return at < size; }
    float Coord() { return (float)(int8_t)Next(); }
};

// A byte's bits as the flags the game uses, and now and then every flag.
int Mask(uint8_t b) {
    if (b == 0xff) return -1;
    return (b & 1 ? 64 : 0) | (b & 2 ? 128 : 0) | (b & 4 ? 1024 : 0) | (b & 8 ? 4096 : 0) | (b & 16 ? 512 : 0);
}

const char *Name(int i) { return MakeString("fz_wp%d", i); }

Waypoint *Make(int i) {
    Waypoint *w = Orv::Object::New<Waypoint>();
    w->SetName(Name(i), ObjectDir::sMainDir);
    return w;
}

void Place(Waypoint *w, float x, float y, float facing) {
    Transform t;
    t.Reset();
    RotateAboutZ(t.m, facing, t.m);
    t.v.Set(x, y, 0);
    w->SetLocalXfm(t);
}

// The waypoints of the scene still alive, by their names.
std::vector<Waypoint *> Alive(int count) {
    std::vector<Waypoint *> out;
    for (int i = 0; i < count; i++) {
        if (Waypoint *w = ObjectDir::sMainDir->Find<Waypoint>(Name(i), false)) out.push_back(w);
    }
    return out;
}

void Script(const std::string &text) {
    fuzz::Run([&] {
        DataArray *a = DataReadString(text.c_str());
        for (int i = 0; i < a->Size(); i++) a->Evaluate(i);
        a->Release();
    });
}

void Query(Bytes &in, int count) {
    std::vector<Waypoint *> path;
    for (int steps = 0; in.Left() && steps < 64; steps++) {
        uint8_t op = in.Next();
        std::vector<Waypoint *> alive = Alive(count);
        Waypoint *some = alive.empty() ? nullptr : alive[in.Next() % alive.size()];
        switch (op % 11) {
        case 0: Waypoint::Find(Mask(in.Next())); break;
        case 1: {
            float x = in.Coord(), y = in.Coord();
            Waypoint::FindNearest(Vector3(x, y, in.Coord()), Mask(in.Next()));
            break;
        }
        case 2:
            if (some) {
                int to = Mask(in.Next());
                Waypoint::FindPath(some, to, Mask(in.Next()), path);
                for (Waypoint *w : path) {
                    if (!w) abort();
                }
            }
            break;
        case 3: {
            int from = Mask(in.Next());
            Waypoint::LongestPath(from, Mask(in.Next()));
            break;
        }
        case 4:
            if (some) {
                Vector3 d;
                float x = in.Coord(), y = in.Coord();
                some->ShapeDelta(Vector3(x, y, in.Coord()), d);
                some->ShapeDelta(in.Coord() / 16);
            }
            break;
        case 5: Waypoint::Randomize(); break;
        case 6: Waypoint::MoveLast(some); break;
        case 7: delete some; break;
        case 8:
            Waypoint::sShowGraph = in.Next() & 1;
            for (Waypoint *w : alive) {
                w->DrawShowing(RndDrawable::kDrawNormal);
                w->Highlight();
            }
            Waypoint::sShowGraph = 0;
            break;
        case 9:
            if (some) {
                fuzz::Run([&] {
                    MemStream s(in.Next() & 1);
                    some->Save(s);
                    int saved = s.Tell();
                    s.Seek(0, BinStream::kSeekBegin);
                    some->Load(s);
                    if (s.Tell() != saved) abort();
                });
            }
            break;
        default: {
            int i = in.Next() % kMost, mask = Mask(in.Next());
            Script(std::string("{waypoint_find ") + std::to_string(mask) + "}{waypoint_nearest " + Name(i) + " " +
                   std::to_string(mask) + "}{waypoint_nearest 0 1}{waypoint_last " + Name(i) +
                   "}{waypoint_toggle_show}{waypoint_toggle_show}");
            break;
        }
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    Bytes in{data, size};
    uint8_t head = in.Next();
    bool little = !(head & 1);
    int count = 0;
    if (head & 2) {
        // A record over the first of four placed waypoints, which its connections may name.
        count = 4;
        for (int i = 0; i < count; i++) Place(Make(i), 10.0f * (float)i, 0, 0);
        size_t length = in.Next() | (size_t)in.Next() << 8;
        if (length > size - in.at) length = size - in.at;
        BufStream s((void *)(data + in.at), (int)length, little);
        in.at += length;
        Waypoint *w = ObjectDir::sMainDir->Find<Waypoint>(Name(0), false);
        fuzz::Run([&] { w->Load(s); });
    } else {
        count = 1 + in.Next() % kMost;
        std::vector<Waypoint *> made;
        for (int i = 0; i < count; i++) made.push_back(Make(i));
        for (Waypoint *w : made) {
            float x = in.Coord(), y = in.Coord();
            Place(w, x, y, in.Coord() / 16);
            w->SetFlags(Mask(in.Next()));
            w->SetRadius(in.Coord());
            w->SetYRadius(in.Coord());
            w->SetAngRadius(in.Coord() / 64);
            int links = in.Next() % 4;
            for (int k = 0; k < links; k++) {
                // One past the last is a connection left empty.
                int to = in.Next() % (count + 1);
                w->Connect(to < count ? made[to] : nullptr);
            }
        }
    }
    Query(in, count);
    for (Waypoint *w : Alive(count)) delete w;
    if (!Waypoint::sWaypoints.empty()) abort();
    return 0;
}
