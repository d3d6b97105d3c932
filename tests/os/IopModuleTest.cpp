/*
 * Feeds module lists written as script to the loader and checks which modules it loads, from which
 * device and with which arguments. The loader leaves a record per load attempt, which the fixture
 * turns into readable text for comparison. The disc flag, the host flag, the registered module and
 * the forced failure are global, so they are reset after each test.
 */
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "os/IopModule.h"
#include "os/System.h"
#include "platform/iop/IopModulesControl.h"
#include "support/Failure.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

int gStarts = 0;
// Stands in for a module's start function; the count shows that the load really ran it.
int CountingStart(int, char **) {
    gStarts++;
    return 0;
}

class IopModuleTest : public testing::Test {
protected:
    void SetUp() override {
        DataInit();
        IopClearModules();
        IopRegisterModule("ORV_synth_r", CountingStart);
        gStarts = 0;
        mCD = UsingCD();
    }
    void TearDown() override {
        SetUsingCD(mCD);
        gHostConfig = false;
        IopSetModuleFails("mtapman", false);
        IopUnregisterModule("ORV_synth_r");
        IopClearModules();
        for (DataArray *a : mParsed) a->Release();
        DataTerminate();
    }
    // Returns the first array in the text. It belongs to the parsed outer array, which is kept in
    // mParsed until TearDown, so callers must not release it.
    DataArray *List(const char *text) {
        DataArray *a = DataReadString(text);
        mParsed.push_back(a);
        return a->Array(0);
    }
    // Each argument ends in a zero byte, shown here as a bar: "port=1" and "slot" become
    // "port=1|slot|". A module without arguments leaves just the path and a space.
    std::vector<std::string> Loaded() const {
        std::vector<std::string> out;
        for (const IopLoadRecord &r : IopLoadRecords()) {
            std::string args = r.args;
            for (char &c : args)
                if (c == '\0') c = '|';
            out.push_back(r.path + " " + args);
        }
        return out;
    }
    bool mCD = false;
    std::vector<DataArray *> mParsed;
};

// Covers the forms an entry can take: a 0 after the path leaves the module out, arguments may be
// strings, symbols or commands in either kind of bracket, and % is replaced by the configuration
// letter, giving ORV_synth_r here.
const char *kList = "(iop_modules"
                    "  (\"iop/sio2man.irx\")"
                    "  (\"iop/mtapman.irx\" 0)"
                    "  (iop/padman.irx \"port=1\" slot)"
                    "  (\"iop/mcserv.irx\" {concat \"cfg=\" {file \"config/mc.dta\"}} (concat a b c))"
                    "  (\"iop/ORV_synth_%.irx\"))";

TEST_F(IopModuleTest, TheListReachesTheLoaderWithItsArguments) {
    SetUsingCD(false);
    EXPECT_TRUE(LoadIOPModules(List(kList)));
    EXPECT_EQ(Loaded(), (std::vector<std::string>{
                            "host0:iop/sio2man.irx ",
                            "host0:iop/padman.irx port=1|slot|",
                            "host0:iop/mcserv.irx cfg=host0:config/mc.dta|abc|",
                            "host0:iop/ORV_synth_r.irx ",
                        }));
    EXPECT_EQ(gStarts, 1);
}

TEST_F(IopModuleTest, AFailingModuleMakesTheResultFalseAndTheRestStillLoad) {
    SetUsingCD(false);
    IopSetModuleFails("mtapman", true);
    // The first module is made to fail and the second does not exist; both still leave a record,
    // with a negative result.
    DataArray *list = List("(l (\"iop/mtapman.irx\") (\"iop/nosuch.irx\") (\"iop/padman.irx\"))");
    EXPECT_FALSE(LoadIOPModules(list));
    const std::vector<IopLoadRecord> &r = IopLoadRecords();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_LT(r[0].result, 0);
    EXPECT_LT(r[1].result, 0);
    EXPECT_GT(r[2].result, 0);
}

TEST_F(IopModuleTest, HostConfigLoadsModulesFromTheHostWhileFilesStayOnTheDisc) {
    SetUsingCD(true);
    DataArray *list = List("(l (\"iop/padman.irx\" {file \"config/pad.dta\"}))");
    EXPECT_TRUE(LoadIOPModules(list));
    // The records pile up over both loads, so the same list appears first with disc paths and then
    // with host paths. UsingCD must read true again afterwards.
    gHostConfig = true;
    EXPECT_TRUE(LoadIOPModules(list));
    EXPECT_TRUE(UsingCD());
    EXPECT_EQ(Loaded(), (std::vector<std::string>{
                            "cdrom0:\\IOP\\PADMAN.IRX;1 cdrom0:\\CONFIG\\PAD.DTA;1|",
                            "host0:iop/padman.irx host0:config/pad.dta|",
                        }));
}

TEST_F(IopModuleTest, BadArgumentsFailClearly) {
    SetUsingCD(false);
    // The limits apply separately: 130 characters are too many for one argument, as are 70 + 70
    // joined by concat. Three arguments of 100 each pass alone, but with their terminators they
    // need 303 bytes, over the total of 256.
    std::string longText(130, 'x');
    std::string many = "(l (\"iop/padman.irx\"";
    for (int i = 0; i < 3; i++) many += " \"" + std::string(100, 'a' + i) + "\"";
    many += "))";
    struct Case {
        std::string list;
        const char *failure;
    } cases[] = {
        {"(l (\"iop/padman.irx\" 5))", "irx arg must be be either string or command"},
        {"(l (\"iop/padman.irx\" (join a b)))", "Illegal command in irx argument parser:join"},
        {"(l (\"iop/padman.irx\" \"" + longText + "\"))", "strlen"},
        {"(l (\"iop/padman.irx\" {concat \"" + std::string(70, 'a') + "\" \"" + std::string(70, 'b') + "\"}))",
         "strlen"},
        {many, "take more than 256 bytes"},
    };
    for (const Case &c : cases) {
        DataArray *list = List(c.list.c_str());
        EXPECT_FAILS_WITH(LoadIOPModules(list), c.failure);
    }
    EXPECT_TRUE(IopLoadRecords().empty()) << "nothing with bad arguments was loaded";
    EXPECT_EQ(GetConfigExt(), 'r');
}

} // namespace
