#pragma once
// A tool run as a user runs it: its own process, its arguments as given (no shell), standard
// input empty or held open, and what it printed and its exit status kept. A run that does not
// end in time is killed and reported as such.
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

struct ToolResult {
    // The exit status; -1 when it was killed or ended by a signal.
    int code = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
};

// The sanitiser's build runs the tools several times slower, the more so on a busy machine: the
// waits that only catch a hung tool stretch with it.
#ifdef ORV_SANITIZE
constexpr int kToolSlowdown = 3;
#else
constexpr int kToolSlowdown = 1;
#endif

struct ToolRunOptions {
    // The working folder; empty: the test's.
    std::string cwd;
    // Above 0: the largest file the tool may write, as on a disk that fills up.
    long fileLimit = 0;
    // Standard input a pipe that stays open, as a terminal nobody types into.
    bool openInput = false;
    int timeoutSeconds = 120;
    // Set: only the lines of standard output it keeps are read back (a long run's log can
    // outgrow the test's heap).
    std::function<bool(const std::string &)> keepOutLine;
};

// In one allocation of the file's size: a string grown as it is read doubles its room, and a
// whole song's log read so needed three times its size of the test's heap at the last step.
inline std::string ToolReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::string();
    std::streamoff size = in.tellg();
    if (size <= 0) {
        in.seekg(0);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string all((size_t)size, '\0');
    in.seekg(0);
    in.read(&all[0], size);
    all.resize((size_t)in.gcount());
    return all;
}

inline ToolResult ToolRun(const std::string &tool, const std::vector<std::string> &args,
                          const ToolRunOptions &options = ToolRunOptions()) {
    ToolResult r;
    char outName[] = "/tmp/orv_tool_outXXXXXX", errName[] = "/tmp/orv_tool_errXXXXXX";
    int outFd = mkstemp(outName), errFd = mkstemp(errName);
    int input[2] = {-1, -1};
    if (options.openInput && pipe(input) != 0) {
        close(outFd);
        close(errFd);
        unlink(outName);
        unlink(errName);
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        int in = options.openInput ? input[0] : open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (options.fileLimit > 0) {
            // A full disk: writes past the limit fail with EFBIG, and the signal is ignored.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim = {(rlim_t)options.fileLimit, (rlim_t)options.fileLimit};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        std::vector<char *> argv = {const_cast<char *>(tool.c_str())};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    if (input[0] >= 0) close(input[0]);
    // The child holds them open: gone from /tmp now, they are read back through this
    // process's own descriptors, so a test stopped mid-run leaves no log behind.
    unlink(outName);
    unlink(errName);
    const std::string outPath = "/proc/self/fd/" + std::to_string(outFd);
    const std::string errPath = "/proc/self/fd/" + std::to_string(errFd);
    int status = 0;
    for (int waited = 0;; waited++) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (waited >= options.timeoutSeconds * 20 * kToolSlowdown) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
        struct timespec t = {0, 50 * 1000 * 1000};
        nanosleep(&t, nullptr);
    }
    if (input[1] >= 0) close(input[1]);
    if (options.keepOutLine) {
        std::ifstream in(outPath, std::ios::binary);
        for (std::string l; std::getline(in, l);) {
            if (options.keepOutLine(l)) r.out += l + "\n";
        }
    } else {
        r.out = ToolReadAll(outPath);
    }
    r.err = ToolReadAll(errPath);
    close(outFd);
    close(errFd);
    if (!r.timedOut && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    return r;
}
