#pragma once
// The pads as a frame loop sees them: the joypad configuration, a timeline played into the pad
// stand-in, frames of 1/60 s of virtual time, and an object that records every input message.
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/Object.h"
#include "obj/ObjectDir.h"
#include "os/Joypad.h"
#include "os/Frame.h"
#include "os/JoypadClient.h"
#include "os/JoypadMsgs.h"
#include "os/System.h"
#include "platform/ee/ClockControl.h"
#include "platform/pad/PadDevice.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline const char *kJoypadTestConfig = R"(
(system (main_dir 50 2048) (multitap (disable 0)) (keyboard (disable 0)))
(joypad
   (disable 0) (deadzone 20) (threshold 0.5) (hold_ms 500) (repeat_ms 100) (ignore)
   (controllers
      (zb_guitar (detect (type 2) (stick 0 X -1.0)))
      (either (detect (or ((type 7)) ((button 4) (type 3)))))
      (dualshock2 (detect (type 3)))
      (dualshock (detect (type 2)))))
(objects
   (Object
      (types
         (pad_watcher
            (presses 0)
            (releases 0)
            (button_down ($button $player)
               {$this set presses {+ {$this get presses} 1}}
               {$this set last_button $button}
               {$this set last_player $player})
            (button_up ($button $player) {$this set releases {+ {$this get releases} 1}})))))
)";

// Every message it gets, as text: "down B P", "up B P", "connect P C K", or the symbol.
class InputRecorder : public Orv::Object {
public:
    virtual DataNode Handle(DataArray *msg, bool warn) {
        Symbol type = msg->Sym(1);
        if (type == ButtonDownMsg::Type()) {
            ButtonDownMsg m(msg);
            mGot.push_back("down " + std::to_string(m.GetButton()) + " " + std::to_string(m.GetPlayer()));
        } else if (type == ButtonUpMsg::Type()) {
            ButtonUpMsg m(msg);
            mGot.push_back("up " + std::to_string(m.GetButton()) + " " + std::to_string(m.GetPlayer()));
        } else if (type == JoypadConnectionMsg::Type()) {
            JoypadConnectionMsg m(msg);
            mGot.push_back("connect " + std::to_string(m.GetPlayer()) + " " + std::to_string(m.Connected()) + " " +
                           std::to_string(m.PadType()));
        } else {
            mGot.push_back(type.Str());
        }
        return DataNode(0);
    }
    std::vector<std::string> mGot;
};

class JoypadTest : public testing::Test {
protected:
    static constexpr uint64_t kFrame = kEeClockHz / 60;

    void SetUp() override {
        DataInit();
        DataArray *config = DataReadString(kJoypadTestConfig);
        SetSystemConfig(config);
        config->Release();
        ObjectDir::Init();
        PadReset();
        MtapInit();
        JoypadInit();
        // What earlier tests left connected goes now, before anyone listens.
        Frames(2);
        JoypadSubscribe(&mRecorder);
    }
    void TearDown() override {
        JoypadUnsubscribe(&mRecorder);
        PadReset();
        Frames(2);
        MtapTerminate();
        ObjectDir::sMainDir->DeleteObjects();
        SetSystemConfig(nullptr);
        DataTerminate();
    }
    void Play(const char *timeline) {
        std::string err;
        ASSERT_TRUE(PadPlayTimelineText(timeline, err)) << err;
    }
    // A frame (its system poll reads the pads), then the clock on to the next.
    void Frame() {
        RunFrame();
        ClockAdvance(kFrame);
    }
    void Frames(int n) {
        for (int i = 0; i < n; i++) Frame();
    }
    void Seconds(double s) { Frames((int)(s * 60 + 0.5)); }

    InputRecorder mRecorder;
};
