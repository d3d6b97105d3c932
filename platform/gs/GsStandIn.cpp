/*
 * Puts the graphics devices back to their power-on state by resetting them in turn within one
 * DeviceCall, with a silent fault handler in place until they are done.
 */
#include "platform/gs/GsStandIn.h"
#include "platform/ee/DmacInterrupt.h"
#include "platform/ee/Timer0Control.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/Gif.h"
#include "platform/gs/Gs.h"
#include "platform/gs/GsDisplay.h"
#include "platform/gs/Vif.h"
#include "platform/ipu/IpuDevice.h"
#include "platform/vu1/Vu1.h"

void GraphicsPowerOn() {
    // What the resets find is of no interest to the next user.
    DeviceFaultFunc *old = DeviceSetFaultHandler([](const char *) {});
    {
        // The inner block ends this object's life before the old handler returns, so its
        // destructor still runs under the silent one.
        DeviceCall call;
        DmacReset();
        DmacHandlersReset();
        TheVif(0).Reset();
        TheVif(1).Reset();
        TheVu0().Reset();
        TheVu1().Reset();
        TheGif().Reset();
        TheIpu().PowerOn();
        TheGs().PowerOff();
        GsSetVblankCallback(nullptr);
        Timer0Reset();
        GsDisplayForget();
    }
    DeviceSetFaultHandler(old);
}
