// The console's classes under the generic names: what the factory makes for each name on the
// console renderer, and the script types they look up under those names.
#include "PsDrawTestSupport.h"
#include "render_ps2/PsMesh.h"
#include "render_ps2/PsMovie.h"
#include "render_ps2/PsMultiMesh.h"
#include "render_ps2/PsParticleSys.h"
#include <functional>

namespace {

// Makes an object by each generic name, confirms with a dynamic cast that the console's class came
// back, and then sets script types on it. The class name has to stay generic, because the type
// lookup reports under that name. Every object joins the fixture's list, which deletes it after
// the test.
class PsClassesTest : public PsDrawTest {};
INSTANTIATE_TEST_SUITE_P(Once, PsClassesTest, testing::Values(kDmacDrainEager), PsDrainName);

TEST_P(PsClassesTest, EachGenericNameMakesTheConsolesClassAndItsTypesStayTheGenericOnes) {
    struct Case {
        const char *name;
        std::function<bool(Orv::Object *)> isConsoles;
    };
    const Case cases[] = {
        {"Mesh", [](Orv::Object *o) { return dynamic_cast<PsMesh *>(o) != nullptr; }},
        {"MultiMesh", [](Orv::Object *o) { return dynamic_cast<PsMultiMesh *>(o) != nullptr; }},
        {"ParticleSys", [](Orv::Object *o) { return dynamic_cast<PsParticleSys *>(o) != nullptr; }},
        {"Movie", [](Orv::Object *o) { return dynamic_cast<PsMovie *>(o) != nullptr; }},
        {"Mat", [](Orv::Object *o) { return dynamic_cast<PsMat *>(o) != nullptr; }},
        {"Tex", [](Orv::Object *o) { return dynamic_cast<PsTex *>(o) != nullptr; }},
        {"Cam", [](Orv::Object *o) { return dynamic_cast<PsCam *>(o) != nullptr; }},
        {"Environ", [](Orv::Object *o) { return dynamic_cast<PsEnviron *>(o) != nullptr; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Orv::Object *obj = Orv::Object::NewObject(Symbol(c.name));
        ASSERT_NE(obj, nullptr);
        // Listed before anything else is checked, so a later failure cannot leak the object.
        mMade.push_back(obj);
        obj->SetName((std::string("the_") + c.name).c_str(), ObjectDir::sMainDir);
        EXPECT_TRUE(c.isConsoles(obj));
        EXPECT_STREQ(obj->ClassName().Str(), c.name);
        {
            // The captures live in their own scope, so each case starts with fresh ones.
            CaptureDebug debug;
            NoticeCatcher notices;
            obj->SetType("nosuch");
            std::string said = debug.Text();
            // The complaint may arrive as debug text or as a notice, so both are joined before the
            // search.
            for (const std::string &n : notices.Notices()) said += n;
#ifdef ORV_DEBUG
            std::string want = std::string(c.name) + ":" + PathName(obj) + " couldn't find type nosuch";
            EXPECT_NE(said.find(want), std::string::npos) << said;
#endif
            // Outside the ORV_DEBUG block: an unknown type must leave no definition in any build,
            // whatever is printed.
            EXPECT_EQ(obj->TypeDef(), nullptr);
            // Drops the expected complaint, or the silence checks below would fail on it.
            notices.Clear();
            debug.Clear();
            // An empty symbol means no type, which must be accepted without a message.
            obj->SetType(Symbol());
            EXPECT_EQ(obj->TypeDef(), nullptr);
            EXPECT_TRUE(notices.Notices().empty());
            EXPECT_EQ(debug.Text(), "");
        }
    }
}

}
