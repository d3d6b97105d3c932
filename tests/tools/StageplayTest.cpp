// The game from the command line: the start-up's lines, the UI's trace through the screens a
// timeline drives, the boot check's warning screen, the front panel's list, pictures and proxy
// in the frames it writes, and uitool's screens.
#include "PngPicture.h"
#include "ToolTestSupport.h"
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class StageplayTest : public ToolTest {
protected:
    ToolResult Play(std::vector<std::string> args, ToolRunOptions options = ToolRunOptions()) {
        std::vector<std::string> all = {"-data", ORV_TEST_BUILT_DATA_DIR, "-ui_trace", "-rnd", "null"};
        all.insert(all.end(), args.begin(), args.end());
        return Run("stageplay", all, options);
    }
    // Only the players' result lines kept of a whole song's output.
    static ToolRunOptions ResultsOnly() {
        ToolRunOptions o;
        o.keepOutLine = [](const std::string &l) { return l.rfind("player ", 0) == 0 || l.rfind("result ", 0) == 0; };
        return o;
    }
    // The trace lines of standard output, in order.
    static std::vector<std::string> Trace(const std::string &out) {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < out.size()) {
            size_t nl = out.find('\n', at);
            std::string line = out.substr(at, nl - at);
            if (line.find(" ui ") != std::string::npos) lines.push_back(line);
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
        return lines;
    }
    static std::string Timeline(const char *name) { return std::string(ORV_TEST_DATA_DIR) + "/ui/" + name; }
    // The lines without their frame numbers.
    static std::vector<std::string> Words(const std::vector<std::string> &trace) {
        std::vector<std::string> words;
        for (const std::string &l : trace) words.push_back(l.substr(l.find(' ') + 1));
        return words;
    }
    // The front panel's trigger holds its screen's entry for its slide-in of about 15 frames.
    static void ExpectSlideIn(const std::string &enter, const std::string &complete) {
        int held = std::stoi(complete) - std::stoi(enter);
        EXPECT_GE(held, 12) << enter << " / " << complete;
        EXPECT_LE(held, 17) << enter << " / " << complete;
    }
};

TEST_F(StageplayTest, TheStartUpTimesItsStepsAndGoesToTheFrontScreen) {
    ToolResult r = Play({"-frames", "20"});
    ASSERT_EQ(r.code, 0) << r.err;
    size_t pre = r.out.find("preinit took "), sys = r.out.find("SystemInit took "), rnd = r.out.find("TheRndInit took ");
    ASSERT_NE(pre, std::string::npos) << r.out;
    EXPECT_LT(pre, sys);
    EXPECT_LT(sys, rnd);
    // The first splash: its white block with its line of text on it.
    size_t first = r.out.find("begin 1\n");
    ASSERT_NE(first, std::string::npos) << r.out;
    std::string splash = r.out.substr(first, r.out.find("end 1\n", first) - first);
    EXPECT_NE(splash.find("mesh \"block\" \"white.mat\""), std::string::npos) << splash;
    EXPECT_NE(splash.find("mesh \"\" \"font.mat\" 0 -2 0"), std::string::npos) << splash;
    std::vector<std::string> trace = Trace(r.out);
    EXPECT_EQ(Words(trace), (std::vector<std::string>{"ui screen_change front_screen - 0",
                                                      "ui component_focus play box_proxy front",
                                                      "ui transition_complete front_screen -"}));
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(std::stoi(trace[1]), 1);
    ExpectSlideIn(trace[1], trace[2]);
    // The front screen's panels, drawn through the UI camera in the last frame.
    size_t last = r.out.rfind("begin ");
    ASSERT_NE(last, std::string::npos);
    std::string frame = r.out.substr(last);
    EXPECT_NE(frame.find("cam \"[ui.cam]\""), std::string::npos) << frame;
    EXPECT_NE(frame.find("mesh \"bar\""), std::string::npos) << frame;
}

