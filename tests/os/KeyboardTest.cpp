// The USB keyboard's poll: connection queries, reads, and key messages with translated codes.
#include "JoypadTestSupport.h"
#include "os/Keyboard.h"
#include "os/KeyboardMsgs.h"
#include "platform/kbd/KbdDevice.h"
#include "platform/kbd/UsbKb.h"
#include "platform/ee/ClockControl.h"

namespace {

// Keeps a key message as the decimal key code, then " shift", " ctrl" and " alt" in that fixed
// order, so escape with ctrl and alt reads "302 ctrl alt". Messages of another type are dropped.
class KeyRecorder : public Orv::Object {
public:
    virtual DataNode Handle(DataArray *msg, bool) {
        if (msg->Sym(1) == KeyboardKeyMsg::Type()) {
            KeyboardKeyMsg m(msg);
            mGot.push_back(std::to_string(m.GetKey()) + (m.Shift() ? " shift" : "") + (m.Ctrl() ? " ctrl" : "") +
                           (m.Alt() ? " alt" : ""));
        }
        return DataNode(0);
    }
    std::vector<std::string> mGot;
};

class KeyboardTest : public JoypadTest {
protected:
    void SetUp() override {
        JoypadTest::SetUp();
        KeyboardInit();
        KeyboardSubscribe(&mKeys);
    }
    // Undoes the set-up backwards: the recorder leaves first, and the keyboard ends while the base
    // still has its configuration and script core.
    void TearDown() override {
        KeyboardUnsubscribe(&mKeys);
        KeyboardTerminate();
        JoypadTest::TearDown();
    }
    // Drives the keyboard poll alone, without RunFrame. Poll n, counted from 0, runs n/60 s after
    // the start, so 70 polls reach 1150 ms.
    void Polls(int n) {
        for (int i = 0; i < n; i++) {
            KeyboardPoll();
            ClockAdvance(kFrame);
        }
    }
    KeyRecorder mKeys;
};

} // namespace

TEST_F(KeyboardTest, WithNoKeyboardOneQueryRunsEvery101Polls) {
    Polls(303);
    EXPECT_EQ(KbdInfoCount(), 3);
    EXPECT_EQ(KbdReadCount(), 0);
}

TEST_F(KeyboardTest, KeysArriveWithTheirTranslatedCodes) {
    Play("0ms kbd plug\n"
         "100ms kbd key f5\n"
         "200ms kbd key a shift\n"
         "300ms kbd key q w\n"
         "400ms kbd key escape ctrl alt\n"
         "500ms kbd key tab\n"
         "600ms kbd key backspace\n"
         "700ms kbd key usage:104\n"
         "800ms kbd key down\n"
         "900ms kbd key 7 shift\n");
    Polls(70);
    // Nine key events are played but eight arrive: usage 104 translates to 0 and sends nothing,
    // and q together with w gives just 113, the q.
    EXPECT_EQ(mKeys.mGot, (std::vector<std::string>{"405", "65 shift", "113", "302 ctrl alt", "9", "8", "323", "38 shift"}));
}

TEST_F(KeyboardTest, AFailedReadAsksForTheKeyboardAgainLater) {
    Play("0ms kbd plug\n"
         "100ms kbd fail\n"
         "150ms kbd key x\n");
    Polls(20);
    // Twenty polls reach about 317 ms, past both the failed read and the x, yet no key has come.
    // It arrives after the second query, within the next 110 polls.
    int queries = KbdInfoCount();
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(mKeys.mGot.empty());
    Polls(110);
    EXPECT_EQ(KbdInfoCount(), 2);
    EXPECT_EQ(mKeys.mGot, (std::vector<std::string>{"120"}));
}

// Plain codes pass through, raw ones map to numbers from 290 up, and 0 means no key. The last case
// drops high bits: 0x1041 becomes 0x41.
TEST_F(KeyboardTest, TranslateKeyTable) {
    struct Case {
        int code;
        int key;
    } cases[] = {
        {'a', 'a'}, {USBKB_RAWDAT | 58, 401}, {USBKB_RAWDAT | 69, 412}, {USBKB_RAWDAT | 41, 302},
        {USBKB_RAWDAT | 57, 290}, {USBKB_RAWDAT | 83, 291}, {USBKB_RAWDAT | 71, 292}, {USBKB_RAWDAT | 70, 300},
        {USBKB_RAWDAT | 72, 301}, {USBKB_RAWDAT | 73, 310}, {USBKB_RAWDAT | 76, 311}, {USBKB_RAWDAT | 74, 312},
        {USBKB_RAWDAT | 77, 313}, {USBKB_RAWDAT | 75, 314}, {USBKB_RAWDAT | 78, 315}, {USBKB_RAWDAT | 80, 320},
        {USBKB_RAWDAT | 79, 321}, {USBKB_RAWDAT | 82, 322}, {USBKB_RAWDAT | 81, 323}, {USBKB_RAWDAT | 104, 0},
        {0x1041, 0x41},
    };
    for (const Case &c : cases) EXPECT_EQ(TranslateKey(c.code), c.key) << std::hex << c.code;
}
