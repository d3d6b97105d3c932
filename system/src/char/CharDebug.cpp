/*
 * Keeps a list of objects to point out on screen and lines up the clip ends of several characters.
 * OnCharDebug edits the list and then calls CharDebugSync, which hooks CharDebugDraw to the end of
 * drawing only while there is something to show. OnCharSyncEnd uses none of this: it moves the
 * playing frames directly.
 */
#include "char/CharDebug.h"
#include "char/CharClipDriver.h"
#include "char/CharDriver.h"
#include "char/CharDriverDisplay.h"
#include "char/CharIKMidi.h"
#include "char/Character.h"
#include "obj/Data.h"
#include "obj/ObjectDir.h"
#include "render/Draw.h"
#include "render/Rnd.h"
#include <algorithm>
#include <vector>

namespace {

// An argument as an object: an object node, or a name in the main directory.
Orv::Object *ArgObject(DataArray *a, int i) {
    DataNode n = a->Evaluate(i);
    if (n.Type() == kDataObject) return n.GetObj();
    if ((n.Type() == kDataSymbol || n.Type() == kDataString) && ObjectDir::sMainDir)
        return ObjectDir::sMainDir->FindObject(n.Str(), false);
    return nullptr;
}

}

ObjPtrList<Orv::Object> &CharDebugObjects() {
    static ObjPtrList<Orv::Object> sDebugObjects(nullptr);
    return sDebugObjects;
}

void CharDebugSync() {
    if (!TheRnd) return;
    if (CharDebugObjects().empty()) {
        TheRnd->UnregisterEndDraw(CharDebugDraw);
    } else {
        TheRnd->RegisterEndDraw(CharDebugDraw);
    }
}

int CharDebugDraw(int y) {
    // The list may change while its objects draw.
    std::vector<Orv::Object *> objs;
    for (Orv::Object *o : CharDebugObjects()) objs.push_back(o);
    float row = (float)y;
    for (Orv::Object *o : objs) {
        if (RndHighlightable *h = dynamic_cast<RndHighlightable *>(o)) {
            h->Highlight();
        }
#ifdef ORV_DEBUG
        // The displays stack upward, each from the top of the one before.
        else if (CharDriver *d = dynamic_cast<CharDriver *>(o)) {
            row = DisplayCharDriver(d, row);
        } else if (CharIKMidi *ik = dynamic_cast<CharIKMidi *>(o)) {
            row = DisplayIKMidi(ik, row);
        }
#endif
    }
    // Without ORV_DEBUG nothing moves the row, so y comes back unchanged.
    return (int)row;
}

DataNode OnCharSyncEnd(DataArray *a) {
    std::vector<CharClipDriver *> heads;
    float least = 1e30f;
    for (int i = 1; i < a->Size(); i++) {
        Character *c = dynamic_cast<Character *>(ArgObject(a, i));
        CharDriver *d = c ? c->Driver() : nullptr;
        CharClipDriver *e = d ? d->FirstPlaying() : nullptr;
        CharClip *clip = e ? e->mClip : nullptr;
        // A clip without a rate has no time left to share.
        if (!clip || !(clip->FramesPerSec() > 0)) continue;
        heads.push_back(e);
        least = std::min(least, (clip->EndFrame() - e->mFrame) / clip->FramesPerSec());
    }
    // The shortest remaining time sets the pace, so frames only jump forward. With 2 seconds left
    // in one clip and 1 in another, a clip ending at frame 100 with rate 30 moves from frame 40 to
    // 70.
    for (CharClipDriver *e : heads) e->mFrame = e->mClip->EndFrame() - least * e->mClip->FramesPerSec();
    return DataNode(0);
}

DataNode OnCharDebug(DataArray *a) {
    ObjPtrList<Orv::Object> &list = CharDebugObjects();
    if (a->Size() < 2) {
        list.clear();
        CharDebugSync();
        return DataNode(1);
    }
    Orv::Object *o = ArgObject(a, 1);
    // An unknown object answers 0 and leaves the list as it was.
    if (!o) return DataNode(0);
    if (a->Size() == 2) {
        list.clear();
        list.push_back(o);
    } else {
        // The presence of a third argument selects toggling; its value is not read.
        ObjPtrList<Orv::Object>::iterator it = list.begin();
        while (it != list.end() && *it != o) ++it;
        if (it != list.end()) {
            list.erase(it);
        } else {
            list.push_back(o);
        }
    }
    CharDebugSync();
    return DataNode(1);
}
