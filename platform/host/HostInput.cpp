/*
 * Feeds the pad and keyboard devices from SDL. Each source does its work in Update, which plugs
 * pads in as needed, reads the host's state, has HostKeysMap or HostPadMap turn it into pad values
 * and sets those on the port. Both sources also call KeyboardPoll, which passes key presses on
 * while a window has the focus. Without SDL2 the two entry points only report an error.
 */
#include "platform/host/HostInput.h"
#include "platform/kbd/KbdDevice.h"

#ifdef ORV_HAVE_SDL2
#include <SDL.h>
#include <vector>

namespace {

// Indexed by HostPadState::Button, so the order must match that enum entry for entry.
const SDL_GameControllerButton kSdlButtons[HostPadState::kNumButtons] = {
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,           SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_BACK,        SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,   SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_LEFT,   SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};

// In the order of HostPadState::Axis, for the same reason.
const SDL_GameControllerAxis kSdlAxes[HostPadState::kNumAxes] = {
    SDL_CONTROLLER_AXIS_LEFTX,       SDL_CONTROLLER_AXIS_LEFTY,        SDL_CONTROLLER_AXIS_RIGHTX,
    SDL_CONTROLLER_AXIS_RIGHTY,      SDL_CONTROLLER_AXIS_TRIGGERLEFT,  SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};

// The keyboard is there while a window of the program has the focus; key presses are taken
// from SDL's queue, the other events are left to the window's owner. False without a window.
bool KeyboardPoll() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_PumpEvents();
    bool focus = SDL_GetKeyboardFocus() != nullptr;
    // Reported only when the focus changes, not at every poll.
    if (focus != KbdConnected()) KbdSetConnected(focus);
    SDL_Event events[16];
    int n;
    // SDL_GETEVENT removes what it returns, and the range from SDL_KEYDOWN to SDL_KEYDOWN keeps
    // all other events in the queue.
    while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN)) > 0) {
        for (int i = 0; i < n; i++) {
            int usage = (int)events[i].key.keysym.scancode;
            // SDL's scancodes follow the USB usages. 0 is an unknown key, and values from 256 up
            // are outside the range used here.
            if (usage > 0 && usage < 256) KbdQueueKeys(std::vector<int>{usage}, HostKeyModifiers(events[i].key.keysym.mod));
        }
    }
    return focus;
}

// The host keyboard as a guitar on port 0.
class HostKeysSource : public PadSource {
public:
    HostKeysSource() : mPlugged(false) {}
    virtual ~HostKeysSource() {
        if (mPlugged) PadUnplug(0, 0);
    }
    virtual bool Interactive() const { return true; }
    virtual void Update(uint64_t) {
        // The guitar is plugged in at the first Update, so a source that was never updated has
        // nothing to unplug.
        if (!mPlugged) {
            PadPlug(0, 0, kPadModelGuitar);
            mPlugged = true;
        }
        // Starts with nothing held, so losing the focus releases every button instead of leaving
        // the last ones pressed.
        bool held[kHostKeyUsages] = {};
        if (KeyboardPoll()) {
            int count = 0;
            const Uint8 *state = SDL_GetKeyboardState(&count);
            for (int i = 0; i < count && i < kHostKeyUsages; i++) held[i] = state[i] != 0;
        }
        unsigned buttons;
        int whammy;
        HostKeysMap(held, buttons, whammy);
        PadSetButtons(0, 0, buttons);
        PadSetStick(0, 0, 0, 0, whammy);
    }

private:
    bool mPlugged;
};

// A pad is plugged in on a port exactly while mPorts holds an open controller for it; Update and
// Close change both together. The game-controller subsystem must be running before this is made,
// and the destructor shuts it down.
class HostSource : public PadSource {
public:
    explicit HostSource(PadModel model) : mModel(model) {
        for (SDL_GameController *&c : mPorts) c = nullptr;
    }
    virtual ~HostSource() {
        // Controllers are closed before the subsystem they belong to goes away.
        for (int port = 0; port < kPadPorts; port++) Close(port);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    virtual bool Interactive() const { return true; }
    virtual void Update(uint64_t) {
        SDL_GameControllerUpdate();
        for (int port = 0; port < kPadPorts; port++) {
            // Lost controllers go first, so that a port freed here can be given to a new one in
            // the same Update.
            if (mPorts[port] && !SDL_GameControllerGetAttached(mPorts[port])) Close(port);
        }
        for (int i = 0; i < SDL_NumJoysticks(); i++) {
            // i is only a position in SDL's current list and shifts as devices come and go, so
            // open controllers are recognised by their instance ID.
            if (!SDL_IsGameController(i) || Taken(SDL_JoystickGetDeviceInstanceID(i))) continue;
            int port = FreePort();
            if (port < 0) break;
            mPorts[port] = SDL_GameControllerOpen(i);
            // If opening failed, the port stays free and the next Update tries again.
            if (mPorts[port]) PadPlug(port, 0, mModel);
        }
        for (int port = 0; port < kPadPorts; port++) Read(port);
        Keyboard();
    }

private:
    bool Taken(SDL_JoystickID id) const {
        for (SDL_GameController *c : mPorts)
            if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return true;
        return false;
    }
    int FreePort() const {
        for (int port = 0; port < kPadPorts; port++)
            if (!mPorts[port]) return port;
        return -1;
    }
    void Close(int port) {
        if (!mPorts[port]) return;
        SDL_GameControllerClose(mPorts[port]);
        mPorts[port] = nullptr;
        PadUnplug(port, 0);
    }
    void Read(int port) {
        SDL_GameController *c = mPorts[port];
        if (!c) return;
        // Read afresh each time, so nothing carries over from the previous Update.
        HostPadState state;
        for (int b = 0; b < HostPadState::kNumButtons; b++) state.buttons[b] = SDL_GameControllerGetButton(c, kSdlButtons[b]) != 0;
        for (int a = 0; a < HostPadState::kNumAxes; a++) state.axes[a] = SDL_GameControllerGetAxis(c, kSdlAxes[a]);
        unsigned buttons;
        int sticks[4];
        HostPadMap(state, buttons, sticks);
        PadSetButtons(port, 0, buttons);
        PadSetStick(port, 0, 0, sticks[0], sticks[1]);
        PadSetStick(port, 0, 1, sticks[2], sticks[3]);
    }
    void Keyboard() { KeyboardPoll(); }

    PadModel mModel;
    SDL_GameController *mPorts[kPadPorts];
};

} // namespace

PadSource *HostInputPads(PadModel model, std::string &error) {
    // Controllers are read while the program has no window, or one without the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        error = std::string("SDL game controllers: ") + SDL_GetError();
        return nullptr;
    }
    // Asked for and not there, the players would only lose the song.
    int controllers = 0;
    // SDL also lists joysticks it has no controller mapping for; those do not count.
    for (int i = 0; i < SDL_NumJoysticks(); i++) controllers += SDL_IsGameController(i) ? 1 : 0;
    if (controllers == 0) {
        // Undoes the start above. On success the subsystem stays up until HostSource is destroyed.
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        error = "no game controller is connected";
        return nullptr;
    }
    return new HostSource(model);
}

// Starts nothing in SDL: until the video subsystem is up, KeyboardPoll returns false and the
// guitar stays at rest.
PadSource *HostInputKeys(std::string &) { return new HostKeysSource; }

#else

PadSource *HostInputKeys(std::string &error) {
    error = "this build has no SDL2: the host keyboard is not available";
    return nullptr;
}

PadSource *HostInputPads(PadModel, std::string &error) {
    error = "this build has no SDL2: host controllers are not available";
    return nullptr;
}

#endif
