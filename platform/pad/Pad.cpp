/*
 * Keeps a table of simulated controllers, gPorts, which the input sources write and the scePad and
 * sceMtap calls read. The state, request and read calls first bring the sources up to the clock,
 * then derive the port's state from the table and refuse when it does not allow the operation. A
 * timeline applies its events through the Pad functions that are also open to outside callers, so
 * scripted and direct input follow the same path. Requests finish lazily: nothing runs in the
 * background, and a due request is settled when a later call asks for the state. A port reads as
 * disconnected until scePadInit and then scePadPortOpen have succeeded.
 */
#include "platform/pad/Pad.h"
#include "platform/ee/Clock.h"
#include "platform/host/HostInput.h"
#include "platform/kbd/KbdDevice.h"
#include "platform/input/InputTimeline.h"
#include "platform/pad/PadDevice.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A controller plugged in is found, and answers, this long after: at its first read, so a
// timeline's press at the plug's own time is read with it.
const uint64_t kFindCycles = 0;
// A mode, actuator or pressure request is busy this long.
const uint64_t kRequestCycles = ClockMsToCycles(5);

enum Request { kReqNone, kReqAnalog, kReqAlign, kReqPressure };

// Holds both the controller's own state and what the library has done to it. Plugging replaces all
// of it except opened, which belongs to the program's use of the port.
struct Device {
    PadModel model = kPadModelNone;
    uint64_t plugged = 0;
    bool analog = false;
    bool aligned = false;
    bool pressure = false;
    unsigned buttons = 0;
    // In read order: right X, right Y, left X, left Y.
    unsigned char sticks[4] = {kPadStickCentre, kPadStickCentre, kPadStickCentre, kPadStickCentre};
    // Counts down only on reads that would otherwise have succeeded; a read of a disconnected or
    // busy pad does not use one up.
    int failReads = 0;
    int motorSmall = -1;
    int motorLarge = -1;
    bool opened = false;
    Request request = kReqNone;
    // Clock time at which the request completes; it means something only while request is not
    // kReqNone.
    uint64_t requestDone = 0;
    int requestState = scePadReqStateComplete;
};

// multitap says one is attached, mtapOpen that the program opened it. Slots 1 to 3 are reachable
// only when both are true.
struct Port {
    Device slots[kPadSlots];
    bool multitap = false;
    bool mtapOpen = false;
    uint64_t mtapPlugged = 0;
};

Port gPorts[kPadPorts];
bool gInit = false;
std::vector<std::unique_ptr<PadSource>> gSources;
// Some source is a host device a person presses; kept as the sources change.
bool gPersonPresent = false;
bool gTimelineQuit = false;

// Must run after each change to gSources, since PadPersonPresent returns the cached answer.
void NoteSources() {
    gPersonPresent = false;
    for (const auto &s : gSources) gPersonPresent = gPersonPresent || s->Interactive();
}
// Set while sources are being updated, so that a library call made from inside a source's Update
// does not start a second, nested pass.
bool gRefreshing = false;

bool ValidPad(int port, int slot) { return port >= 0 && port < kPadPorts && slot >= 0 && slot < kPadSlots; }

// The device as the library sees it: null when the port or slot is out of range.
Device *At(int port, int slot) { return ValidPad(port, slot) ? &gPorts[port].slots[slot] : nullptr; }

void Refresh() { PadUpdateSources(); }

} // namespace

void PadUpdateSources() {
    if (gRefreshing) return;
    gRefreshing = true;
    uint64_t now = ClockCycles();
    // Indexing, unlike an iterator, survives a source being added during an Update, which may
    // reallocate the vector; the added source is then updated in this same pass.
    for (size_t i = 0; i < gSources.size(); i++) gSources[i]->Update(now);
    gRefreshing = false;
}

