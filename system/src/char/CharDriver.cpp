#include "char/CharDriver.h"
#include "char/Character.h"
#include "obj/Data.h"
#include "obj/PropSyncRefs.h"

bool CharDriver::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol bones("bones");
    if (path->Sym(0) == bones) return PropSync(mBones, val, path, 1, op);
    return Orv::Object::SyncProperty(path, val, op);
}

void CharDriver::PollDeps(std::list<Orv::Object *> &, std::list<Orv::Object *> &change) {
    if (CharServoBone *servo = mBones) change.push_back(servo);
}

CharDriver::ClipEntry *CharDriver::Play(const DataNode &clip, int, float start, float) {
    CharClip *c = nullptr;
    if (clip.Type() == kDataObject) {
        c = dynamic_cast<CharClip *>(clip.GetObj());
    } else if ((clip.Type() == kDataSymbol || clip.Type() == kDataString) && mParent) {
        c = mParent->Find<CharClip>(clip.Str(), false);
    }
    if (!c) return nullptr;
    mPlaying.push_front(ClipEntry(this, c, start >= 1e29f ? c->StartFrame() : start));
    return &mPlaying.front();
}
