#pragma once
// A panel directory of UI objects read from a fuzz input: byte 0 picks the stream's byte order,
// byte 1 the count (1 to max), then one class byte for each object (`make` turns it into a new
// object), then their records in turn. Objects that failed to make or load stay null in `objs`.
#include "FuzzRnd.h"
#include "obj/DirLoaderPath.h"
#include "obj/Object.h"
#include "obj/TaskMgr.h"
#include "render/Draw.h"
#include "render/NullRnd.h"
#include "render/Poll.h"
#include "ui/PanelDir.h"
#include "ui/UIManager.h"
#include "utl/BufStream.h"
#include "utl/File.h"
#include "utl/MemStream.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Null when the input is too short to name its objects.
template <class Make>
PanelDir *FuzzPanelOf(const uint8_t *data, size_t size, int max, const char *prefix, Make make,
                      std::vector<Orv::Object *> &objs, bool &little) {
    if (size < 2) return nullptr;
    little = !(data[0] & 1);
    int count = 1 + data[1] % max;
    if (size < 2 + (size_t)count) return nullptr;
    size_t revs = Orv::Object::sRevs.size();
    PanelDir *dir = new PanelDir;
    dir->SetName("fuzz", dir);
    objs.assign(count, nullptr);
    for (int i = 0; i < count; i++) {
        fuzz::Run([&] {
            objs[i] = make(data[2 + i]);
            objs[i]->SetName((prefix + std::to_string(i)).c_str(), dir);
        });
    }
    BufStream stream((void *)(data + 2 + count), (int)(size - 2 - count), little);
    for (int i = 0; i < count && !stream.Fail(); i++) {
        if (!objs[i]) continue;
        fuzz::Run([&] { objs[i]->Load(stream); });
    }
    Orv::Object::sRevs.resize(revs);
    return dir;
}

// The UI started once on the null renderer over `types` (as fuzz::StartRndObjects takes them,
// FOLDER standing for a scratch folder of the target's own), scenes found from that folder;
// `write` writes the resources the types name into it before the manager starts. At exit the
// manager ends, before its own destructor leaves the resources unreachable, and the folder
// goes with `files` in it; the working folder stays, so the fuzzer still finds its corpus.
inline void FuzzStartUI(const char *target, const char *types, std::vector<std::string> files,
                        void (*write)(const std::string &folder)) {
    static std::string sFolder = "/tmp/orv_fuzz_" + std::string(target) + "_" + std::to_string(getpid());
    static std::vector<std::string> sFiles = files;
    std::string text = types;
    for (size_t at; (at = text.find("FOLDER")) != std::string::npos;) text.replace(at, 6, sFolder);
    fuzz::StartRndObjects(text.c_str(), kPlatformNone);
    TheTaskMgr.Init();
    TheRnd = &TheNullRnd;
    TheNullRnd.Init();
    FileMkDir(sFolder.c_str());
    atexit([] {
        TheUI.Terminate();
        for (const std::string &f : sFiles) unlink((sFolder + "/" + f).c_str());
        rmdir(sFolder.c_str());
    });
    static SceneRootScope sRoot((sFolder + "/").c_str());
    write(sFolder);
    TheUI.Init(false);
}

// A seed input of one object in the layout above: little-endian, one object of class `kind`,
// its record, then `tail` (the bytes a target reads from the input's end). The file is
// "DIR/seed_CLASS"; the object is deleted.
inline void FuzzWriteSeed(const char *dir, Orv::Object *o, uint8_t kind, const std::vector<uint8_t> &tail = {}) {
    MemStream s;
    uint8_t head[3] = {0, 0, kind};
    s.Write(head, 3);
    o->Save(s);
    if (!tail.empty()) s.Write(tail.data(), (int)tail.size());
    std::string path = std::string(dir) + "/seed_" + o->ClassName().Str();
    if (FILE *f = fopen(path.c_str(), "wb")) {
        fwrite(s.Buffer(), 1, s.Tell(), f);
        fclose(f);
    }
    delete o;
}

// One frame of a loaded object's life: polled, drawn (and highlighted), collided with.
inline void FuzzPollDrawCollide(Orv::Object *o, bool highlight) {
    if (RndPollable *p = dynamic_cast<RndPollable *>(o)) fuzz::Run([&] { p->Poll(); });
    if (RndDrawable *d = dynamic_cast<RndDrawable *>(o)) {
        fuzz::Run([&] { d->DrawShowing(RndDrawable::kDrawNormal); });
        if (highlight) fuzz::Run([&] { d->DrawShowing(RndDrawable::kDrawHighlight); });
        Segment seg;
        seg.start.Set(0, -100, 0);
        seg.end.Set(0, 100, 0);
        float dist;
        Plane plane;
        fuzz::Run([&] { d->CollideShowing(seg, dist, plane); });
        fuzz::Run([&] { d->CollidePlane(Plane()); });
    }
}

// Saves what loaded again, then drops the panel with its objects and the tasks they left.
inline void FuzzPanelEnd(PanelDir *dir, const std::vector<Orv::Object *> &objs, bool little) {
    for (Orv::Object *o : objs) {
        if (!o) continue;
        MemStream saved(little);
        fuzz::Run([&] { o->Save(saved); });
    }
    TheTaskMgr.ClearTasks();
    delete dir;
}
