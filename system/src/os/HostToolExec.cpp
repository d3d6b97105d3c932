// Running a command on the development host. A script could name any command, so it runs only
// in the debug configuration of a program started with the option `allow_exec`, and never
// through a shell: the text is split into words at spaces and tabs.
#include "os/HostToolExec.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/Debug.h"
#include "os/System.h"
#include "utl/Option.h"
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

bool gExecAllowed = false;

DataNode DataSystemExec(DataArray *cmd) { return DataNode(SystemExec(cmd->Str(1))); }

std::vector<std::string> Words(const char *text) {
    std::vector<std::string> words;
    std::string word;
    for (const char *c = text; *c; c++) {
        if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += *c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

}

void SystemExecInit() {
    gExecAllowed = OptionBool("allow_exec", false);
    DataRegisterFunc(Symbol("system_exec"), DataSystemExec);
}

bool SystemExecAllowed() {
#ifdef ORV_DEBUG
    return gExecAllowed;
#else
    return false;
#endif
}

int SystemExec(const char *cmd) {
    if (!cmd) cmd = "";
    if (!SystemExecAllowed()) {
        TheDebug.Notify(MakeString("SystemExec: running host commands needs the debug build and the "
                                   "option -allow_exec; not run: %s",
                                   cmd));
        return -1;
    }
    TheDebug << MakeString("SystemExec: %s\n", cmd);
    std::vector<std::string> words = Words(cmd);
    if (words.empty()) return -1;
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    pid_t pid;
    int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (err != 0) {
        TheDebug << MakeString("SystemExec: couldn't run %s: %s\n", argv[0], strerror(err));
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}
