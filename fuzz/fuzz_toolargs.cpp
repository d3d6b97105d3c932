// Takes any bytes as a tool's command line (arguments between zero bytes) and reads it as the
// tools do: every kind of option of their own, words, and the engine's and the machine's
// options passed on. A line is taken, refused with a reason, or asks for help; what is passed
// on is only ever what the engine knows, each with its value.
#include "tools/common/ToolArgs.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text((const char *)data, size);
    std::vector<std::string> store = {"tool"};
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\0', at);
        if (end == std::string::npos) end = text.size();
        store.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::vector<char *> argv;
    for (std::string &s : store) argv.push_back(&s[0]);
    const char *config = nullptr;
    bool flag = false;
    int frames = 0, difficulty = 0;
    std::vector<const char *> shows, words;
    std::vector<char *> engine = {argv[0]};
    ToolArgs args("tool", "tool run FILE [--config FILE]\n   [more]\n");
    args.Words(words, "COMMAND FILE", 1, 3);
    args.Text("--config|-c", config);
    args.Flag("--autoplay", flag);
    args.Int("--frames|-frames", -3, 1000, frames);
    args.TextList("--show", shows);
    args.Custom("--mute", 3, [](char **v, std::string &why) {
        why = "no";
        return v[0][0] == 'x';
    });
    args.Custom("--difficulty", 1, [&](char **v, std::string &why) {
        why = "not a difficulty";
        return ToolDifficulty(v[0], difficulty);
    });
    args.PassOn(engine, (unsigned)(size ? data[0] : 0) & kToolAllOptions);
    std::string reason;
    ToolArgs::Result r = args.Parse((int)argv.size(), argv.data(), 1, reason);
    if (r == ToolArgs::kBad && reason.empty()) abort();
    if (r == ToolArgs::kGo) {
        if (words.empty() || words.size() > 3 || frames < -3 || frames > 1000 || difficulty < 0 || difficulty > 3) abort();
        for (char *e : engine) {
            if (!e) abort();
        }
        if (engine.size() > 1 && engine[1][0] != '-') abort();
    }
    return 0;
}