namespace {

// Relies on the order of PadModel: the values from kPadModelDualShock up have sticks. A new model
// without them must be numbered below it.
bool HasAnalog(const Device &d) { return d.model >= kPadModelDualShock; }
bool HasMotors(const Device &d) { return d.model == kPadModelDualShock || d.model == kPadModelDualShock2; }

// Finishes a request whose time has come.
void SettleRequest(Device &d, uint64_t now) {
    if (d.request == kReqNone || now < d.requestDone) return;
    switch (d.request) {
    case kReqAnalog: d.analog = true; break;
    case kReqAlign: d.aligned = true; break;
    case kReqPressure: d.pressure = true; break;
    default: break;
    }
    d.request = kReqNone;
    d.requestState = scePadReqStateComplete;
}

// Does not update the sources, so callers do that first. It is not a pure query: it also settles a
// request whose time has come.
int State(int port, int slot) {
    Device *d = At(port, slot);
    if (!gInit || !d || !d->opened || d->model == kPadModelNone) return scePadStateDiscon;
    const Port &p = gPorts[port];
    // Without a multitap only the port itself, slot 0, is there.
    if (slot > 0 && !(p.multitap && p.mtapOpen)) return scePadStateDiscon;
    uint64_t now = ClockCycles();
    // A pad behind a multitap counts from the later of the two arrivals: plugged at cycle 100 with
    // the multitap changed at 300, it counts from 300. Slot 0 ignores the multitap's time.
    uint64_t since = std::max(d->plugged, slot > 0 ? p.mtapPlugged : 0);
    if (now < since + kFindCycles) return scePadStateFindPad;
    SettleRequest(*d, now);
    if (d->request != kReqNone) return scePadStateExecCmd;
    return scePadStateStable;
}

// The device when it can take a request now, else null.
Device *Idle(int port, int slot) {
    // Sources come first, so that a plug or unplug due by now decides whether the request is
    // accepted.
    Refresh();
    if (State(port, slot) != scePadStateStable) return nullptr;
    return At(port, slot);
}

// Expects a device obtained from Idle, which ensures that no pending request is overwritten. The
// returned 1 means accepted, not finished; the effect comes in SettleRequest.
int StartRequest(Device &d, Request r) {
    d.request = r;
    d.requestDone = ClockCycles() + kRequestCycles;
    d.requestState = scePadReqStateBusy;
    return 1;
}

// The guitar's bit is added here rather than stored, so a release or hold event cannot clear it
// and PadButtons does not report it.
unsigned HeldButtons(const Device &d) {
    unsigned b = d.buttons & 0xFFFF;
    // The guitar's switch for direction-left is closed at rest.
    if (d.model == kPadModelGuitar) b |= 1u << 15;
    return b;
}

// The twelve pressure bytes in read order and the button bit each belongs to.
const int kPressureBits[12] = {13, 15, 12, 14, 4, 5, 6, 7, 2, 3, 0, 1};

// Plays each event once, in list order. The list has to be sorted by cycle, because an event that
// is not yet due holds back those after it.
class TimelineSource : public PadSource {
public:
    // Swaps the events out of the caller's vector instead of copying them. Event times are
    // relative to this moment unless a clock is given.
    TimelineSource(std::vector<InputEvent> &events, PadTimelineClock *clock = nullptr)
        : mStart(ClockCycles()), mNext(0), mClock(clock) {
        mEvents.swap(events);
    }
    virtual void Update(uint64_t cycle) {
        if (mClock) {
            // The comparison is signed because the clock may be negative before its start; as an
            // unsigned number such a time would be huge and play everything at once. A clock that
            // moves back does not replay events, since mNext only grows.
            int64_t now = mClock();
            while (mNext < mEvents.size() && (int64_t)mEvents[mNext].cycle <= now) Apply(mEvents[mNext++]);
            return;
        }
        while (mNext < mEvents.size() && mStart + mEvents[mNext].cycle <= cycle) Apply(mEvents[mNext++]);
    }

private:
    // Program, keyboard and multitap events return early; only pad events reach the second switch.
    // For a multitap, any operation other than a plug removes it.
    static void Apply(const InputEvent &e) {
        switch (e.target) {
        case InputEvent::kProgram: gTimelineQuit = true; return;
        case InputEvent::kKeyboard: KbdApplyEvent(e); return;
        case InputEvent::kMultitap: PadSetMultitap(e.port, e.op == InputEvent::kPlug); return;
        case InputEvent::kPad: break;
        }
        switch (e.op) {
        case InputEvent::kPlug: PadPlug(e.port, e.slot, (PadModel)e.model, e.analog); break;
        case InputEvent::kUnplug: PadUnplug(e.port, e.slot); break;
        // Press adds bits, release clears them and hold replaces the whole set: from 0x3, pressing
        // 0x4 gives 0x7, releasing 0x1 gives 0x6, and holding 0x8 gives 0x8.
        case InputEvent::kPress: PadSetButtons(e.port, e.slot, PadButtons(e.port, e.slot) | e.buttons); break;
        case InputEvent::kRelease: PadSetButtons(e.port, e.slot, PadButtons(e.port, e.slot) & ~e.buttons); break;
        case InputEvent::kHold: PadSetButtons(e.port, e.slot, e.buttons); break;
        case InputEvent::kStick: PadSetStick(e.port, e.slot, e.stick, e.x, e.y); break;
        case InputEvent::kFail: PadFailReads(e.port, e.slot, e.count); break;
        default: break;
        }
    }
    uint64_t mStart;
    size_t mNext;
    PadTimelineClock *mClock;
    std::vector<InputEvent> mEvents;
};

} // namespace

