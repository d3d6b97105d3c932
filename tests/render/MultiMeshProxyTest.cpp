/*
 * Checks a proxy that stands for one instance of a multi-mesh: it copies the instance's transform
 * when bound, draws the mesh there and writes its own moves back into the list. Binding takes the
 * multi-mesh and a list iterator, and the tests ask for WorldXfm after a move before they look at
 * the entry. Several cases pull the multi-mesh or the entry away from a bound proxy and expect it
 * to let go without touching other entries. Drawing is judged by the null renderer's log, which is
 * emptied before the draw in question.
 */
#include "MeshTestSupport.h"
#include "render/MultiMesh.h"
#include "render/MultiMeshProxy.h"
#include "render/NullRnd.h"
#include "utl/MakeString.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/MemStream.h"

namespace {

class MultiMeshProxyTest : public MeshTestBase {
protected:
    // A multi-mesh of a box at (k, 0, 0) for k below n.
    RndMultiMesh *Row(int n, const char *name = "mm", bool withMesh = true) {
        RndMultiMesh *mm = Make<RndMultiMesh>(name);
        if (withMesh) {
            // Made by its generic class name to get the renderer's own mesh, whose draws appear in
            // the log that these tests read.
            RndMesh *mesh = dynamic_cast<RndMesh *>(Orv::Object::NewObject(Symbol("Mesh")));
            mesh->SetName((std::string(name) + "_box").c_str(), Main());
            MakeBox(mesh, Vector3(-1, -1, -1), Vector3(1, 1, 1));
            mm->SetMesh(mesh);
        }
        // The lock is held until the function returns, so the edit is closed before a caller sees
        // the multi-mesh.
        RndMultiMesh::Locker lock(mm);
        for (int k = 0; k < n; k++) lock.Instances().push_back(Translation((float)k, 0, 0));
        return mm;
    }
    // Steps from the front of the list, so index must be below the number of instances. It takes
    // the lock and does not release it; callers that need the edit closed call UnlockTransforms
    // themselves.
    static RndMultiMeshProxy::Instance At(RndMultiMesh *mm, int index) {
        RndMultiMeshProxy::Instance it = mm->LockTransforms().begin();
        std::advance(it, index);
        return it;
    }
    static RndMultiMeshProxy *Proxy(const char *name) {
        RndMultiMeshProxy *p = dynamic_cast<RndMultiMeshProxy *>(Orv::Object::NewObject(Symbol("RndMultiMeshProxy")));
        EXPECT_TRUE(p);
        if (p) p->SetName(name, ObjectDir::sMainDir);
        return p;
    }
    // Empties the log, draws once and keeps the lines that begin with "mesh". A "multimesh" line
    // does not begin that way and is left out.
    std::vector<std::string> Drawn(RndDrawable *d) {
        TakeLog();
        d->Draw(RndDrawable::kDrawNormal);
        return Starting(TakeLog(), "mesh");
    }
};

TEST_F(MultiMeshProxyTest, TheNullRenderersLogTellsEachInstanceOnlyOfASmallMultiMesh) {
    // The sizes sit on both sides of the limit: exactly kLoggedInstances still logs every
    // instance, and one more logs none.
    for (int n : {3, NullMultiMesh::kLoggedInstances, NullMultiMesh::kLoggedInstances + 1}) {
        // The renderer's own kind, not the base the other cases make.
        RndMultiMesh *mm = dynamic_cast<RndMultiMesh *>(Orv::Object::NewObject(Symbol("MultiMesh")));
        ASSERT_TRUE(mm);
        mm->SetName(MakeString("mm%d", n), Main());
        // The empty row serves only to supply a named mesh. Adding 1000 keeps the names apart: for
        // n = 3 the multi-mesh is mm3 and its mesh mm1003_box.
        mm->SetMesh(Row(0, MakeString("mm%d", n + 1000))->Mesh());
        {
            RndMultiMesh::Locker lock(mm);
            for (int k = 0; k < n; k++) lock.Instances().push_back(Translation((float)k, 0, 0));
        }
        TakeLog();
        mm->Draw(RndDrawable::kDrawNormal);
        std::vector<std::string> log = TakeLog();
        EXPECT_EQ(Starting(log, "multimesh"),
                  (std::vector<std::string>{MakeString("multimesh \"mm%d_box\" %d", n + 1000, n)}));
        EXPECT_EQ(Starting(log, "mesh").size(), n > NullMultiMesh::kLoggedInstances ? 0u : (size_t)n) << n;
    }
    // The log goes on after a crowd.
    EXPECT_EQ(Drawn(Row(1, "after")), (std::vector<std::string>{"mesh \"after_box\" - 0 0 0"}));
}

TEST_F(MultiMeshProxyTest, BindingCopiesTheEntryAndMovingWritesItBack) {
    RndMultiMesh *mm = Row(3);
    RndMultiMeshProxy *p = Proxy("proxy");
    RndMultiMeshProxy::Instance it = At(mm, 1);
    p->SetMultiMesh(mm, it);
    EXPECT_EQ(p->LocalXfm().v, Vector3(1, 0, 0));
    EXPECT_EQ(p->MultiMesh(), mm);
    // The "-" stands where a mesh with a material would show the material's name.
    EXPECT_EQ(Drawn(p), (std::vector<std::string>{"mesh \"mm_box\" - 1 0 0"}));
    // The entry is compared only after WorldXfm has been asked for, so this case promises nothing
    // about the entry between the two calls.
    p->SetLocalXfm(Translation(5, 6, 7));
    p->WorldXfm();
    EXPECT_EQ(std::next(mm->Instances().begin())->v, Vector3(5, 6, 7));
    // The other entries stay.
    EXPECT_EQ(mm->Instances().front().v, Vector3(0, 0, 0));
    EXPECT_EQ(Drawn(p), (std::vector<std::string>{"mesh \"mm_box\" - 5 6 7"}));
}

TEST_F(MultiMeshProxyTest, AnUnboundProxyDrawsAndWritesNothing) {
    RndMultiMesh *mm = Row(2);
    RndMultiMesh *bare = Row(2, "bare", false);
    RndMultiMeshProxy *p = Proxy("proxy");
    EXPECT_TRUE(Drawn(p).empty());
    p->SetLocalXfm(Translation(9, 9, 9));
    p->WorldXfm();
    // Bound to a multi-mesh without a mesh: nothing drawn, but the entry follows.
    RndMultiMeshProxy::Instance it = At(bare, 0);
    p->SetMultiMesh(bare, it);
    EXPECT_TRUE(Drawn(p).empty());
    // Unbound again with a null multi-mesh.
    it = At(mm, 0);
    // The iterator is a good one into mm, yet a null multi-mesh must make the proxy ignore it: the
    // move to 4 4 4 leaves mm's first entry at the origin.
    p->SetMultiMesh(nullptr, it);
    EXPECT_EQ(p->MultiMesh(), nullptr);
    p->SetLocalXfm(Translation(4, 4, 4));
    p->WorldXfm();
    EXPECT_EQ(mm->Instances().front().v, Vector3(0, 0, 0));
    EXPECT_EQ(bare->Instances().front().v, Vector3(0, 0, 0));
    EXPECT_TRUE(Drawn(p).empty());
}

TEST_F(MultiMeshProxyTest, RebindingDropsTheOldReferenceAndAGoneMultiMeshUnbinds) {
    RndMultiMesh *a = Row(2, "a"), *b = Row(2, "b");
    RndMultiMeshProxy *p = Proxy("proxy");
    RndMultiMeshProxy::Instance it = At(a, 0);
    p->SetMultiMesh(a, it);
    // A bound proxy counts as one reference on the multi-mesh. After rebinding, the count must
    // have moved from a to b, or a would go on knowing a proxy that has left it.
    EXPECT_EQ(a->Refs().size(), 1u);
    it = At(b, 1);
    p->SetMultiMesh(b, it);
    EXPECT_TRUE(a->Refs().empty());
    EXPECT_EQ(b->Refs().size(), 1u);
    EXPECT_EQ(p->LocalXfm().v, Vector3(1, 0, 0));
    delete b;
    EXPECT_EQ(p->MultiMesh(), nullptr);
    EXPECT_TRUE(Drawn(p).empty());
}

TEST_F(MultiMeshProxyTest, AnEntryErasedBehindTheProxysBackIsNotWrittenThrough) {
    RndMultiMesh *mm = Row(3);
    RndMultiMeshProxy *p = Proxy("proxy");
    RndMultiMeshProxy::Instance it = At(mm, 1);
    p->SetMultiMesh(mm, it);
    // Erased without unbinding the proxy; the list then holds other entries, the last perhaps
    // in the node the erased one had.
    mm->LockTransforms().erase(At(mm, 1));
    mm->LockTransforms().push_back(Translation(8, 0, 0));
    mm->UnlockTransforms();
    p->SetLocalXfm(Translation(5, 5, 5));
    p->WorldXfm();
    EXPECT_EQ(p->MultiMesh(), nullptr);
    std::vector<Vector3> got;
    for (const Transform &t : mm->Instances()) got.push_back(t.v);
    EXPECT_EQ(got, (std::vector<Vector3>{{0, 0, 0}, {2, 0, 0}, {8, 0, 0}}));
    EXPECT_TRUE(Drawn(p).empty());
    // An entry moved to another place in the list by an edit is let go too.
    it = At(mm, 0);
    p->SetMultiMesh(mm, it);
    // The first entry is overwritten in place, from x = 0 to x = 3, while the proxy still has the
    // old value. The list's edit wins: the proxy's move to 6 is dropped and the entry stays at 3.
    mm->LockTransforms().front() = Translation(3, 0, 0);
    mm->UnlockTransforms();
    p->SetLocalXfm(Translation(6, 6, 6));
    p->WorldXfm();
    EXPECT_EQ(p->MultiMesh(), nullptr);
    EXPECT_EQ(mm->Instances().front().v, Vector3(3, 0, 0));
}

TEST_F(MultiMeshProxyTest, ProxiesAreNeverSavedLoadedOrCopiedAndAnswerNothing) {
    RndMultiMeshProxy *p = Proxy("proxy");
    MemStream s;
    EXPECT_FAILS_WITH(p->Save(s), "Attempting to save a MultiMesh proxy");
    EXPECT_FAILS_WITH(p->Load(s), "Attempting to load a MultiMesh proxy");
    RndMultiMeshProxy *q = Proxy("other");
    EXPECT_FAILS_WITH(q->Copy(p, Orv::kCopyFull), "Attempting to copy a MultiMesh proxy");
    NoticeCatcher notices;
    // Not even the transformable's messages and properties.
    EXPECT_EQ(Send(p, "(set_local_pos 1 2 3)").Type(), kDataUnhandled);
#ifdef ORV_DEBUG
    // The notice about an unhandled message is expected in debug builds only, while the returned
    // type is checked in both.
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Unhandled msg"), std::string::npos);
#endif
    DataNode val;
    DataArray *path = DataReadString("(showing)");
    EXPECT_FALSE(p->SyncProperty(path->Array(0), val, kPropGet));
    // The array read from the string belongs to this test, which has to give up its reference by
    // hand.
    path->Release();
}

} // namespace
