/*
 * Clones a view from the track directory, sizes its particles for the number of players, and hooks
 * the clone into or out of a group on demand. The template-to-copy pairs in mCopies serve both the
 * lookup by name and the clean-up. When the template is not found mGroup stays null, and AddTo and
 * Remove then do nothing.
 */
#include "game/track/PartView.h"
#include "game/flow/GameConfig.h"
#include "game/track/GraphicsUtl.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "render/Anim.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Part.h"
#include <cstring>

PartView::PartView(const char *name) : mGroup(nullptr) {
    RndGroup *src = FindTrackObject<RndGroup>(name);
    if (!src) return;
    mGroup = CloneGroup(src, true, mCopies);
    ORV_ASSERT(mGroup);
    if (!mGroup) return;
    mGroup->SetFrame(0, 1.0f);
    mGroup->SetShowing(true);
    UnhookAllParents(mGroup);
    bool several = TheGameConfig && TheGameConfig->GetNumPlayers() >= 2;
    float scale = several ? SystemConfig(Symbol("track_graphics"), Symbol("multiplayer"))
                                ->FindArray("dual_perspective")
                                ->FindArray("track_scale")
                                ->Float(1)
                          : 1.0f;
    // Only the copies are resized, so the template keeps its own sizes for the next clone. With a
    // scale of 0.5, a start size of 8 by 4 becomes 4 by 2.
    for (const ObjPair &p : mCopies) {
        RndParticleSys *part = dynamic_cast<RndParticleSys *>(p.to);
        if (!part) continue;
        part->SetRelativeMotion(1.0f, nullptr);
        if (several) {
            // Effects shrink with the dual-perspective tracks.
            part->mStartSize.x *= scale;
            part->mStartSize.y *= scale;
            part->mDeltaSize.x *= scale;
            part->mDeltaSize.y *= scale;
        }
    }
}

PartView::~PartView() {
    // The group is among the copies; each copy goes once.
    bool groupListed = false;
    for (const ObjPair &p : mCopies) groupListed |= p.to == mGroup;
    for (const ObjPair &p : mCopies) delete p.to;
    mCopies.clear();
    if (!groupListed) delete mGroup;
}

void PartView::AddTo(RndGroup *group) {
    if (!mGroup || !group) return;
    group->AddObject(mGroup, nullptr);
    mGroup->SetTransParent(group, false);
}

void PartView::Remove(RndGroup *group) {
    if (!mGroup) return;
    if (group) {
        group->RemoveObject(mGroup);
    } else {
        UnhookAllParents(mGroup);
    }
}

RndAnimatable *PartView::GetAnim(const char *tag) {
    if (!mCopies.empty()) {
        // Names are matched on the template but its copy is returned, so the caller animates this
        // effect alone. The tag may stand anywhere in the name, and the first match in list order
        // wins.
        for (const ObjPair &p : mCopies) {
            if (dynamic_cast<RndAnimatable *>(p.from) && strstr(p.from->Name(), tag)) {
                return dynamic_cast<RndAnimatable *>(p.to);
            }
        }
    } else if (mGroup) {
        for (Orv::Object *o : mGroup->Objects()) {
            RndAnimatable *a = dynamic_cast<RndAnimatable *>(o);
            if (a && strstr(o->Name(), tag)) return a;
        }
    }
    ORV_FAIL("GetObject: tag '%s' not found", tag);
    return nullptr;
}
