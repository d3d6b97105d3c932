// Four characters a frame, each with hair of seven five-point strands hanging from a swaying
// head, a mirror copying one servo's arm onto another's and a hand eased between three spots: CPU time as a share of the
// console's 16.7 ms frame, and a frame's blocks counted (there must be none). Merging a
// 200-object outfit file into a character against loading the same file with merging
// disabled (the load alone, the anchor).
#include "BenchFrame.h"
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "char/CharHair.h"
#include "char/CharIKMidi.h"
#include "char/CharInit.h"
#include "char/CharMirror.h"
#include "char/CharServoBone.h"
#include "char/Character.h"
#include "char/OutfitLoader.h"
#include "math/Rot.h"
#include "obj/DirLoader.h"
#include "obj/TaskMgr.h"
#include "render/Trans.h"
#include "utl/Mem.h"
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Each character gets 7 x 5 = 35 hair points, so the four together simulate 140 a frame.
const int kStrands = 7;
const int kPoints = 5;
// Sizes both the saved file and the count checked after merging, so the two stay in step.
const int kOutfitObjects = 200;

void Init() {
    // The comma expression runs the setup on the first call only. The type names in this text
    // (mirror_arm, bench, torso, big) are the ones the SetType calls and the outfit path below
    // rely on, so rename them together.
    static bool sInit =
        (BenchNullRnd("(CharServoBone (types)) (CharHair (types)) (OutfitLoader (types (bench (category (torso (big))))))"
                      " (CharMirror (types (mirror_arm (mappings (bone_R-arm.quat bone_L-arm.quat mirror_x)"
                      " (bone_R-hand.quat bone_L-hand.quat xy) (bone_R-arm.pos bone_L-arm.pos x)))))"),
         CharInit(), true);
    (void)sInit;
}

// Makes a transform named in the character's directory. `at` is local to the parent; with a null
// parent it is left unparented.
RndTransformable *Bone(Character *ch, const char *name, RndTransformable *parent, const Vector3 &at) {
    RndTransformable *t = Orv::Object::New<RndTransformable>();
    t->SetName(name, ch);
    Transform x;
    x.Reset();
    x.v = at;
    t->SetLocalXfm(x);
    if (parent) t->SetTransParent(parent, false);
    return t;
}

// Builds the four characters. The vectors are parallel by character, except spots, which holds
// three entries for each.
struct Cast {
    std::vector<Character *> chars;
    std::vector<RndTransformable *> heads;
    std::vector<CharIKMidi *> hands;
    std::vector<RndTransformable *> spots;

    Cast() {
        for (int c = 0; c < 4; c++) {
            Character *ch = Orv::Object::New<Character>();
            ch->SetName(MakeString("dude%d", c), ch);
            RndTransformable *head = Bone(ch, "bone_head", ch, Vector3(0, 0, 60));
            heads.push_back(head);
            CharHair *hair = Orv::Object::New<CharHair>();
            hair->SetName("hair.hair", ch);
            hair->Strands().Resize(kStrands);
            for (int s = 0; s < kStrands; s++) {
                RndTransformable *parent = head;
                RndTransformable *root = nullptr;
                for (int p = 0; p < kPoints; p++) {
                    // The first point of each strand sits 3 below the head, spread from x = -3 to
                    // 3. Later points lie 2 along y from the one before.
                    Vector3 at = p ? Vector3(0, 2, 0) : Vector3(s - 3.0f, -3, 0);
                    RndTransformable *b = Bone(ch, MakeString("bone_hair%d_%d", s, p), parent, at);
                    if (!p) root = b;
                    parent = b;
                }
                Transform down;
                down.Reset();
                // With the rows as axes, local y becomes (0, 0, -1), so the chain's steps along y
                // hang downwards. Only the root needs turning, as the other points are its
                // descendants.
                down.m = Orv::Matrix3(1, 0, 0, 0, 0, -1, 0, 1, 0);
                down.v = root->LocalXfm().v;
                root->SetLocalXfm(down);
                // Done once the whole chain is parented, because the strand's points are walked
                // right after and nothing else here sets them up.
                hair->Strands()[s].SetRoot(root);
                // A head sphere for every point.
                for (CharHair::Point &pt : hair->Strands()[s].Points()) {
                    pt.mCollision = head;
                    pt.mCollideType = 1;
                    pt.mDistance = 3;
                }
            }
            CharServoBone *servo = Orv::Object::New<CharServoBone>();
            servo->SetName("bone.servo", ch);
            CharServoBone *left = Orv::Object::New<CharServoBone>();
            left->SetName("left.servo", ch);
            // These bone names must match the mapping pairs of mirror_arm in Init: L names on the
            // mirror servo, R names on the servo that receives them.
            left->AddBones(std::vector<Symbol>{Symbol("bone_L-arm.pos"), Symbol("bone_L-arm.quat"), Symbol("bone_L-hand.quat")});
            servo->AddBones(std::vector<Symbol>{Symbol("bone_R-arm.pos"), Symbol("bone_R-arm.quat"), Symbol("bone_R-hand.quat")});
            CharMirror *mirror = Orv::Object::New<CharMirror>();
            mirror->SetName("arm.mirror", ch);
            mirror->SetType(Symbol("mirror_arm"));
            mirror->SetServo(servo);
            mirror->SetMirrorServo(left);
            RndTransformable *hand = Bone(ch, "bone_R-hand", head, Vector3(20, 0, -5));
            RndTransformable *rig = Bone(ch, "spot_rig", head, Vector3(0, 0, -10));
            // Pushed in threes, so character c owns spots c * 3 to c * 3 + 2, at heights 0, 8 and
            // 16 on its rig.
            for (int i = 0; i < 3; i++) spots.push_back(Bone(ch, MakeString("spot_%d", i), rig, Vector3(15, 8, 8.0f * i)));
            CharIKMidi *ik = Orv::Object::New<CharIKMidi>();
            ik->SetName("hand.ikm", ch);
            ik->SetBone(hand);
            hands.push_back(ik);
            // Comes after every part is named and wired, so that the sync and the enter see the
            // complete character.
            ch->SyncObjects();
            ch->Enter();
            chars.push_back(ch);
        }
        TheTaskMgr.SetSecondsBeat(0, 0);
    }
    ~Cast() {
        for (Character *ch : chars) delete ch;
    }
};