// ---- The library.

int scePadInit(int) {
    gInit = true;
    return 1;
}

// Closes every pad port, so each must be opened again after the next scePadInit. The controllers
// themselves stay plugged in.
int scePadEnd() {
    gInit = false;
    for (Port &p : gPorts)
        for (Device &d : p.slots) d.opened = false;
    return 1;
}

// Fails on a port that is already open. The buffer is only checked for null, as scePadRead writes
// straight to its caller's memory; a port can be opened with no controller in it.
int scePadPortOpen(int port, int slot, void *dmaBuffer) {
    Device *d = At(port, slot);
    if (!gInit || !d || !dmaBuffer || d->opened) return 0;
    d->opened = true;
    return 1;
}

int scePadPortClose(int port, int slot) {
    Device *d = At(port, slot);
    if (!d || !d->opened) return 0;
    d->opened = false;
    return 1;
}

int scePadGetState(int port, int slot) {
    Refresh();
    return State(port, slot);
}

int scePadGetReqState(int port, int slot) {
    Refresh();
    Device *d = At(port, slot);
    if (!d) return scePadReqStateFaild;
    // Called for its side effect: it settles a due request, without which a program polling only
    // this function would see busy forever.
    State(port, slot);
    return d->requestState;
}

int scePadInfoMode(int port, int slot, int term, int offs) {
    Refresh();
    int state = State(port, slot);
    // A pad with a request in progress is not stable, so every term gives 0 until the request
    // completes.
    if (state != scePadStateStable && state != scePadStateFindCTP1) return 0;
    const Device &d = *At(port, slot);
    int modes = HasAnalog(d) ? 2 : 0;
    switch (term) {
    case InfoModeCurID: return d.analog ? kPadIdAnalog : kPadIdDigital;
    case InfoModeCurExID: return 0;
    case InfoModeCurExOffs: return d.analog ? 1 : 0;
    case InfoModeIdTable:
        // A pad with sticks has two modes, digital at 0 and analog at 1; a buttons-only pad has a
        // count of 0 and gives -1 for every index.
        if (offs == -1) return modes;
        if (offs >= 0 && offs < modes) return offs == 0 ? kPadIdDigital : kPadIdAnalog;
        return -1;
    default: return 0;
    }
}

int scePadSetMainMode(int port, int slot, int offs, int lock) {
    Device *d = Idle(port, slot);
    if (!d || !HasAnalog(*d) || offs < 0 || offs > 1) return 0;
    // Going digital takes effect at once and ends pressure mode too, since pressures are sent only
    // along with the sticks. Going analog is a timed request.
    if (offs == 0) {
        d->analog = d->pressure = false;
        return 1;
    }
    return StartRequest(*d, kReqAnalog);
}

int scePadInfoAct(int port, int slot, int actno, int) {
    Device *d = Idle(port, slot);
    if (!d || !HasMotors(*d) || !d->analog) return 0;
    return actno == -1 ? 2 : (actno == 0 || actno == 1) ? 1 : 0;
}

// The contents of data are not used: scePadSetActDirect takes fixed positions, byte 0 for the
// small motor and byte 1 for the large.
int scePadSetActAlign(int port, int slot, const unsigned char *data) {
    Device *d = Idle(port, slot);
    if (!d || !data || !HasMotors(*d) || !d->analog) return 0;
    return StartRequest(*d, kReqAlign);
}

int scePadSetActDirect(int port, int slot, const unsigned char *data) {
    Device *d = Idle(port, slot);
    // Needs an align request that has completed, not merely been accepted; until then Idle returns
    // null because the pad is busy.
    if (!d || !data || !HasMotors(*d) || !d->aligned) return 0;
    // Actuator 0 is the small motor (on or off), actuator 1 the large one.
    d->motorSmall = data[0];
    d->motorLarge = data[1];
    return 1;
}

