/*
 * Checks how named options are looked up in the global argument list gSystemArgs and removed from
 * it as they are read. The fixture saves that list, records modal messages in gNotes and sends
 * debug output to mOut; each test then sets its own command line and compares the results, the
 * messages and the arguments left over. Single queries come first, then a missing value, the check
 * for leftovers, and OptionProcessor, which combines these steps.
 */
#include "utl/Option.h"
#include "os/Debug.h"
#include "os/System.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/TextStream.h"
#include <string>
#include <vector>

namespace {

// Holds bare pointers, so the strings must outlive the list; the tests use literals.
typedef std::vector<const char *> Args;

std::vector<std::string> gNotes;

// Leaves fail as it came, so a failure stays one after it has been recorded.
void RecordModal(bool &fail, char *text) { gNotes.push_back(text); }
// Clears fail, which turns a failure into a notification: the code that failed its check carries
// on.
void SoftModal(bool &fail, char *text) {
    gNotes.push_back(text);
    fail = false;
}

// Copies into strings so that comparisons look at the text; comparing the lists directly would
// compare addresses.
std::vector<std::string> Strings(const Args &args) { return {args.begin(), args.end()}; }

class OptionTest : public testing::Test {
protected:
    void SetUp() override {
        mSavedArgs = gSystemArgs;
        gNotes.clear();
        mSavedModal = TheDebug.SetModalCallback(RecordModal);
        mSavedReflect = TheDebug.Reflect();
        TheDebug.SetReflect(&mOut);
    }
    // Debug output must stop going to mOut before the fixture is destroyed. The callback put back
    // is the one from before SetUp, even if a test has installed another since.
    void TearDown() override {
        TheDebug.SetReflect(mSavedReflect);
        TheDebug.SetModalCallback(mSavedModal);
        gSystemArgs = mSavedArgs;
    }