void BM_FourCharactersHair(benchmark::State &state) {
    Init();
    Cast cast;
    int frame = 0;
    // One 60 Hz frame at two beats a second: 30 frames are half a second, or one beat.
    auto step = [&] {
        frame++;
        TheTaskMgr.SetSecondsBeat(frame / 60.0f, frame / 30.0f);
        // The heads sway side to side.
        for (RndTransformable *h : cast.heads) {
            Transform x = h->LocalXfm();
            x.m.Identity();
            // The angle jumps between 0.4 and -0.4 radians every 30 frames instead of easing,
            // which keeps disturbing the hair.
            RotateAboutZ(x.m, 0.4f * ((frame % 60) < 30 ? 1.0f : -1.0f), x.m);
            h->SetLocalXfm(x);
        }
        // A new spot every half second, reached in a beat.
        if (frame % 30 == 0) {
            // Frame 30 picks spot 1, frame 60 spot 2 and frame 90 spot 0 again. The move lasts one
            // beat, which is 30 frames, so it ends as the next begins.
            for (size_t c = 0; c < cast.hands.size(); c++) cast.hands[c]->NewSpot(cast.spots[c * 3 + (frame / 30) % 3], 1);
        }
        for (Character *ch : cast.chars) ch->Poll();
    };
    // A full sway and two spot changes run first, so that first-use allocations are not counted
    // against the frames.
    for (int i = 0; i < 60; i++) step();
    BenchUnallocatedFrames(state, step);
    BenchFrameShare(state);
}
BENCHMARK(BM_FourCharactersHair)->Unit(benchmark::kMicrosecond);

// The outfit folder with torso/big.pexa: a character of 200 transformables.
std::string OutfitFolder() {
    // Kept for the process, so the file is written once however often the benchmarks call this.
    // The path is fixed, and mkdir failing on an existing folder does no harm.
    static std::string sFolder;
    if (!sFolder.empty()) return sFolder;
    sFolder = "/tmp/bench_char_parts_outfits";
    mkdir(sFolder.c_str(), 0755);
    mkdir((sFolder + "/torso").c_str(), 0755);
    Character *c = Orv::Object::New<Character>();
    c->SetName("big_outfit", c);
    c->Reserve(2 * kOutfitObjects + 20, 16 * kOutfitObjects);
    for (int i = 0; i < kOutfitObjects; i++) Orv::Object::New<RndTransformable>()->SetName(MakeString("piece%03d", i), c);
    // The path is the category name, then the outfit name, as in the bench type's configuration.
    DirLoader::SaveObjects((sFolder + "/torso/big.pexa").c_str(), c);
    delete c;
    return sFolder;
}

// The outfit loaded into a character over and over; with disableAll the file is loaded only.
void LoadOutfit(benchmark::State &state, bool disableAll) {
    Init();
    std::string folder = OutfitFolder();
    Character *ch = Orv::Object::New<Character>();
    ch->SetName("dressed", ch);
    ch->Reserve(1000, 20000);
    OutfitLoader *l = Orv::Object::New<OutfitLoader>();
    l->SetName("outfits", ch);
    l->SetType(Symbol("bench"));
    l->SetDirectory(FilePath(folder.c_str()));
    // A static flag shared by all loaders, hence the reset after the loop; otherwise the next
    // benchmark would inherit it.
    OutfitLoader::sDisableAll = disableAll;
    OutfitLoader::Category &torso = l->Categories()[0];
    for (auto _ : state) {
        // Marked again on each pass so that StartLoad has this category to load every time.
        torso.mChanged = 1;
        l->StartLoad(false);
    }
    // Exactly 200 even after many passes: each merge has to replace the previous outfit's objects,
    // not add to them.
    if (!disableAll && torso.Loaded().size() != kOutfitObjects) state.SkipWithError("the outfit was not merged");
    OutfitLoader::sDisableAll = 0;
    delete ch;
}

void BM_MergeOutfit(benchmark::State &state) { LoadOutfit(state, false); }
BENCHMARK(BM_MergeOutfit)->Unit(benchmark::kMicrosecond);

void BM_LoadOutfitOnly(benchmark::State &state) { LoadOutfit(state, true); }
BENCHMARK(BM_LoadOutfitOnly)->Unit(benchmark::kMicrosecond);

}

// Compares the merge with the load alone. The hair benchmark has no anchor and reports its share
// of a frame instead.
ORV_BENCH_RATIO_MAIN({"BM_MergeOutfit", "BM_LoadOutfitOnly", 0})
