#pragma once
#include <cstdarg>
#include <string>

// How the graphics devices (DMA controller, VIF, GIF, GS, VU) report what the console would
// have done silently or hung on: a bad address, an unknown code, a wait that can never end.
// The device stops what failed first, so its state stays sound; the report reaches the handler
// once the device call that found it has returned, outside the devices' lock, so the handler
// may use the devices itself (an error screen drawn through DMA). The system installs the
// failure service as the handler; without one, the text goes to standard error and the
// program aborts.

typedef void DeviceFaultFunc(const char *text);
// The previous handler. Null restores the default.
DeviceFaultFunc *DeviceSetFaultHandler(DeviceFaultFunc *func);

// Records a fault (printf-style). Only the first fault of one device call is reported; the
// others follow it in the same text.
void DeviceFault(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Reports what was recorded, if anything (the devices' entry points call it on the way out).
void DeviceRaisePending();
bool DeviceFaultPending();

// The devices' one lock: recursive, held by every entry point while it changes device state.
// Device callbacks into the program (interrupt handlers, the vertical-blank callback) run
// without it.
class DeviceLock {
public:
    DeviceLock();
    ~DeviceLock();
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;
};

// An entry point: holds the lock while it lives and reports a recorded fault when the outermost
// one ends.
class DeviceCall {
public:
    DeviceCall();
    ~DeviceCall() noexcept(false);
    DeviceCall(const DeviceCall &) = delete;
    DeviceCall &operator=(const DeviceCall &) = delete;
};

// printf into a std::string.
std::string DeviceFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string DeviceVFormat(const char *format, va_list args);
