#pragma once
// A panel directory of UI objects read from a fuzz input: byte 0 picks the stream's byte order,
// byte 1 the count (1 to max), then one class byte for each object (`make` turns it into a new
// object), then their records in turn. Objects that failed to make or load stay null in `objs`.
#include "FuzzSupport.h"
#include "obj/Object.h"
#include "ui/PanelDir.h"
#include "utl/BufStream.h"
#include <cstddef>
#include <cstdint>
#include <string>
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