int scePadInfoPressMode(int port, int slot) {
    Device *d = Idle(port, slot);
    return d && d->model == kPadModelDualShock2 && d->analog ? 1 : 0;
}

int scePadEnterPressMode(int port, int slot) {
    Device *d = Idle(port, slot);
    if (!d || d->model != kPadModelDualShock2 || !d->analog) return 0;
    return StartRequest(*d, kReqPressure);
}

int scePadExitPressMode(int port, int slot) {
    Device *d = Idle(port, slot);
    if (!d || !d->pressure) return 0;
    d->pressure = false;
    return 1;
}

// On failure data is left untouched; on success all kPadReadSize bytes are written, so the buffer
// must hold at least 32.
int scePadRead(int port, int slot, unsigned char *data) {
    Refresh();
    int state = State(port, slot);
    if (!data || (state != scePadStateStable && state != scePadStateFindCTP1)) return 0;
    Device &d = *At(port, slot);
    if (d.failReads > 0) {
        d.failReads--;
        return 0;
    }
    memset(data, 0, kPadReadSize);
    unsigned b = HeldButtons(d);
    // Counts the 16-bit units after the mode byte: 2 button bytes make 1, 4 stick bytes bring it
    // to 3, and 12 pressures to 9. The mode byte is thus 0x41 digital, 0x73 analog or 0x79 with
    // pressure.
    int halfwords = !d.analog ? 1 : d.pressure ? 9 : 3;
    data[0] = 0;
    data[1] = (unsigned char)(((d.analog ? kPadIdAnalog : kPadIdDigital) << 4) | halfwords);
    // The high button byte goes first, and a held button reads as 0: buttons 0x4001 give 0xBF,
    // then 0xFE.
    data[2] = (unsigned char)~(b >> 8);
    data[3] = (unsigned char)~b;
    if (d.analog) memcpy(data + 4, d.sticks, 4);
    if (d.pressure) {
        // Sources supply no degrees of pressure, so a held button reads as full, 255, and the
        // others as 0.
        for (int i = 0; i < 12; i++) data[8 + i] = (b >> kPressureBits[i]) & 1 ? 255 : 0;
    }
    return kPadReadSize;
}

int sceMtapInit() { return 1; }

int sceMtapPortOpen(int port) {
    if (port < 0 || port > 3) return 0;
    // Ports 2 and 3 are accepted but have no entry in gPorts, so opening them changes nothing.
    if (port < kPadPorts) gPorts[port].mtapOpen = true;
    return 1;
}

int sceMtapPortClose(int port) {
    if (port < 0 || port > 3) return 0;
    if (port < kPadPorts) gPorts[port].mtapOpen = false;
    return 1;
}

int sceMtapGetConnection(int port) {
    Refresh();
    if (port < 0 || port >= kPadPorts || !gPorts[port].mtapOpen) return 0;
    return gPorts[port].multitap ? 1 : 0;
}

// ---- The stand-in's controls.

void PadPlug(int port, int slot, PadModel model, bool analog) {
    // Starting from a fresh Device drops held buttons, stick positions, motor values, pending
    // failures and any request in progress. Keeping opened lets the program find a replugged pad
    // without opening the port again.
    Device *d = At(port, slot);
    if (!d) return;
    bool opened = d->opened;
    *d = Device();
    d->opened = opened;
    d->model = model;
    d->plugged = ClockCycles();
    // A guitar has no digital mode to start in.
    d->analog = (analog || model == kPadModelGuitar) && HasAnalog(*d);
    // The guitar's left stick X is pinned far left; its Y is the whammy bar, at rest centred.
    if (model == kPadModelGuitar) d->sticks[2] = 0;
}

// The slot becomes a fresh Device with no model, so an open port stays open and reads as
// disconnected.
void PadUnplug(int port, int slot) { PadPlug(port, slot, kPadModelNone); }

void PadSetButtons(int port, int slot, unsigned buttons) {
    if (Device *d = At(port, slot)) d->buttons = buttons & 0xFFFF;
}

unsigned PadButtons(int port, int slot) {
    Device *d = At(port, slot);
    return d ? d->buttons : 0;
}

