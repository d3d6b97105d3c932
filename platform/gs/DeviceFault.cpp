/*
 * Gathers device faults as text while a call runs and hands them to one handler once the call is
 * over. A recorded fault waits in gPending under the recursive lock; when a thread's outermost
 * DeviceCall ends, it lets go of the lock and DeviceRaisePending passes the text on. DeviceLock
 * takes the same lock but reports nothing, so a fault recorded under it alone waits for a later
 * raise.
 */
#include "platform/gs/DeviceFault.h"
#include "platform/ee/ClockControl.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <atomic>
#include <mutex>

namespace {

void DefaultFault(const char *text) {
    fprintf(stderr, "device: %s\n", text);
    fflush(stderr);
    abort();
}

DeviceFaultFunc *gHandler = DefaultFault;
std::string gPending;
// Read without the lock: every device asks between each step of its work.
std::atomic<bool> gHasPending{false};
thread_local int tDepth = 0;

// Allocated once and never freed, so code running during program exit can still lock it.
std::recursive_mutex &Lock() {
    static std::recursive_mutex *sLock = new std::recursive_mutex;
    return *sLock;
}

}

std::string DeviceVFormat(const char *format, va_list args) {
    char buf[512];
    va_list copy;
    // The first vsnprintf uses up its argument list, so it gets a copy and args stays fresh for
    // the second pass. 511 characters fit buf; 512 need the larger string.
    va_copy(copy, args);
    int n = vsnprintf(buf, sizeof(buf), format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (n < (int)sizeof(buf)) return std::string(buf, n);
    std::string s(n + 1, '\0');
    vsnprintf(&s[0], s.size(), format, args);
    s.resize(n);
    return s;
}

DeviceFaultFunc *DeviceSetFaultHandler(DeviceFaultFunc *func) {
    std::lock_guard<std::recursive_mutex> lk(Lock());
    DeviceFaultFunc *old = gHandler;
    gHandler = func ? func : DefaultFault;
    return old == DefaultFault ? nullptr : old;
}

void DeviceFault(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = DeviceVFormat(format, args);
    va_end(args);
    std::lock_guard<std::recursive_mutex> lk(Lock());
    if (gHasPending) {
        // Later faults of the same call are usually consequences of the first.
        if (gPending.size() < 2048) gPending += "; then: " + text;
        return;
    }
    gPending = text;
    gHasPending = true;
}

bool DeviceFaultPending() { return gHasPending.load(std::memory_order_acquire); }

void DeviceRaisePending() {
    std::string text;
    DeviceFaultFunc *handler;
    {
        std::lock_guard<std::recursive_mutex> lk(Lock());
        if (!gHasPending) return;
        // Emptied before the handler runs, so a fault the handler causes starts a new record.
        text.swap(gPending);
        gHasPending = false;
        handler = gHandler;
    }
    handler(text.c_str());
}

DeviceLock::DeviceLock() {
    Lock().lock();
    ClockHoldTurn();
}
DeviceLock::~DeviceLock() {
    ClockReleaseTurn();
    Lock().unlock();
}

DeviceCall::DeviceCall() {
    Lock().lock();
    ClockHoldTurn();
    tDepth++;
}

// The handler may throw, and a destructor that is noexcept by default would then terminate the
// program. During unwinding the fault stays pending.
DeviceCall::~DeviceCall() noexcept(false) {
    tDepth--;
    ClockReleaseTurn();
    Lock().unlock();
    // Only the outermost call reports, and never while an exception is already on its way.
    if (tDepth == 0 && std::uncaught_exceptions() == 0) DeviceRaisePending();
}

std::string DeviceFormat(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = DeviceVFormat(format, args);
    va_end(args);
    return s;
}
