/*
 * Lets a development tool drive the running program by script commands. Init makes the single
 * AppChild in TheAppChild, whose constructor opens the link; from then on each Poll reads commands
 * from the link and executes them one at a time, until Terminate deletes the child and with it the
 * stream.
 */
#include "os/HostToolChild.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/DataUtl.h"
#include "os/Debug.h"
#include "os/HostToolStream.h"
#include "utl/Option.h"
#include <string>

AppChild *TheAppChild = nullptr;

namespace {

DataNode OnEnableAppChild(DataArray *) {
    if (TheAppChild) TheAppChild->SetEnabled(true);
    return DataNode(0);
}

DataNode OnDisableAppChild(DataArray *) {
    if (TheAppChild) TheAppChild->SetEnabled(false);
    return DataNode(0);
}

}

void AppChild::Init() {
    bool child = OptionBool("app_child", false);
    if (child) {
        ORV_ASSERT(!TheAppChild);
        int handle = OptionInt("handle", 0);
        if (!TheAppChild) TheAppChild = new AppChild(handle);
    }
    *DataVariable(Symbol("app_child")) = DataNode(child ? 1 : 0);
    DataRegisterFunc(Symbol("enable_app_child"), OnEnableAppChild);
    DataRegisterFunc(Symbol("disable_app_child"), OnDisableAppChild);
}

void AppChild::Terminate() {
    delete TheAppChild;
    TheAppChild = nullptr;
}

AppChild::AppChild(int handle) : mEnabled(true), mStream(new ToolStream(true, handle)) {
    mStream->Connect();
    TheDebug << "AppChild::Connect\n";
}

AppChild::~AppChild() { delete mStream; }

void AppChild::Poll() {
    // mEnabled is tested again before each command, so a command that leaves the child disabled is
    // the last one of this poll; chunks still in the socket stay there.
    while (mEnabled && !mStream->Eof()) {
        DataArray *cmd = nullptr;
        std::string err;
        bool read = DebugTry(
            [&] {
                *mStream >> cmd;
                if (mStream->Fail()) TheDebug.Fail("the link broke inside a command");
                if (!cmd) TheDebug.Fail("cmd");
            },
            &err);
        if (!read) {
            // The read can fail after the array was made, and the release further down is not
            // reached on this path.
            if (cmd) cmd->Release();
            TheDebug.Notify(MakeString("AppChild: %s", err.c_str()));
            // The bytes after a command that could not be read are not commands.
            mStream->Drop();
            break;
        }
        bool ran = DebugTry([&] { DataNode result = cmd->Execute(); }, &err);
        cmd->Release();
        if (!ran) TheDebug.Notify(MakeString("AppChild: %s", err.c_str()));
    }
}