TEST_F(StageplayTest, TheTimelineTakesItToTheSecondScreenAndBack) {
    ToolResult r = Play({"-frames", "240", "-pad", Timeline("front.timeline")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> trace = Trace(r.out);
    // Cross selects the play button, which goes on once its selection has played; coming back
    // the front panel loads again and enters on play.
    EXPECT_EQ(Words(trace), (std::vector<std::string>{"ui screen_change front_screen - 0",
                                                      "ui component_focus play box_proxy front",
                                                      "ui transition_complete front_screen -",
                                                      "ui component_select_start play 6 0", "ui component_select play",
                                                      "ui screen_change second_screen front_screen 0",
                                                      "ui transition_complete second_screen front_screen",
                                                      "ui screen_change front_screen second_screen 1",
                                                      "ui component_focus play box_proxy front",
                                                      "ui transition_complete front_screen second_screen"}));
    // Cross at 10.5 s and Triangle at 12 s of machine time, 90 frames apart.
    ASSERT_EQ(trace.size(), 10u);
    int cross = std::stoi(trace[3]), triangle = std::stoi(trace[7]);
    EXPECT_NEAR(triangle - cross, 90, 2);
    ExpectSlideIn(trace[8], trace[9]);
}

TEST_F(StageplayTest, TwoButtonsHeldAtPowerOnGoToTheWarningScreen) {
    for (const char *timeline : {"boot_pscan.timeline", "boot_pscan_guitar.timeline"}) {
        ToolResult r = Play({"-frames", "5", "-pad", Timeline(timeline)});
        ASSERT_EQ(r.code, 0) << timeline << ": " << r.err;
        std::vector<std::string> trace = Trace(r.out);
        ASSERT_FALSE(trace.empty()) << timeline;
        EXPECT_EQ(trace.back(), "1 ui transition_complete boot_pscan_warning_screen -") << timeline;
    }
}

TEST_F(StageplayTest, TheKeyboardIsAGuitarOnPadZeroEvenWithNoWindow) {
    // Headless no key is held: a guitar with nothing pressed, so the boot check passes on.
    ToolResult r = Play({"-frames", "20", "-pad", "keys"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Words(Trace(r.out)).back(), "ui transition_complete front_screen -");
}

TEST_F(StageplayTest, TheButtonsTimelineMovesTheFocusAlongTheLinksAndSelectsPlay) {
    ToolResult r = Play({"-frames", "600", "-pad", Timeline("buttons.timeline")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> trace = Trace(r.out);
    // The press during the slide-in is dropped; right, right and left stay on the slider.
    EXPECT_EQ(Words(trace), (std::vector<std::string>{"ui screen_change front_screen - 0",
                                                      "ui component_focus play box_proxy front",
                                                      "ui transition_complete front_screen -",
                                                      "ui component_focus settings play front",
                                                      "ui component_focus about settings front",
                                                      "ui component_focus training about front",
                                                      "ui component_focus volume training front",
                                                      "ui component_focus training volume front",
                                                      "ui component_focus about training front",
                                                      "ui component_focus settings about front",
                                                      "ui component_focus play settings front",
                                                      "ui component_select_start play 6 0", "ui component_select play",
                                                      "ui screen_change second_screen front_screen 0",
                                                      "ui transition_complete second_screen front_screen"}));
    ASSERT_EQ(trace.size(), 15u);
    ExpectSlideIn(trace[1], trace[2]);
    // The countdown's first frame is the press's own.
    EXPECT_EQ(std::stoi(trace[12]) - std::stoi(trace[11]), 9);
    // The slider was left at step 1 of 5: its knob a quarter of the way along.
    size_t last = r.out.rfind("mesh \"knob.mesh\"");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(r.out.substr(last, r.out.find('\n', last) - last), "mesh \"knob.mesh\" \"white.mat\" -50 -3 -136");
}

TEST_F(StageplayTest, TheButtonsSlideInAndOnlyTheFocusedOneIsYellow) {
    ToolResult r = Play({"-frames", "120", "-pad", Timeline("buttons.timeline")});
    ASSERT_EQ(r.code, 0) << r.err;
    // Each frame's texts (their meshes have no name) by row: the material and the x drawn at.
    // The buttons' rows are z 44 (play), -6 (settings) and -56 (about), their place x -187.
    const float rows[3] = {44, -6, -56};
    bool slidIn = false, playFocused = false;
    size_t at = 0;
    while ((at = r.out.find("begin ", at)) != std::string::npos) {
        size_t end = r.out.find("\nend ", at);
        if (end == std::string::npos) break;
        std::string frame = r.out.substr(at, end - at);
        std::string mat[3];
        float x[3] = {0, 0, 0};
        std::istringstream in(frame);
        for (std::string line; std::getline(in, line);) {
            if (line.compare(0, 9, "mesh \"\" \"") != 0) continue;
            std::istringstream words(line.substr(9));
            std::string m;
            float px, py, pz;
            std::getline(words, m, '"');
            words >> px >> py >> pz;
            for (int i = 0; i < 3; i++) {
                if (pz == rows[i]) {
                    mat[i] = m;
                    x[i] = px;
                }
            }
        }
        if (mat[0] == "yellow.mat" && x[0] > -100) slidIn = true;
        if (mat[0] == "yellow.mat" && x[0] == -187 && mat[1] == "white.mat" && mat[2] == "white.mat") playFocused = true;
        at = end;
    }
    EXPECT_TRUE(slidIn) << "play never drawn right of its place";
    EXPECT_TRUE(playFocused) << "play never yellow at its place with the others white";
}

TEST_F(StageplayTest, TheFrontListScrollsAndLeadsToTheChosenScreen) {
    ToolResult r = Play({"-frames", "240", "-pad", Timeline("front_list.timeline")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> trace = Trace(r.out);
    // Right from play to the list, two rows down inside its window, Cross on row 2.
    EXPECT_EQ(Words(trace), (std::vector<std::string>{"ui screen_change front_screen - 0",
                                                      "ui component_focus play box_proxy front",
                                                      "ui transition_complete front_screen -",
                                                      "ui component_focus front_list play front",
                                                      "ui component_scroll front_list selected 1",
                                                      "ui component_scroll front_list selected 2",
                                                      "ui component_select_start front_list 6 0",
                                                      "ui component_select front_list",
                                                      "ui screen_change chosen_screen front_screen 0",
                                                      "ui transition_complete chosen_screen front_screen"}));
    // Down held a second: the press and five repeats, the fifth moving the window a row on to
    // the last row, whose step ends a quarter of a second later; the sixth finds no row beyond.
    ToolResult held = Play({"-frames", "240", "-pad", Timeline("front_list_hold.timeline")});
    ASSERT_EQ(held.code, 0) << held.err;
    std::vector<std::string> scrolls;
    for (const std::string &w : Words(Trace(held.out)))
        if (w.find("component_scroll") != std::string::npos) scrolls.push_back(w);
    EXPECT_EQ(scrolls, (std::vector<std::string>{
                           "ui component_scroll front_list selected 1", "ui component_scroll front_list selected 2",
                           "ui component_scroll front_list selected 3", "ui component_scroll front_list selected 4",
                           "ui component_scroll front_list selected 5"}));
}

TEST_F(StageplayTest, TheFrontListsBarPicturesAndProxyInTheFramesWritten) {
    // Drawn on the console's renderer, a frame a file named by the console's frame count; the
    // splash scenes' 9 s come first, which under the sanitisers take minutes.
    ToolRunOptions options;
    options.timeoutSeconds = 900;
    ToolResult r = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-ui_trace", "-frames", "230", "-pad",
                                     Timeline("front_list.timeline"), "-video_out", Path("front")},
                       options);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> trace = Trace(r.out);
    int scroll1 = -1, scroll2 = -1, chosen = -1;
    for (const std::string &l : trace) {
        if (l.find("component_scroll front_list selected 1") != std::string::npos) scroll1 = std::stoi(l);
        if (l.find("component_scroll front_list selected 2") != std::string::npos) scroll2 = std::stoi(l);
        if (l.find("transition_complete chosen_screen") != std::string::npos) chosen = std::stoi(l);
    }
    ASSERT_GT(scroll1, 0) << r.out;
    ASSERT_GT(scroll2, scroll1);
    ASSERT_GT(chosen, scroll2);
    // The loop's last frame is the last file: the loop's frame F is file F + offset.
    int last = LastFrameNumber(Path("front"));
    ASSERT_GT(last, 229);
    int offset = last - 229;
    auto frame = [&](int f) {
        char name[64];
        snprintf(name, sizeof(name), "front/frame_%05d.png", f + offset);
        return ReadPng(Path(name));
    };
    const std::vector<int> bar = {255, 200, 0}, back = {32, 32, 48}, red = {64, 0, 0};
    Picture before = frame(scroll1 - 5), after = frame(scroll2 + 5), end = frame(chosen + 5);
    ASSERT_EQ(before.w, 640);
    ASSERT_EQ(after.w, 640);
    ASSERT_EQ(end.w, 640);
    // The highlight bar behind row 0, then behind row 2.
    EXPECT_EQ(before.At(246, 144), bar);
    EXPECT_EQ(before.At(246, 224), back);
    EXPECT_EQ(after.At(246, 144), back);
    EXPECT_EQ(after.At(246, 224), bar);
    // The checker's two top squares, white and dark blue, and the proxy's green box.
    EXPECT_EQ(before.At(56, 376), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(before.At(88, 376), (std::vector<int>{0, 32, 128}));
    EXPECT_EQ(before.At(580, 392), (std::vector<int>{0, 255, 0}));
    // The chosen screen's dark red, and its label's glyphs on it.
    EXPECT_EQ(end.At(20, 20), red);
    int glyphs = 0;
    for (int y = 200; y < 250; y++)
        for (int x = 240; x < 400; x++) glyphs += end.At(x, y) != red;
    EXPECT_GT(glyphs, 50);
}

TEST_F(StageplayTest, TheHelpBarsIconsShowOverTheirBoxesInTheFramesWritten) {
    // The career's timeline to the song list, on the console's renderer: its bar holds fret1's
    // green icon and fret2's red one, each over the left cap of its box, then their labels.
    ToolRunOptions options;
    options.timeoutSeconds = 900;
    const int kFrames = 850;
    ToolResult r = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-memcard", Path("card"), "-log_screens",
                                     "-frames", std::to_string(kFrames), "-pad",
                                     std::string(ORV_TEST_DATA_DIR) + "/demo/career.timeline", "-video_out",
                                     Path("bar")},
                       options);
    ASSERT_EQ(r.code, 0) << r.err;
    size_t at = r.out.find("screen song_list_screen frame ");
    ASSERT_NE(at, std::string::npos) << r.out;
    int entered = atoi(r.out.c_str() + at + 30);
    ASSERT_LT(entered + 10, kFrames);
    int last = LastFrameNumber(Path("bar"));
    ASSERT_GT(last, kFrames - 1);
    char name[64];
    snprintf(name, sizeof(name), "bar/frame_%05d.png", entered + 10 + last - (kFrames - 1));
    Picture list = ReadPng(Path(name));
    ASSERT_EQ(list.w, 640);
    const std::vector<int> box = {64, 64, 64};
    EXPECT_EQ(list.At(12, 424), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(list.At(69, 424), (std::vector<int>{255, 0, 0}));
    // The boxes still show beside the icons: the right caps after the labels.
    EXPECT_EQ(list.At(51, 424), box);
    EXPECT_EQ(list.At(111, 424), box);
}

TEST_F(StageplayTest, AFailureInTheLoopEndsTheRunWithStatus1) {
    // Triangle on the second screen goes back to a screen that is not there, a fatal error in
    // a frame of the loop: the program ends through the exit, which the shell does not repeat.
    ASSERT_EQ(system(("cp -r '" ORV_TEST_BUILT_DATA_DIR "/config' '" ORV_TEST_BUILT_DATA_DIR "/ui' '" ORV_TEST_BUILT_DATA_DIR "/mc' '" + mDir + "'").c_str()), 0);
    std::string ui = ToolReadAll(Path("config/ui.dta"));
    size_t second = ui.find("(second_screen");
    ASSERT_NE(second, std::string::npos);
    ui.replace(ui.find("(back front_screen)", second), 19, "(back gone_screen)");
    WriteText(Path("config/ui.dta"), ui);
    ToolResult r = Run("stageplay", {"-data", mDir, "-rnd", "null", "-frames", "240", "-pad", Timeline("front.timeline")});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.out.find("Could not find gone_screen"), std::string::npos) << r.out;
}

TEST_F(StageplayTest, UitoolPrintsEveryScreenWithItsPanels) {
    ToolResult r = Run("uitool", {"screens", "-c", ORV_TEST_BUILT_DATA_DIR "/config/kt2.dta"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("{UIScreen second_screen\n   Panels:\n      second_panel (has focus)\n      shared_panel\n"
                         "      hint_panel\n}\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("{UIScreen boot_pscan_warning_screen\n"), std::string::npos) << r.out;
    // The front panel's components after its screen.
    for (const char *line : {"   front_panel: play UIButton normal\n", "   front_panel: title UILabel normal\n",
                             "   front_panel: volume UISlider normal\n", "   front_panel: slide_in UITrigger normal\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // A panel whose file is not there: the load fails and so does the tool.
    ASSERT_EQ(system(("cp -r '" ORV_TEST_BUILT_DATA_DIR "/config' '" ORV_TEST_BUILT_DATA_DIR "/ui' '" ORV_TEST_BUILT_DATA_DIR "/mc' '" + mDir + "'").c_str()), 0);
    std::string ui = ToolReadAll(Path("config/ui.dta"));
    ui.replace(ui.find("../ui/second.pexa"), 17, "../ui/gone.pexa");
    WriteText(Path("config/ui.dta"), ui);
    ToolResult bad = Run("uitool", {"screens", "-c", Path("config/kt2.dta")});
    EXPECT_EQ(bad.code, 1) << bad.out << bad.err;
    EXPECT_NE(bad.err.find("gone.pexa"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out.find("second_screen"), std::string::npos) << bad.out;
}

// Each line of a tool's output in turn, read in place: a whole song's log is most of what the
// test's heap holds, a second copy of it would not fit.
template <typename F> void ForEachLine(const std::string &out, F f) {
    std::string l;
    for (size_t at = 0; at < out.size();) {
        size_t nl = out.find('\n', at);
        if (nl == std::string::npos) nl = out.size();
        l.assign(out, at, nl - at);
        f(l);
        at = nl + 1;
    }
}

// The lines songtool and the song screen print at a song's end.
std::string ResultLines(const std::string &out) {
    std::string lines;
    ForEachLine(out, [&](const std::string &l) {
        if (l.rfind("player ", 0) == 0 || l.rfind("result ", 0) == 0) lines += l + "\n";
    });
    return lines;
}

// A result line without its score, and the score.
std::string Unscored(const std::string &lines, long &score) {
    size_t at = lines.find(" score ");
    if (at == std::string::npos) return lines;
    size_t end = lines.find(' ', at + 7);
    score = atol(lines.c_str() + at + 7);
    return lines.substr(0, at) + lines.substr(end);
}

// A 16-bit stereo WAV's loudness, RMS of both channels, in windows of half a second from the
// start of its data; empty when it has no data chunk.
std::vector<double> WavLoudness(const std::string &path) {
    std::string wav = ToolReadAll(path);
    std::vector<double> rms;
    for (size_t at = 12; at + 8 <= wav.size();) {
        uint32_t size;
        memcpy(&size, wav.data() + at + 4, 4);
        if (wav.compare(at, 4, "data") != 0) {
            at += 8 + size + (size & 1);
            continue;
        }
        const size_t window = 48000;
        size_t samples = std::min<size_t>(size, wav.size() - at - 8) / 2;
        for (size_t w = 0; w + window <= samples; w += window) {
            double sum = 0;
            for (size_t i = 0; i < window; i++) {
                int16_t v;
                memcpy(&v, wav.data() + at + 8 + 2 * (w + i), 2);
                sum += (double)v * v;
            }
            rms.push_back(sqrt(sum / window));
        }
        break;
    }
    return rms;
}

// The meshes drawn in frame n of the null renderer's log.
std::vector<std::string> FrameMeshes(const std::string &out, int n) {
    std::vector<std::string> meshes;
    size_t at = out.find("begin " + std::to_string(n) + "\n");
    size_t end = out.find("end " + std::to_string(n) + "\n", at);
    if (at == std::string::npos || end == std::string::npos) return meshes;
    std::istringstream in(out.substr(at, end - at));
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("mesh ", 0) == 0) meshes.push_back(l);
    }
    return meshes;
}

// The frames of the null renderer's log that draw a mesh line starting `mesh`, and the frame
// that was being played when `text` was printed.
struct FramesDrawing {
    std::vector<int> frames;
    int printedIn = -1;
    int last = 0;
};
FramesDrawing FramesWith(const std::string &out, const std::string &mesh, const std::string &text) {
    FramesDrawing f;
    int frame = 0;
    ForEachLine(out, [&](const std::string &l) {
        if (l.rfind("begin ", 0) == 0) frame = f.last = std::stoi(l.substr(6));
        else if (l.rfind(mesh, 0) == 0 && (f.frames.empty() || f.frames.back() != frame)) f.frames.push_back(frame);
        else if (l == text && f.printedIn < 0) f.printedIn = frame;
    });
    return f;
}

TEST_F(StageplayTest, TheDemoSongPlaysOnTheSongScreenToSongtoolsScore) {
    ToolResult song = Run("songtool", {"play", "demo", "--autoplay", "--data", ORV_TEST_BUILT_DATA_DIR});
    ASSERT_EQ(song.code, 0) << song.err;
    ToolResult r = Play({"-song", "demo", "-autoplay", "-frames", "7000"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ResultLines(r.out), ResultLines(song.out));
    EXPECT_NE(r.out.find("result won\n"), std::string::npos) << ResultLines(r.out);
    // The highway is drawn, and its gems move down it between two frames.
    std::vector<std::string> a = FrameMeshes(r.out, 1000), b = FrameMeshes(r.out, 1010);
    EXPECT_GT(a.size(), 10u);
    EXPECT_NE(a, b);

    // The song screen's scripts on the HUD: the win banner comes up at the song's end and
    // stays, through the guitarist's win to the result; player 0's message (star power ready)
    // shows during the song; the meters (the score's digit places) go at the song's end.
    FramesDrawing banner = FramesWith(r.out, "mesh \"youwin.mesh\"", "result won");
    ASSERT_GT(banner.printedIn, 0);
    ASSERT_FALSE(banner.frames.empty());
    EXPECT_LE(banner.frames.front(), banner.printedIn);
    EXPECT_EQ(banner.frames.back(), banner.last);
    EXPECT_EQ((int)banner.frames.size(), banner.last - banner.frames.front() + 1);
    FramesDrawing message = FramesWith(r.out, "mesh \"\" \"hud_font.mat\" 0 -2 60", "result won");
    ASSERT_FALSE(message.frames.empty());
    EXPECT_GT(message.frames.front(), 100);
    EXPECT_LT(message.frames.front(), banner.frames.front());
    FramesDrawing score = FramesWith(r.out, "mesh \"place0.mesh\"", "result won");
    ASSERT_FALSE(score.frames.empty());
    EXPECT_EQ(score.frames.back() + 1, banner.frames.front());
}

TEST_F(StageplayTest, ASongsTimelinePlaysOnTheSongsTime) {
    ToolResult made = Run("songtool", {"timeline", "demo", "--miss", "20000", "24000", Path("miss.timeline"), "--data",
                                       ORV_TEST_BUILT_DATA_DIR});
    ASSERT_EQ(made.code, 0) << made.err;
    // The span's misses lose the song: songtool's status 3.
    ToolResult song = Run("songtool", {"play", "demo", "--input", Path("miss.timeline"), "--data", ORV_TEST_BUILT_DATA_DIR});
    ASSERT_EQ(song.code, 3) << song.err;
    ToolResult r = Play({"-song", "demo", "-pad", Path("miss.timeline"), "-frames", "2000", "-audio_out", Path("miss.wav")});
    ASSERT_EQ(r.code, 0) << r.err;
    // The same gems hit and missed as songtool's; the score only as near as the sustains' ends
    // fall on the two programs' frames.
    long score = 0, songScore = 0;
    std::string lines = Unscored(ResultLines(r.out), score), songLines = Unscored(ResultLines(song.out), songScore);
    ASSERT_NE(songLines.find(" missed "), std::string::npos) << song.out;
    EXPECT_EQ(lines, songLines);
    EXPECT_NEAR(score, songScore, songScore / 100);

    // Heard against autoplay: alike before the span, the guitar's part gone from the mix in it.
    r = Play({"-song", "demo", "-autoplay", "-frames", "2000", "-audio_out", Path("auto.wav")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<double> miss = WavLoudness(Path("miss.wav")), all = WavLoudness(Path("auto.wav"));
    size_t onset = 0;
    while (onset < all.size() && all[onset] < 100) onset++;
    // The sound starts with the venue's intro, 3 s before the song; windows are half seconds.
    const size_t songStart = onset + 6, spanFrom = songStart + 40, spanTo = songStart + 48;
    ASSERT_GE(std::min(miss.size(), all.size()), spanTo) << onset;
    for (size_t w = onset; w < spanFrom; w++) EXPECT_NEAR(miss[w], all[w], all[w] * 0.05) << "window " << w;
    double missed = 0, played = 0;
    for (size_t w = spanFrom; w < spanTo; w++) {
        missed += miss[w] * miss[w];
        played += all[w] * all[w];
    }
    EXPECT_LT(missed, played * 0.9);
}

// The -band_trace lines of the output whose text holds `what`, as (frame, line).
std::vector<std::pair<int, std::string>> BandLines(const std::string &out, const std::string &what) {
    std::vector<std::pair<int, std::string>> lines;
    ForEachLine(out, [&](const std::string &l) {
        size_t sp = l.find(' ');
        if (sp == std::string::npos || l.compare(sp + 1, 5, "band ") != 0 || l.find(what) == std::string::npos) return;
        lines.push_back({atoi(l.c_str()), l.substr(sp + 1)});
    });
    return lines;
}

TEST_F(StageplayTest, TheHudsMetersFollowADeployedSongInTheBandTrace) {
    ToolResult made = Run("songtool", {"timeline", "demo", "--deploy", "30000", Path("sp.timeline"), "--data",
                                       ORV_TEST_BUILT_DATA_DIR});
    ASSERT_EQ(made.code, 0) << made.err;
    ASSERT_NE(ToolReadAll(Path("sp.timeline")).find("30000ms 0.0 hold"), std::string::npos);
    ToolResult r = Play({"-song", "demo", "-pad", Path("sp.timeline"), "-frames", "7000", "-band_trace"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("result won\n"), std::string::npos) << ResultLines(r.out);
    // The score rises to the game's end score.
    std::vector<std::pair<int, std::string>> scores = BandLines(r.out, "band score score ");
    ASSERT_GT(scores.size(), 10u);
    long last = -1;
    for (const auto &l : scores) {
        long s = atol(l.second.c_str() + strlen("band score score "));
        EXPECT_GE(s, last) << l.second;
        last = s;
    }
    size_t at = r.out.find("player 0 score ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(last, atol(r.out.c_str() + at + strlen("player 0 score ")));
    EXPECT_FALSE(BandLines(r.out, "band streak streak mult 4 lit 10").empty());
    EXPECT_FALSE(BandLines(r.out, "band crowd crowd_meter state green").empty());
    // Ready once half full; engaged once deployed, 30 s of the song (frames at 60 a second).
    std::vector<std::pair<int, std::string>> ready = BandLines(r.out, " ready 1"), engaged = BandLines(r.out, " engage 1");
    ASSERT_FALSE(ready.empty());
    ASSERT_FALSE(engaged.empty());
    EXPECT_GT(engaged[0].first, 30 * 60);
    EXPECT_GE(engaged[0].first, ready[0].first);

    // Missing from 20 s to 24 s darkens the lights.
    made = Run("songtool", {"timeline", "demo", "--miss", "20000", "24000", Path("miss.timeline"), "--data",
                            ORV_TEST_BUILT_DATA_DIR});
    ASSERT_EQ(made.code, 0) << made.err;
    r = Play({"-song", "demo", "-pad", Path("miss.timeline"), "-frames", "2000", "-band_trace"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::pair<int, std::string>> dark = BandLines(r.out, "band streak streak mult 1 lit 0 ");
    ASSERT_FALSE(dark.empty());
    EXPECT_GT(dark.back().first, 20 * 60);
}

// The frames where a run of frames drawing `mesh` begins.
std::vector<int> RunsBegin(const std::vector<int> &frames) {
    std::vector<int> begins;
    for (size_t i = 0; i < frames.size(); i++)
        if (i == 0 || frames[i] != frames[i - 1] + 1) begins.push_back(frames[i]);
    return begins;
}

// A co-op band of two: player 0 tilts once the shared meter is ready and holds the tilt, and a
// second later player 1's message tells them to deploy too; a tilt let go at once tells nobody.
TEST_F(StageplayTest, TheCoopPartnerIsToldToDeployWhileTheOtherHoldsTheTilt) {
    ToolResult made = Run("songtool", {"timeline", "demo", "--deploy", "40000", Path("tilt.timeline"), "--data",
                                       ORV_TEST_BUILT_DATA_DIR});
    ASSERT_EQ(made.code, 0) << made.err;
    // The held tilt: select stays down over the pad's lines for 1.5 s.
    std::istringstream in(ToolReadAll(Path("tilt.timeline")));
    std::string held;
    for (std::string l; std::getline(in, l);) {
        int ms = atoi(l.c_str());
        if (ms >= 40000 && ms < 41500 && l.find(" hold") != std::string::npos && l.find("select") == std::string::npos)
            l += " select";
        held += l + "\n";
    }
    std::ofstream(Path("held.timeline")) << held;
    const struct {
        const char *timeline;
        bool told;
    } kCases[] = {{"held.timeline", true}, {"tilt.timeline", false}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.timeline);
        ToolResult r = Play({"-song", "demo", "-players", "2", "-pad", Path(c.timeline), "-frames", "3000", "-band_trace"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<std::pair<int, std::string>> engaged = BandLines(r.out, " engage 1");
        ASSERT_FALSE(engaged.empty());
        // Player 1's message slot (message1.txt, data/ui/hud.dta).
        std::vector<int> told = RunsBegin(FramesWith(r.out, "mesh \"\" \"hud_font.mat\" 0 -2 20", "-").frames);
        // Both players are told their star power is ready, before the tilt.
        ASSERT_FALSE(told.empty());
        EXPECT_LT(told[0], engaged[0].first);
        int after = 0;
        for (int f : told) {
            if (f <= engaged[0].first) continue;
            after++;
            EXPECT_GE(f - engaged[0].first, 60);
            EXPECT_LE(f - engaged[0].first, 75);
        }
        EXPECT_EQ(after, c.told ? 1 : 0);
    }
    // Both players' results.
    ToolResult r = Play({"-song", "demo", "-autoplay", "-players", "2", "-frames", "7000"}, ResultsOnly());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("player 1 score "), std::string::npos) << ResultLines(r.out);
    EXPECT_NE(r.out.find("result won\n"), std::string::npos) << ResultLines(r.out);
}

TEST_F(StageplayTest, TheHudsLightsAndScoreShowInTheFramesWritten) {
    // Every gem up to multiplier 4, then none from 12 s to 15 s: one run shows the lights lit
    // and then dark (a console run to the band trace's miss at 20 s would take minutes more).
    ToolResult made = Run("songtool", {"timeline", "demo", "--miss", "12000", "15000", Path("miss.timeline"), "--data",
                                       ORV_TEST_BUILT_DATA_DIR});
    ASSERT_EQ(made.code, 0) << made.err;
    // On the console's renderer, a file a frame; under the sanitisers this takes many minutes.
    ToolRunOptions options;
    options.timeoutSeconds = 3600;
    const int frames = 1000;
    ToolResult r = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-song", "demo", "-pad", Path("miss.timeline"),
                                     "-frames", std::to_string(frames), "-band_trace", "-video_out", Path("hud")},
                       options);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::pair<int, std::string>> four = BandLines(r.out, "band streak streak mult 4 lit 10");
    ASSERT_FALSE(four.empty()) << "no multiplier 4 by frame " << frames;
    std::vector<std::pair<int, std::string>> dark = BandLines(r.out, "band streak streak mult 1 lit 0 ");
    while (!dark.empty() && dark[0].first < four[0].first) dark.erase(dark.begin());
    ASSERT_FALSE(dark.empty()) << "the lights not dark by frame " << frames;
    ASSERT_LT(dark[0].first + 5, frames);
    int last = LastFrameNumber(Path("hud"));
    int offset = last - (frames - 1);
    ASSERT_GE(offset, 0);
    auto frame = [&](int f) {
        char name[64];
        snprintf(name, sizeof(name), "hud/frame_%05d.png", f + offset);
        return ReadPng(Path(name));
    };
    // The streak's lights and the score's places (data/ui/hud_rects.dta): lit in multiplier 4's
    // colour once the bar is full there, unlit (data/ui/hud_streak.dta) once the streak ends.
    const float sx = 416, sy = 60, sw = 210, sh = 20, light0 = 0.26f, step = 0.074f;
    const struct {
        int frame;
        std::vector<int> colour;
    } kLights[] = {{four[0].first + 5, {0xB3, 0, 0xE6}}, {dark[0].first + 5, {0x40, 0x40, 0x40}}};
    for (const auto &c : kLights) {
        Picture at = frame(c.frame);
        ASSERT_EQ(at.w, 640);
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(at.At((int)(sx + sw * (light0 + (i + 0.5f) * step)), (int)(sy + sh / 2)), c.colour)
                << "frame " << c.frame << " light " << i;
    }
    Picture early = frame(four[0].first - 595), late = frame(four[0].first + 5);
    int changed = 0;
    for (int y = 10; y < 54; y++)
        for (int x = 416; x < 626; x++) changed += early.At(x, y) != late.At(x, y);
    EXPECT_GT(changed, 50) << "the score's places did not change";
    // Behind the tracks, the venue: first its intro shot riding in from over the audience (the
    // floor's grey either side of the tracks, the dark beyond the back wall, the wall's left edge
    // coming nearer), then from the song's first cue a wide shot of the stage (its grey there).
    auto wallLeft = [](const Picture &p) {
        for (int x = 0; x < p.w; x++)
            if (p.At(x, 150) == std::vector<int>{255, 255, 255}) return x;
        return -1;
    };
    Picture inFar = frame(14), inNear = frame(100), wide = frame(180);
    ASSERT_EQ(inFar.w, 640);
    for (const Picture *p : {&inFar, &inNear}) {
        EXPECT_EQ(p->At(100, 300), (std::vector<int>{64, 64, 64}));
        EXPECT_EQ(p->At(540, 300), (std::vector<int>{64, 64, 64}));
        EXPECT_EQ(p->At(60, 150), (std::vector<int>{0, 0, 0}));
    }
    EXPECT_GT(wallLeft(inFar), wallLeft(inNear) + 20);
    for (int x : {100, 540})
        for (int c : wide.At(x, 300)) EXPECT_NEAR(c, 128, 12) << "x " << x;
}

// A file the song screen needs is missing: it says which, and either plays on to the song's
// end or stops with status 1 at once, never hanging.
TEST_F(StageplayTest, AMissingFileIsToldAndTheSongScreenPlaysOnOrStops) {
    struct Case {
        const char *file;
        const char *message;
        bool playsOn;
    } kCases[] = {
        {"sfx/game_bank.pexa", "Could not load: sfx/game_bank.pexa", true},
        {"world/demo_venue/streams/crowd_intro.vgs", "Crowd stream world/demo_venue/streams/crowd_intro.vgs is missing", true},
        {"songs/demo/demo.mid", "Could not read the song's MIDI file songs/demo/demo.mid", false},
        {"track/surfaces/axel_punk_keep.bmp", "Couldn't find track/surfaces/axel_punk_keep.bmp", false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.file);
        std::string data = Path("data");
        std::filesystem::remove_all(data);
        DataWithout(data, c.file);
        // To the result, printed once the guitarist has played its win.
        ToolResult r = Run("stageplay", {"-data", data, "-rnd", "null", "-song", "demo", "-autoplay", "-frames", "5400"});
        // The null renderer's log makes the output large: each stream is searched on its own.
        EXPECT_TRUE(r.out.find(c.message) != std::string::npos || r.err.find(c.message) != std::string::npos)
            << ResultLines(r.out) << r.err;
        EXPECT_EQ(r.code, c.playsOn ? 0 : 1) << r.err;
        EXPECT_EQ(r.out.find("result won\n") != std::string::npos, c.playsOn) << ResultLines(r.out);
    }
}

// -autoplay plays the front end's songs too; only the budget screen and a band of two need a song.
TEST_F(StageplayTest, TheSongScreensOptionsNeedASong) {
    for (std::vector<std::string> opts : {std::vector<std::string>{"-budget"}, {"-players", "2"}}) {
        SCOPED_TRACE(opts[0]);
        opts.insert(opts.end(), {"-frames", "1"});
        ToolResult r = Play(opts);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("give -song NAME"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Play({"-autoplay", "-frames", "1"}).code, 0);
}

TEST_F(StageplayTest, LogScreensNamesEachScreenAsItHasEntered) {
    ToolResult r = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-log_screens", "-frames", "240",
                                     "-pad", Timeline("front.timeline")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> screens;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("screen ", 0) == 0) screens.push_back(line.substr(0, line.find(" frame ")));
        EXPECT_EQ(line.find(" ui "), std::string::npos) << "no UI trace without -ui_trace: " << line;
    }
    EXPECT_EQ(screens, (std::vector<std::string>{"screen front_screen", "screen second_screen", "screen front_screen"}));
}

TEST_F(StageplayTest, TheMemoryCardIsAFolderInPortOne) {
    ToolResult r = Play({"-memcard", "card", "-memcard_slow", "3", "-frames", "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st;
    EXPECT_EQ(stat(Path("card").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    const struct {
        std::vector<std::string> args;
        const char *why;
    } kBad[] = {
        {{"-memcard_fault", "pull@10"}, "give -memcard DIR"},
        {{"-memcard", "card", "-memcard_fault", "write"}, "not write@BYTES or pull@BYTES"},
        {{"-memcard", "card", "-memcard_fault", "bend@4"}, "not write@BYTES or pull@BYTES"},
        {{"-memcard", "card", "-memcard_fault", "write@-1"}, "not write@BYTES or pull@BYTES"},
        {{"-memcard", "card", "-memcard_slow", "0"}, "not a factor"},
    };
    for (const auto &c : kBad) {
        std::vector<std::string> args = c.args;
        args.push_back("-frames");
        args.push_back("1");
        r = Play(args);
        EXPECT_EQ(r.code, 2) << c.why;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
}

TEST_F(StageplayTest, TheBudgetScreenWritesItsReportAndEnds) {
    ToolResult r = Play({"-song", "demo", "-budget", "-budget_log", Path("log/track_log.csv")});
    // No folder for the report: said, and the status says so.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("Could not write the budget report"), std::string::npos) << r.err;
    mkdir(Path("log").c_str(), 0777);
    r = Play({"-song", "demo", "-budget", "-budget_log", Path("log/track_log.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string log = ToolReadAll(Path("log/track_log.csv"));
    size_t at = 0;
    for (const char *part : {"\r\n\r\n====\r\n", "Cpu overhead: ", "Gs overhead: ", "\r\nPoll performance:\r\nMin/Mean/Max: ",
                             "\r\nCpu performance:\r\n", "\r\nGpu performance:\r\n", "Worst vram: ", "\r\n\r\nDone\r\n"}) {
        size_t next = log.find(part, at);
        ASSERT_NE(next, std::string::npos) << part << "\n" << log;
        at = next;
    }
    // The song's frames, each counted once in every listing.
    EXPECT_NE(log.find("(100.0%)"), std::string::npos) << log;
    // The poll and the drawing cost work even where the machine's clock stands still meanwhile
    // (a frame's poll can take less than the report's hundredth of a millisecond, not all).
    for (const char *listing : {"Poll performance:", "Cpu performance:"}) {
        size_t line = log.find("Min/Mean/Max: ", log.find(listing));
        ASSERT_NE(line, std::string::npos) << listing;
        float least = -1, mean = -1, most = -1;
        ASSERT_EQ(sscanf(log.c_str() + line, "Min/Mean/Max: %f/%f/%f", &least, &mean, &most), 3) << log;
        EXPECT_GT(most, 0.0f) << listing << "\n" << log;
        EXPECT_LE(least, mean);
        EXPECT_LE(mean, most);
    }
}

// The -band_trace lines of the guitarist, as (frame, line), in order.
std::vector<std::pair<int, std::string>> GuitarLines(const std::string &out) {
    std::vector<std::pair<int, std::string>> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        size_t sp = l.find(' ');
        if (sp == std::string::npos || l.compare(sp + 1, 18, "guitar guitarist0 ") != 0) continue;
        lines.push_back({atoi(l.c_str()), l.substr(sp + 1 + 18)});
    }
    return lines;
}

// The first line at or after `from` that begins with `prefix`; -1 when none.
int FirstFrom(const std::vector<std::pair<int, std::string>> &lines, size_t from, const std::string &prefix) {
    for (size_t i = from; i < lines.size(); i++)
        if (lines[i].second.compare(0, prefix.size(), prefix) == 0) return (int)i;
    return -1;
}

// The guitarist on the demo venue through the deployed song: it plays when the song's cues say,
// walks between its spots, moves on star power once deployed (30 s in), plays its win once the
// song is won and reports the end of it, and only then are the results printed.
TEST_F(StageplayTest, TheGuitaristPlaysWalksMovesOnStarPowerAndWinsBeforeTheResults) {
    ToolResult made = Run("songtool", {"timeline", "demo", "--deploy", "30000", Path("sp.timeline"), "--data",
                                       ORV_TEST_BUILT_DATA_DIR});
    ASSERT_EQ(made.code, 0) << made.err;
    // Only the guitarist's lines and the results kept of the song's output.
    ToolRunOptions options;
    options.keepOutLine = [](const std::string &l) {
        return l.find(" guitar guitarist0 ") != std::string::npos || l.rfind("result ", 0) == 0;
    };
    ToolResult r = Play({"-song", "demo", "-pad", Path("sp.timeline"), "-frames", "7000", "-band_trace"}, options);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::pair<int, std::string>> g = GuitarLines(r.out);
    std::string all;
    for (const auto &l : g) all += std::to_string(l.first) + " " + l.second + "\n";
    ASSERT_GE(FirstFrom(g, 0, "mode normal"), 0) << all;
    // A walk's start is followed at once by where it goes.
    int walk = FirstFrom(g, 0, "task start walk ");
    ASSERT_GE(walk, 0) << all;
    ASSERT_LT(walk + 1, (int)g.size());
    EXPECT_EQ(g[walk + 1].second.compare(0, 5, "walk "), 0) << all;
    EXPECT_EQ(g[walk + 1].first, g[walk].first);
    // Once at the solo spot it walks on from there: that walk is planned, so its walk clip plays
    // before the walk's task ends.
    int back = FirstFrom(g, 0, "walk gtr_solo ");
    ASSERT_GT(back, 0) << all;
    EXPECT_EQ(g[back - 1].second.compare(0, 16, "task start walk "), 0) << all;
    int stepping = FirstFrom(g, back, "clip walk_"), ended = FirstFrom(g, back, "task end walk ");
    ASSERT_GE(stepping, 0) << all;
    EXPECT_TRUE(ended < 0 || stepping < ended) << all;
    // Star power's clip after the deployment (frames at 60 a second).
    int star = FirstFrom(g, 0, "clip star_power_");
    ASSERT_GE(star, 0) << all;
    EXPECT_GT(g[star].first, 30 * 60);
    int over = FirstFrom(g, 0, "game_over ");
    ASSERT_GE(over, 0) << all;
    EXPECT_EQ(g[over].second, "game_over win");
    EXPECT_GT(g[over].first, g[star].first);
    int win = FirstFrom(g, over, "clip win_");
    ASSERT_GE(win, 0) << all;
    int outro = FirstFrom(g, win, "outro_complete");
    ASSERT_GE(outro, 0) << all;
    EXPECT_EQ(FirstFrom(g, outro + 1, "outro_complete"), -1) << all;
    // The results come after the guitarist's outro.
    size_t outroAt = r.out.find("guitar guitarist0 outro_complete\n"), result = r.out.find("result won\n");
    ASSERT_NE(result, std::string::npos) << ResultLines(r.out);
    EXPECT_LT(outroAt, result);
}

// The debug build's overlays of player 0's guitarist, shown by -define guitarist_debug: its beat
// and time to the next walk on every frame, and the clips it played.
TEST_F(StageplayTest, TheGuitaristsDebugOverlaysTellItsBeatNextWalkAndClips) {
#ifndef ORV_DEBUG
    GTEST_SKIP() << "the overlays are the debug build's";
#endif
    ToolResult r = Play({"-song", "demo", "-autoplay", "-frames", "900", "-define", "guitarist_debug"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"beat "), std::string::npos);
    EXPECT_NE(r.out.find(" next walk "), std::string::npos);
    EXPECT_NE(r.out.find("\"idle_"), std::string::npos);
    EXPECT_NE(r.out.find("\"normal_"), std::string::npos);
    // Without it, nothing of them.
    r = Play({"-song", "demo", "-autoplay", "-frames", "300"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find(" next walk "), std::string::npos);
}

} // namespace
