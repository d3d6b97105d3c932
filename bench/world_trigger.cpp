// The venue's triggers: a named event exported by the venue reaches the trigger listening for
// it among twenty (each listens for two more, to enable and disable it), which calls a handler
// of a proxy directory's script, shows four drawables and hides four and asks its own script
// for a trigger handler. The anchor does the same calls straight from a table of the event's plain
// record: the proxy's message, the eight showings and the trigger message to an object with no
// script. The aim: within three times the anchor (the event goes through the venue's sinks and
// each target is reached through its handle).
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "obj/Msg.h"
#include "render/Mesh.h"
#include "utl/MakeString.h"
#include "world/Dir.h"
#include "world/EventTrigger.h"
#include "world/WorldInit.h"
#include <map>
#include <vector>

namespace {

const int kTriggers = 20, kShown = 4;

DataArray *Read(const char *text) {
    DataArray *a = DataReadString(text);
    DataArray *r = a->Array(0);
    r->AddRef();
    a->Release();
    return r;
}

struct Venue {
    Venue() {
        BenchNullRnd("(Mesh (types)) (WorldDir (types)) (EventTrigger (types)) (CamShot (types))");
        WorldInit();
        venue = new WorldDir;
        venue->SetName("venue", venue);
        proxy = new ObjectDir;
        proxy->SetName("proxy", venue);
        DataArray *type = Read("((level {set $level 1}))");
        proxy->SetTypeDef(type);
        type->Release();
        for (int i = 0; i < kTriggers * kShown * 2; i++) {
            RndMesh *m = new RndMesh;
            m->SetName(MakeString("m%d.mesh", i), venue);
            meshes.push_back(m);
        }
        for (int i = 0; i < kTriggers; i++) {
            EventTrigger *t = new EventTrigger;
            t->SetName(MakeString("t%d.trig", i), venue);
            t->SetProperty(Symbol("event"), DataNode(Symbol(MakeString("event_%d", i))));
            t->mEnableEvents.push_back(Symbol(MakeString("enable_%d", i)));
            t->mDisableEvents.push_back(Symbol(MakeString("disable_%d", i)));
            t->UnregisterEvents();
            t->RegisterEvents();
            ProxyCallsOf(t);
            for (int k = 0; k < kShown; k++) {
                t->mShows.push_back(meshes[(i * 2 * kShown) + k]);
                t->mHides.push_back(meshes[(i * 2 * kShown) + kShown + k]);
            }
            events.push_back(Symbol(MakeString("event_%d", i)));
        }
    }
    void ProxyCallsOf(EventTrigger *t) {
        EventTrigger::ProxyCall c(t);
        c.mProxy = proxy;
        c.mCall = Symbol("level");
        t->mProxyCalls.push_back(c);
    }
    WorldDir *venue;
    ObjectDir *proxy;
    std::vector<RndMesh *> meshes;
    std::vector<Symbol> events;
};

Venue &TheVenue() {
    static Venue *s = new Venue;
    return *s;
}

void BM_TriggerEvent(benchmark::State &state) {
    Venue &v = TheVenue();
    std::vector<DataArray *> msgs;
    for (Symbol e : v.events) msgs.push_back(new DataArray(2)), msgs.back()->Node(1) = DataNode(e);
    int i = 0;
    for (auto _ : state) v.venue->Export(msgs[i++ % kTriggers]);
    for (DataArray *m : msgs) m->Release();
}
BENCHMARK(BM_TriggerEvent);

struct Plain {
    ObjectDir *proxy;
    Symbol call;
    std::vector<RndDrawable *> shows, hides;
};

void BM_TriggerPlain(benchmark::State &state) {
    Venue &v = TheVenue();
    std::map<Symbol, Plain> table;
    for (int i = 0; i < kTriggers; i++) {
        Plain &p = table[v.events[i]];
        p.proxy = v.proxy;
        p.call = Symbol("level");
        for (int k = 0; k < kShown; k++) {
            p.shows.push_back(v.meshes[i * 2 * kShown + k]);
            p.hides.push_back(v.meshes[i * 2 * kShown + kShown + k]);
        }
    }
    Orv::Object *self = new Orv::Object;
    Message trigger(Symbol("trigger"));
    int i = 0;
    for (auto _ : state) {
        auto it = table.find(v.events[i++ % kTriggers]);
        if (it == table.end()) continue;
        Plain &p = it->second;
        Message msg(p.call);
        p.proxy->Handle(msg, true);
        for (RndDrawable *d : p.shows) d->SetShowing(true);
        for (RndDrawable *d : p.hides) d->SetShowing(false);
        self->Handle(trigger, false);
    }
    delete self;
}
BENCHMARK(BM_TriggerPlain);

}

ORV_BENCH_RATIO_MAIN({"BM_TriggerEvent", "BM_TriggerPlain", 3})
