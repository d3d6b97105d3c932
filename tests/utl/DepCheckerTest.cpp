/*
 * Checks when DepChecker asks for a rebuild, by giving a built file and its source chosen
 * modification times, or removing one, and asking again for each pair.
 */
#include "obj/ScriptTestSupport.h"
#include "os/System.h"
#include "utl/DepChecker.h"
#include <utime.h>

namespace {

void SetTime(const char *file, long seconds) {
    utimbuf t = {seconds, seconds};
    ASSERT_EQ(utime(file, &t), 0) << file;
}

TEST(DepCheckerTest, BuildsWhenTheSourceIsNewerOrAnythingIsMissing) {
    ScratchDir dir("dep");
    dir.Write("built.bin", "b");
    dir.Write("source.txt", "s");
    // A fixed time keeps the cases independent of the clock.
    const long kBase = 1700000000;
    struct Case {
        const char *what;
        long builtTime; // 0: no built file
        long sourceTime; // 0: no source file
        bool needsBuild;
    };
    const Case cases[] = {
        {"same time", kBase, kBase, false},
        {"source newer", kBase, kBase + 1, true},
        {"source older", kBase + 60, kBase, false},
        {"no built file", 0, kBase, true},
        {"no source", kBase, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written again for each case, because an earlier one may have removed either file.
        dir.Write("built.bin", "b");
        dir.Write("source.txt", "s");
        if (c.builtTime) {
            SetTime("built.bin", c.builtTime);
        } else {
            remove("built.bin");
        }
        if (c.sourceTime) {
            SetTime("source.txt", c.sourceTime);
        } else {
            remove("source.txt");
        }
        DepChecker checker("built.bin");
        EXPECT_EQ(checker.NeedsBuild("source.txt"), c.needsBuild);
    }

    // From disc nothing is rebuilt.
    dir.Write("source.txt", "s");
    // A missing built file asks for a build in the table above, so a false answer here can come
    // only from the disc setting, which is reset before the check.
    remove("built.bin");
    SetUsingCD(true);
    bool fromDisc = DepChecker("built.bin").NeedsBuild("source.txt");
    SetUsingCD(false);
    EXPECT_FALSE(fromDisc);
}

}
