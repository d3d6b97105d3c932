#pragma once
// The command line of a tool, read the same way in every tool:
//   - the tool's own options are long ones, "--name VALUE" or "--name=VALUE", with the older
//     single-dash spellings kept as aliases ("--config|-c");
//   - a tool that runs the engine passes the engine's and the machine's own options on
//     ("-audio_out FILE", "-video sdl", "-log FILE" ...), each known and its value checked here,
//     so the engine never meets one it would only notice, or a value missing at the end;
//   - "--help" (or "-h") prints the usage on standard output and ends with 0; a bad command
//     line prints the reason and the usage on standard error and ends with 2.
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// The engine's and the machine's options a tool may pass on.
enum ToolEngineOptions {
    // The system's: -cd, -config FILE, -define NAME, -log FILE, -no_try ...
    kToolSystemOptions = 1,
    // The machine's display: -video_out DIR, -video sdl, -dma_dump FILE[@N].
    kToolVideoOptions = 2,
    // The machine's sound: -audio_out FILE.wav, -audio sdl.
    kToolAudioOptions = 4,
    // The machine's pads: -pad sdl|sdl_guitar|TIMELINE.
    kToolPadOptions = 8,
    kToolAllOptions = 15,
};

class ToolArgs {
public:
    // `usage`: the usage, one line a form of the command, each beginning with the tool's name
    // ("arktool build FOLDER OUT"); a line beginning with a space continues the one before.
    ToolArgs(const char *tool, const char *usage);

    // The options of the tool. `names`: its spellings separated by '|', the first the one
    // messages name.
    void Flag(const char *names, bool &target);
    void Text(const char *names, const char *&target);
    // Given any number of times, each value kept in order.
    void TextList(const char *names, std::vector<const char *> &target);
    // A whole number from `lo` to `hi`.
    void Int(const char *names, long lo, long hi, int &target);
    // An option of `count` values that checks them itself: false, with the reason, refuses them.
    typedef std::function<bool(char **values, std::string &reason)> Taker;
    void Custom(const char *names, int count, Taker take);

    // The arguments that are not options, in order: from `min` to `max` of them. `names` names
    // them for the message when one is missing ("FOLDER OUT"). Without it the tool takes none.
    void Words(std::vector<const char *> &target, const char *names, size_t min, size_t max);
    // The engine's and the machine's options of `sets` (ToolEngineOptions) are kept, with their
    // values, in `to` (which keeps what it holds, argv[0] first). A file named by one of them is
    // made absolute, so it is named from where the tool starts even when it then changes folder.
    void PassOn(std::vector<char *> &to, unsigned sets);

    enum Result { kGo, kHelp, kBad };
    // From argv[first] on; kBad with the reason.
    Result Parse(int argc, char **argv, int first, std::string &reason);
    // Parse, then for help the usage on standard output, for a bad line the reason and the
    // usage on standard error: -1 to go on, else the exit status (0 or 2).
    int Run(int argc, char **argv, int first = 1);

    // A reason found after parsing (two options that exclude each other): printed with the
    // usage; the exit status, 2.
    int Refuse(const std::string &reason) const;
    void PrintUsage(FILE *to) const;

private:
    struct Option {
        std::vector<std::string> names;
        int count;
        Taker take;
    };
    void Add(const char *names, int count, Taker take);
    const Option *Find(const std::string &name) const;
    bool TakeEngineOption(int argc, char **argv, int &i, std::string &reason);
    char *Keep(const std::string &text);

    std::string mTool;
    std::string mUsage;
    std::vector<Option> mOptions;
    std::vector<const char *> *mWords = nullptr;
    std::vector<std::string> mWordNames;
    size_t mMinWords = 0, mMaxWords = 0;
    std::vector<char *> *mPassTo = nullptr;
    unsigned mPassSets = 0;
    // Texts made for passed-on options (absolute paths), kept as long as the parser: a deque
    // never moves what it holds.
    std::deque<std::string> mMade;
};

// A difficulty by number (0 to 3) or name (easy, medium, hard, expert; any case).
bool ToolDifficulty(const char *text, int &out);
const char *ToolDifficultyName(int difficulty);
// A whole number from `lo` to `hi`, the whole text.
bool ToolWholeNumber(const char *text, long lo, long hi, long &out);
// `path` named from the working folder when it is relative (the working folder itself for "").
std::string ToolAbsolute(const char *path);
