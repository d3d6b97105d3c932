/*
 * Checks that start-up gives up with a clear message when the sound processor stays busy after its
 * reset.
 */
#include "os/System.h"
#include "platform/iop/IopBootControl.h"
#include "support/Failure.h"
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(IopResetTest, ASoundProcessorThatNeverTakesItsRebootStopsTheStartUp) {
    IopSetBusyAnswers(1 << 30, 0);
    std::string text = FailureText([] { IOPandCDInit(); });
    // Cleared so that later tests can start up.
    IopSetBusyAnswers(0, 0);
    EXPECT_NE(text.find("IOP reset: the sound processor did not take the reboot in 10000 ms"), std::string::npos)
        << text;
}

} // namespace