    Args mSavedArgs;
    Debug::ModalCallbackFunc *mSavedModal;
    TextStream *mSavedReflect;
    TextCapture mOut;
};

TEST_F(OptionTest, QueriesReadAndConsumeByName) {
    struct Case {
        const char *what;
        Args args;
        // A plain function pointer, which works because the lambdas capture nothing. Each returns
        // its result as text, so that strings, numbers and booleans fit one table; a boolean
        // becomes 0 or 1.
        std::string (*query)();
        std::string result;
        std::vector<std::string> left;
    } cases[] = {
        {"string with value", {"prog", "-a", "foo", "-b"}, [] { return std::string(OptionStr("a", "def")); },
         "foo", {"prog", "-b"}},
        {"string absent", {"prog", "-b"}, [] { return std::string(OptionStr("a", "def")); }, "def",
         {"prog", "-b"}},
        {"null default", {"prog"}, [] { return std::string(OptionStr("a", nullptr) ? "set" : "null"); },
         "null", {"prog"}},
        {"bool inverts its default", {"prog", "-x", "y"},
         [] { return std::to_string(OptionBool("x", true)); }, "0", {"prog", "y"}},
        {"bool absent", {"prog", "x"}, [] { return std::to_string(OptionBool("x", true)); }, "1",
         {"prog", "x"}},
        {"int hex", {"prog", "-n", "0x10"}, [] { return std::to_string(OptionInt("n", 5)); }, "16",
         {"prog"}},
        {"int octal", {"prog", "-n", "010"}, [] { return std::to_string(OptionInt("n", 5)); }, "8",
         {"prog"}},
        {"int negative", {"prog", "-n", "-3"}, [] { return std::to_string(OptionInt("n", 5)); }, "-3",
         {"prog"}},
        {"int not a number", {"prog", "-n", "abc"}, [] { return std::to_string(OptionInt("n", 5)); },
         "0", {"prog"}},
        {"int absent", {"prog"}, [] { return std::to_string(OptionInt("n", 5)); }, "5", {"prog"}},
        {"name must match whole", {"prog", "-ab", "--a", "a"},
         [] { return std::to_string(OptionBool("a", false)); }, "0", {"prog", "-ab", "--a", "a"}},
        {"program path is not an option", {"-a", "-b"},
         [] { return std::to_string(OptionBool("a", false)); }, "0", {"-a", "-b"}},
        {"first of two is taken", {"prog", "-a", "1", "-a", "2"},
         [] { return std::string(OptionStr("a", "def")); }, "1", {"prog", "-a", "2"}},
    };
    for (const Case &c : cases) {
        gSystemArgs = c.args;
        // Has to run before the next check, since the query itself removes arguments from the
        // list.
        EXPECT_EQ(c.query(), c.result) << c.what;
        EXPECT_EQ(Strings(gSystemArgs), c.left) << c.what;
    }

    // Each query takes an option once: the second sees what the first left.
    gSystemArgs = {"prog", "-a", "foo", "-a", "-v", "-v"};
    // Takes -a together with foo. The next call takes the second -a as a bare switch, and the
    // third finds none left and gives the default. The two -v go the same way, one for each call.
    EXPECT_STREQ(OptionStr("a", "def"), "foo");
    EXPECT_TRUE(OptionBool("a", false));
    EXPECT_STREQ(OptionStr("a", "def"), "def");
    EXPECT_TRUE(OptionBool("v", false));
    EXPECT_TRUE(OptionBool("v", false));
    EXPECT_FALSE(OptionBool("v", false));
    EXPECT_TRUE(gNotes.empty());
}

TEST_F(OptionTest, ValueOptionWithoutValueFailsAndGivesTheDefault) {
    gSystemArgs = {"prog", "-b", "-a"};
    const char *value = "unset";
    EXPECT_FAILS_WITH(value = OptionStr("a", "def"), "Error: i != gSystemArgs.end()");
    // The failure left OptionStr before it returned, so the assignment never took place.
    EXPECT_STREQ(value, "unset");
    // The name is removed before its value is looked for, so -a is gone although the query failed.
    EXPECT_EQ(Strings(gSystemArgs), (std::vector<std::string>{"prog", "-b"}));

    // With the failure turned into a notification, the caller still gets a safe value.
    TheDebug.SetModalCallback(SoftModal);
    gSystemArgs = {"prog", "-a"};
    EXPECT_STREQ(OptionStr("a", "def"), "def");
    ASSERT_EQ(gNotes.size(), 1u);
    EXPECT_NE(gNotes[0].find("i != gSystemArgs.end()"), std::string::npos);
    EXPECT_EQ(Strings(gSystemArgs), std::vector<std::string>{"prog"});
}

TEST_F(OptionTest, CheckReportsAndDropsLeftoverDashArguments) {
    gSystemArgs = {"prog", "file.dta", "-zz", "-q", "other"};
    OptionCheck();
    // One message for each leftover, in command line order. Arguments without a dash are neither
    // reported nor removed.
    EXPECT_EQ(gNotes, (std::vector<std::string>{"Unprocessed option -zz\n", "Unprocessed option -q\n"}));
    EXPECT_EQ(Strings(gSystemArgs), (std::vector<std::string>{"prog", "file.dta", "other"}));
}

TEST_F(OptionTest, ProcessorSetsTargetsAndReportsTheRest) {
    bool verbose = false, quiet = true, fast = true;
    OptionProcessor proc;
    proc.AddBool("verbose", verbose, true);
    proc.AddBool("quiet", quiet, true);
    proc.AddBool("slow", fast, false);
    gSystemArgs = {"prog", "-verbose", "-slow", "-unknown", "keep"};
    proc.Process();
    EXPECT_TRUE(verbose);
    // A missing option sets its target too, to the opposite of the value given to AddBool: quiet
    // started as true and, without -quiet on the line, becomes false.
    EXPECT_FALSE(quiet);
    // Here the value given is false, so finding -slow clears the target.
    EXPECT_FALSE(fast);
    EXPECT_EQ(gNotes, std::vector<std::string>{"Unprocessed option -unknown\n"});
    EXPECT_EQ(Strings(gSystemArgs), (std::vector<std::string>{"prog", "keep"}));
    EXPECT_EQ(mOut.mText, "");
    EXPECT_EQ(proc.Options().size(), 3u);
}

TEST_F(OptionTest, EmptyProcessorLeavesTheCommandLineAlone) {
    OptionProcessor proc;
    gSystemArgs = {"prog", "-zz", "--options"};
    // With no entries added, Process does nothing at all: even the unknown -zz is neither reported
    // nor dropped.
    proc.Process();
    EXPECT_EQ(Strings(gSystemArgs), (std::vector<std::string>{"prog", "-zz", "--options"}));
    EXPECT_TRUE(gNotes.empty());
    EXPECT_EQ(mOut.mText, "");
}

TEST_F(OptionTest, DoubleDashOptionsListsEntriesAndExits) {
    bool a = false, b = false;
    OptionProcessor proc;
    proc.AddBool("alpha", a, true);
    proc.AddBool("beta", b, true);
    for (int run = 0; run < 2; run++) {
        mOut.mText.clear();
        gSystemArgs = {"prog", "--options", "-alpha"};
        // Stays at -1 if Process returns normally, so 0 proves that it asked for an exit.
        int code = -1;
        try {
            proc.Process();
        } catch (const DebugExit &e) {
            code = e.Code();
        }
        EXPECT_EQ(code, 0) << "run " << run;
        // The options are read before the exit, even one that stands after --options.
        EXPECT_TRUE(a);
        // The listing entry is gone after each run, so it is listed once, not once per run.
        EXPECT_EQ(mOut.mText, "\t-alpha\n\t-beta\n\t--options\n") << "run " << run;
        EXPECT_EQ(proc.Options().size(), 2u);
    }
}

} // namespace
