/*
 * Finds dash arguments in gSystemArgs and erases the ones it uses, so what remains is unclaimed.
 * The query functions and the registered entries all go through FindOption. Other queries must run
 * before OptionProcessor::Process, whose OptionCheck erases the leftover dash arguments.
 */
#include "utl/Option.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/SystemArgs.h"
#include <cstdlib>
#include <cstring>

namespace {

// Element 0 is the program path, never an option.
std::vector<const char *>::iterator FirstArg() {
    // On an empty vector begin() + 1 would point past the end.
    return gSystemArgs.empty() ? gSystemArgs.end() : gSystemArgs.begin() + 1;
}

bool IsDashArg(const char *arg) { return arg && arg[0] == '-'; }

} // namespace

std::vector<const char *>::iterator FindOption(const char *name) {
    if (!name) return gSystemArgs.end();
    for (auto i = FirstArg(); i != gSystemArgs.end(); ++i) {
        if (IsDashArg(*i) && strcmp(*i + 1, name) == 0) return i;
    }
    return gSystemArgs.end();
}

bool OptionBool(const char *name, bool def) {
    auto i = FindOption(name);
    if (i == gSystemArgs.end()) return def;
    gSystemArgs.erase(i);
    return !def;
}

const char *OptionStr(const char *name, const char *def) {
    auto i = FindOption(name);
    if (i == gSystemArgs.end()) return def;
    // The erase returns the position of the value. If the option came last there is none: the
    // option is still consumed, and def is returned.
    i = gSystemArgs.erase(i);
    if (!ORV_CHECK(i != gSystemArgs.end())) return def;
    const char *value = *i;
    gSystemArgs.erase(i);
    return value;
}

int OptionInt(const char *name, int def) {
    const char *value = OptionStr(name, nullptr);
    if (!value) return def;
    // Base 0 reads prefixes: "0x10" gives 16, "010" gives 8, and text with no number gives 0.
    return (int)strtol(value, nullptr, 0);
}

void OptionCheck() {
    for (auto i = FirstArg(); i != gSystemArgs.end();) {
        if (IsDashArg(*i)) {
            DebugNotify(MakeString("Unprocessed option %s\n", *i));
            // After the erase, i is already at the next argument; another ++ would skip it.
            i = gSystemArgs.erase(i);
        } else {
            ++i;
        }
    }
}

// OptionBool returns the opposite of its default when the option is present, so passing !mValue
// yields mValue then and !mValue otherwise.
void BoolOption::Process() { *mTarget = OptionBool(mName, !mValue); }

void BoolOption::List() { DebugPrint(MakeString("\t-%s\n", mName)); }

OptionProcessor::~OptionProcessor() {
    for (Option *o : mOptions) delete o;
    mOptions.clear();
}

void OptionProcessor::AddBool(const char *name, bool &target, bool valueWhenPresent) {
    mOptions.push_back(new BoolOption(name, target, valueWhenPresent));
}

namespace {

// The listing entry points at a local flag: it must not outlive the call that added it.
class ListingEntry {
public:
    ListingEntry(std::vector<Option *> &options, Option *entry) : mOptions(options), mEntry(entry) {
        mOptions.push_back(entry);
    }
    // Removes the entry before deleting it, so ~OptionProcessor does not delete it again.
    ~ListingEntry() {
        for (auto i = mOptions.begin(); i != mOptions.end(); ++i) {
            if (*i == mEntry) {
                mOptions.erase(i);
                break;
            }
        }
        delete mEntry;
    }

private:
    std::vector<Option *> &mOptions;
    Option *mEntry;
};

} // namespace

void OptionProcessor::Process() {
    if (mOptions.empty()) return;
    bool list = false;
    {
        // FindOption strips one dash, so the command line says "--options".
        ListingEntry entry(mOptions, new BoolOption("-options", list, true));
        for (size_t i = 0; i < mOptions.size(); i++) mOptions[i]->Process();
        OptionCheck();
        if (list) {
            for (size_t i = 0; i < mOptions.size(); i++) mOptions[i]->List();
        }
    }
    // Quits outside the scope, once the temporary entry has left mOptions.
    if (list) DebugQuit(0);
}
