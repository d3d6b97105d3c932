/*
 * Loads sound-processor modules by name, without reading any file. IopRegisterModule ties a name
 * to a start function; IopLoadModule cuts the path down to that name, looks it up and runs the
 * function on a sound-processor thread while the caller waits. The console's driver modules just
 * get an id, as there is nothing to run. Every load with a path leaves a record, successful or
 * not. One lock guards the registry, and is let go while a start function runs.
 */
#include "platform/iop/IopModulesControl.h"
#include "platform/ee/Kernel.h"
#include "platform/ee/Scheduler.h"
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

// The console's driver modules that the configuration may list.
const char *const kDriverModules[] = {
    "sio2man", "padman", "mtapman", "mcman", "mcserv", "libsd", "sdrdrv",
    "usbd",    "usbkb",  "cdvdman", "cdvdfsv", "fileio", "iomanx",
};

struct Registry {
    std::mutex lock;
    std::map<std::string, IopModuleStart *> modules;
    std::set<std::string> failing;
    std::vector<IopLoadRecord> records;
    // Ids start at 1 because callers take only values above 0 as loaded.
    int nextId = 1;
};

Registry &R() {
    static Registry *sRegistry = new Registry;
    return *sRegistry;
}

// Reduces a path to the registry's key: what follows the last '/', '\\' or ':', up to a ';', in
// lower case and without its last extension. "cdrom0:\\DIR\\PADMAN.IRX;1" becomes "padman".
std::string ModuleName(const char *path) {
    const char *base = path;
    for (const char *c = path; *c; c++) {
        if (*c == '/' || *c == '\\' || *c == ':') base = c + 1;
    }
    std::string name;
    for (const char *c = base; *c && *c != ';'; c++) name += (char)tolower((unsigned char)*c);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

bool IsDriver(const std::string &name) {
    for (const char *d : kDriverModules)
        if (name == d) return true;
    return false;
}

// Lives on RunStart's stack and is shared with the start thread through its argument.
struct StartJob {
    IopModuleStart *start;
    std::vector<std::string> args;
    int result;
    int sema;
};

void StartThreadEntry(void *arg) {
    StartJob *job = (StartJob *)arg;
    std::vector<char *> argv;
    // The pointers lead into the job's own strings, so the module may write to its arguments. A
    // null ends the list, as in main's argv.
    for (std::string &a : job->args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    job->result = job->start((int)job->args.size(), argv.data());
    // Must come last: once signalled, RunStart may return, and the job goes with its stack.
    iSignalSema(job->sema);
}

// Runs the module's start on a sound-processor thread; the calling main-processor thread waits,
// as the console's loader call does.
int RunStart(IopModuleStart *start, const char *path, const std::string &block) {
    StartJob job;
    job.start = start;
    job.result = -1;
    // The first argument is the path as the caller gave it, not the reduced name.
    job.args.push_back(path);
    size_t from = 0;
    while (from < block.size()) {
        // Cuts the block at its NULs: "a=1\0b=2\0" gives "a=1" and "b=2". The final NUL adds no
        // empty argument, and a text without one runs to the end of the block.
        size_t end = block.find('\0', from);
        if (end == std::string::npos) end = block.size();
        job.args.push_back(block.substr(from, end - from));
        from = end + 1;
    }
    SemaParam sp = {};
    // Starts at 0, so the wait below blocks until the start thread signals. This is a
    // main-processor semaphore, as it is the main processor's thread that waits.
    sp.initCount = 0;
    sp.maxCount = 1;
    job.sema = CreateSema(&sp);
    if (job.sema < 0) return kIopErrStartFailed;
    SchedThreadParams params = {};
    params.entry = StartThreadEntry;
    params.priority = kIopModuleStartPriority;
    params.stackSize = 0x1000;
    params.autoDelete = true;
    int thread = Sched::CreateThread(kCpuIOP, params);
    if (thread < 0 || Sched::StartThread(kCpuIOP, thread, &job) < 0) {
        DeleteSema(job.sema);
        return kIopErrStartFailed;
    }
    int waited = WaitSema(job.sema);
    DeleteSema(job.sema);
    if (waited < 0) return kIopErrStartFailed;
    return job.result;
}

}

void IopRegisterModule(const char *name, IopModuleStart *start) {
    Registry &r = R();
    std::lock_guard<std::mutex> lk(r.lock);
    // The name is reduced like a path, so its case and extension don't matter. Registering a name
    // again replaces its start function.
    r.modules[ModuleName(name)] = start;
}

void IopUnregisterModule(const char *name) {
    Registry &r = R();
    std::lock_guard<std::mutex> lk(r.lock);
    r.modules.erase(ModuleName(name));
}

void IopSetModuleFails(const char *name, bool fail) {
    Registry &r = R();
    std::lock_guard<std::mutex> lk(r.lock);
    if (fail) {
        r.failing.insert(ModuleName(name));
    } else {
        r.failing.erase(ModuleName(name));
    }
}

bool IopModuleAvailable(const char *path) {
    if (!path) return false;
    Registry &r = R();
    std::string name = ModuleName(path);
    std::lock_guard<std::mutex> lk(r.lock);
    // A name set to fail is unavailable even when it is registered or a driver.
    return !r.failing.count(name) && (r.modules.count(name) || IsDriver(name));
}

int IopLoadModule(const char *path, int argLength, const char *args) {
    Registry &r = R();
    if (!path) return kIopErrNoModule;
    IopLoadRecord rec;
    rec.path = path;
    rec.name = ModuleName(path);
    // Null args are fine only with a length of 0; a negative length is refused.
    bool argsOk = argLength >= 0 && (argLength == 0 || args);
    if (argsOk && argLength > 0) rec.args.assign(args, argLength);
    IopModuleStart *start = nullptr;
    size_t index;
    {
        std::lock_guard<std::mutex> lk(r.lock);
        // The order decides: bad arguments come first, then a forced failure, then a registered
        // module, which goes before a driver of the same name.
        if (!argsOk) {
            rec.result = kIopErrArgs;
        } else if (r.failing.count(rec.name)) {
            rec.result = kIopErrInjected;
        } else if (r.modules.count(rec.name)) {
            start = r.modules[rec.name];
            rec.result = 0;
        } else if (IsDriver(rec.name)) {
            rec.result = r.nextId++;
        } else {
            rec.result = kIopErrNoModule;
        }
        // The record is added before the start runs, so records keep the order of the calls; the
        // index finds it again for the final result.
        index = r.records.size();
        r.records.push_back(rec);
    }
    if (!start) return rec.result;
    // Runs without the lock: a start function that registers or loads a module would otherwise
    // block on it for good.
    int started = RunStart(start, path, rec.args);
    std::lock_guard<std::mutex> lk(r.lock);
    // Only the two resident results give an id; any other value counts as a failed start.
    bool resident = started == kIopResidentEnd || started == kIopRemovableResidentEnd;
    int result = resident ? r.nextId++ : kIopErrStartFailed;
    // The records may have been cleared during the start, which would leave the index past the
    // end.
    if (index < r.records.size()) r.records[index].result = result;
    return result;
}

// This is the registry's own list, not a copy: later loads and clears change it.
const std::vector<IopLoadRecord> &IopLoadRecords() { return R().records; }

// Only the records go. Registered modules, forced failures and the id counter stay, so ids aren't
// used again after a reboot.
void IopClearModules() {
    Registry &r = R();
    std::lock_guard<std::mutex> lk(r.lock);
    r.records.clear();
}
