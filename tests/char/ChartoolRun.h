#pragma once
// chartool run from the character tests through the shell, as a user types it: what it printed,
// line by line, and its exit status. DATA_OUT and CHARTOOL_PATH come from the test's build.
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

// The shell command's standard output as lines; status set to its exit status (-1 when it did
// not exit), left as it was when the command could not be started.
inline std::vector<std::string> ShellLines(const std::string &cmd, int *status) {
    std::vector<std::string> lines;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return lines;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) text.append(buf, n);
    int st = pclose(p);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// chartool with args, from the build's data folder: the scenes name their parts from there.
inline std::string ChartoolInData(const std::string &args) {
    return std::string("cd '") + DATA_OUT + "' && " CHARTOOL_PATH " " + args + " 2>/dev/null";
}

// The words of each line chartool printed, given args and the build's configuration.
inline std::vector<std::vector<std::string>> ChartoolWords(const std::string &args, int *status) {
    std::vector<std::vector<std::string>> lines;
    for (const std::string &line : ShellLines(ChartoolInData(args + " -c " DATA_OUT "/config/kt2.dta"), status)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        lines.push_back(w);
    }
    return lines;
}

// chartool run's trace: the -print items' values frame by frame ("F ITEM V..."), and each
// frame's beat from the --bones lines ("F BEAT bone NAME ...").
struct ChartoolTrace {
    int status = -1;
    std::vector<std::string> lines;
    std::map<std::string, std::vector<std::vector<float>>> items;
    std::vector<float> beats;
};

inline ChartoolTrace ChartoolRunTrace(const std::string &args) {
    ChartoolTrace r;
    r.lines = ShellLines(ChartoolInData(args), &r.status);
    for (const std::string &line : r.lines) {
        std::istringstream in(line);
        int frame;
        std::string item;
        if (!(in >> frame >> item)) continue;
        if (item == "bone" || item == "drv") continue;
        float beat;
        std::string kind;
        std::istringstream again(line);
        if (again >> frame >> beat >> kind && kind == "bone") {
            if ((int)r.beats.size() == frame) r.beats.push_back(beat);
            continue;
        }
        std::vector<float> v;
        for (float f; in >> f;) v.push_back(f);
        std::vector<std::vector<float>> &track = r.items[item];
        if ((int)track.size() == frame) track.push_back(v);
    }
    return r;
}

// The distance between two printed points.
inline float Dist(const std::vector<float> &a, const std::vector<float> &b) {
    float d = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) d += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(d);
}