void PadSetStick(int port, int slot, int stick, int x, int y) {
    Device *d = At(port, slot);
    if (!d || stick < 0 || stick > 1) return;
    // Offset in the read order, where the right stick comes first: left is at 2 and 3, right at 0
    // and 1. Values are clamped, so 300 becomes 255 and -5 becomes 0.
    int at = stick == 0 ? 2 : 0;
    // The guitar has no left stick: only the whammy, on its Y, moves; X stays pinned.
    if (stick != 0 || d->model != kPadModelGuitar) d->sticks[at] = (unsigned char)std::max(0, std::min(255, x));
    d->sticks[at + 1] = (unsigned char)std::max(0, std::min(255, y));
}

void PadSetMultitap(int port, bool present) {
    // Repeating the present state does nothing, so it does not restart the multitap's plug time.
    // Controllers in slots 1 to 3 stay in the table when it is removed.
    if (port < 0 || port >= kPadPorts || gPorts[port].multitap == present) return;
    gPorts[port].multitap = present;
    gPorts[port].mtapPlugged = ClockCycles();
}

void PadFailReads(int port, int slot, int count) {
    if (Device *d = At(port, slot)) d->failReads = std::max(0, count);
}

void PadMotors(int port, int slot, int &small, int &large) {
    Device *d = At(port, slot);
    small = d ? d->motorSmall : -1;
    large = d ? d->motorLarge : -1;
}

PadModel PadModelAt(int port, int slot) {
    Device *d = At(port, slot);
    return d ? d->model : kPadModelNone;
}

// Open flags survive because they reflect calls the program has made and may not repeat; gInit is
// likewise left alone.
void PadReset() {
    gSources.clear();
    gTimelineQuit = false;
    NoteSources();
    for (Port &p : gPorts) {
        bool mtapOpen = p.mtapOpen;
        bool opened[kPadSlots];
        for (int s = 0; s < kPadSlots; s++) opened[s] = p.slots[s].opened;
        p = Port();
        p.mtapOpen = mtapOpen;
        for (int s = 0; s < kPadSlots; s++) p.slots[s].opened = opened[s];
    }
    KbdReset();
}

// Takes ownership, so the source must come from new and the caller must not delete it. A null
// source is ignored.
void PadAddSource(PadSource *source) {
    if (source) gSources.emplace_back(source);
    NoteSources();
}

// Destroys the source, leaving the caller's pointer dangling. A pointer that is not in the list
// does nothing.
void PadRemoveSource(PadSource *source) {
    for (auto it = gSources.begin(); it != gSources.end(); ++it) {
        if (it->get() == source) {
            gSources.erase(it);
            NoteSources();
            return;
        }
    }
}

// The source is added only once the file has been read, so a failure leaves the current input
// unchanged. Sources already playing are kept and run alongside.
bool PadPlayTimeline(const char *path, std::string &error) {
    std::vector<InputEvent> events;
    if (!InputTimelineRead(path, events, error)) return false;
    PadAddSource(new TimelineSource(events));
    return true;
}

bool PadPlayTimelineOnClock(const char *path, PadTimelineClock *clock, std::string &error) {
    std::vector<InputEvent> events;
    if (!InputTimelineRead(path, events, error)) return false;
    PadAddSource(new TimelineSource(events, clock));
    return true;
}

bool PadPlayTimelineText(const char *text, std::string &error) {
    std::vector<InputEvent> events;
    if (!InputTimelineParse(text, text ? strlen(text) : 0, events, error)) return false;
    PadAddSource(new TimelineSource(events));
    return true;
}

// No choice counts as success and adds no source. Any string other than the three fixed names is
// taken as a timeline path.
bool PadInputStart(const char *source, std::string &error) {
    if (!source || !*source) return true;
    if (strcmp(source, "sdl") == 0 || strcmp(source, "sdl_guitar") == 0) {
        PadSource *host = HostInputPads(strcmp(source, "sdl_guitar") == 0 ? kPadModelGuitar : kPadModelDualShock2, error);
        if (!host) {
            error = std::string(source) + ": " + error;
            return false;
        }
        PadAddSource(host);
        return true;
    }
    if (strcmp(source, "keys") == 0) {
        PadSource *keys = HostInputKeys(error);
        if (!keys) {
            error = std::string(source) + ": " + error;
            return false;
        }
        PadAddSource(keys);
        return true;
    }
    return PadPlayTimeline(source, error);
}

bool PadPersonPresent() { return gPersonPresent; }

bool PadTimelineQuit() { return gTimelineQuit; }
