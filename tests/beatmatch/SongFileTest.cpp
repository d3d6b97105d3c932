// Whole song files: the same gems after a write and a re-read, the built demo song, and what
// miditool prints.
#include "BeatMatchTestSupport.h"
#include "TestSongs.h"
#include "midi/MidiReader.h"
#include "os/File.h"
#include "utl/MeasureMap.h"
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps the bytes of a MIDI file unchanged. A file that can't be opened gives an empty
// string, which the caller has to check for.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every gem and phrase of every track and difficulty, as text.
std::vector<std::string> Everything(SongData &data) {
    std::vector<std::string> lines;
    for (int d = 0; d < data.NumDifficulties(); d++) {
        for (int t = 0; t < data.NumTracks(); t++) {
            // Each line starts with difficulty and track name, as in "3/PART GUITAR ", so a failed
            // comparison shows where the songs differ and equal gems on different tracks don't
            // match.
            std::string where = std::to_string(d) + "/" + data.GetTrackInfo(t)->mName.Str() + " ";
            for (const std::string &g : GemLines(data.GetGemDB(d)->GetGemList(t))) lines.push_back(where + g);
            for (const Phrase &p : data.GetPhraseDB(d)->GetPhraseList(t)->mPhrases)
                lines.push_back(where + "phrase " + std::to_string(p.GetTick()) + " " +
                                std::to_string(p.GetDurationTicks()));
        }
    }
    return lines;
}

// The file as the reader delivers it, written again.
std::string Rewritten(const std::string &bytes) {
    MidiWriter copy;
    MidiCopier copier(copy);
    SongStream s(bytes);
    MidiReader reader(s, copier);
    // This call drives the copy: the reader hands its events to the copier, which puts them into
    // the writer. Before it the writer has no events to give.
    reader.ReadAllTracks();
    return copy.Bytes();
}

std::string Shell(const std::string &cmd, int &status) {
    std::string out;
    FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r");
    // The status is left as it was when the command can't be started, which is why callers set it
    // to -1 first.
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    // The value from pclose is a wait status, not an exit code. The code can be taken out of it
    // only after a normal exit; a process ended by a signal counts as -1.
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

}

using SongFileTest = BeatMatchTest;

TEST_F(SongFileTest, EverySongGivesTheSameGemsAfterAWriteAndAReRead) {
    std::vector<TestSong> songs = TestSongs();
    songs.push_back({"demo", ReadFile(ORV_DEMO_SONG), "(guitar) (bass) (drum)"});
    for (const TestSong &song : songs) {
        // Guards against a demo file that could not be read, since ReadFile reports that only by
        // an empty string.
        ASSERT_FALSE(song.mBytes.empty()) << song.mName;
        CaptureDebug quiet;
        std::unique_ptr<SongData> first = Load(song.mBytes, song.mInstruments.c_str());
        std::unique_ptr<SongData> again = Load(Rewritten(song.mBytes), song.mInstruments.c_str());
        std::vector<std::string> lines = Everything(*first);
        // Two loads that both found nothing would compare equal, so the first must have produced a
        // fair number of gems and phrases.
        EXPECT_GT(lines.size(), 20u) << song.mName;
        EXPECT_EQ(Everything(*again), lines) << song.mName;
    }
}

TEST_F(SongFileTest, ChartToolSongsLoad) {
    // Has to exist before the load, because the notice checked at the end is printed while the
    // song is read.
    CaptureDebug capture;
    std::unique_ptr<SongData> data = Load(ChartToolSong(), "(guitar) (drum) (vocals)");
    ASSERT_EQ(data->NumTracks(), 3);
    // 192 ticks a beat in the file: the first guitar gem at beat 4 is tick 1920.
    EXPECT_EQ(data->GetGemDB(3)->GetGemList(0)->GetGem(0).GetTick(), 1920);
    EXPECT_EQ(data->GetPhraseDB(3)->GetPhraseList(0)->NumPhrases(), 1);
    EXPECT_EQ(data->GetVocalNotes()->NumNotes(), 8);
    EXPECT_FLOAT_EQ(data->GetTempoMap()->GetTempoBPM(0), 145);
    // The phrase marker over the sung notes is reported, not fatal.
    EXPECT_NE(capture.Text().find("vocal note 105 overlaps note 50"), std::string::npos) << capture.Text();
}

TEST_F(SongFileTest, TheDemoSong) {
    // Loaded with the game's own configuration.
    DataArray *config = DataReadFile(ORV_DATA_DIR "/config/beatmatcher.dta");
    ASSERT_TRUE(config);
    SetSystemConfig(config);
    config->Release();
    // Created after the configuration is set and before the load: the events_parser looked up at
    // the end must have its events by the time the load is done.
    TheMidiParserMgr = new MidiParserMgr;
    std::unique_ptr<SongData> data = Load(ReadFile(ORV_DEMO_SONG), "(guitar) (bass) (drum)");
    ASSERT_EQ(data->NumTracks(), 3);
    EXPECT_TRUE(data->GetTrackInfo(2)->mDrumStyle);
    EXPECT_GT(data->SongEndMs(), 55000);
    EXPECT_LT(data->SongEndMs(), 70000);
    for (int t = 0; t < 3; t++) {
        // Restarts for each track, since counts are compared only between difficulties of one
        // track: a harder one may have as many gems as the easier one before it, but not fewer.
        int last = 0;
        for (int d = 0; d < 4; d++) {
            int n = data->GetGemDB(d)->GetGemList(t)->NumGems();
            EXPECT_GT(n, 40) << t << " " << d;
            EXPECT_GE(n, last) << t << " " << d;
            last = n;
            EXPECT_GE(data->GetPhraseDB(d)->GetPhraseList(t)->NumPhrases(), 2) << t << " " << d;
        }
    }
    EXPECT_GT(data->GetTempoMap()->GetNumTempoChangePoints(), 1);
    EXPECT_GT(data->GetMeasureMap()->GetNumTimeSignaturePoints(), 1);
    auto *events = dynamic_cast<MidiParser *>(ObjectDir::sMainDir->FindObject("events_parser", false));
    // The cast gives null both when no object has that name and when it is of another type, so
    // this check covers the two cases.
    ASSERT_TRUE(events);
    EXPECT_GE(events->Events()->Size(), 6);
}

TEST_F(SongFileTest, MiditoolPrintsTheParsersGems) {
    ScratchDir dir("miditool");
    std::string song = FeatureSong();
    dir.Write("features.mid", song);
    std::unique_ptr<SongData> data = Load(song, "(guitar) (bass) (drum)");
    for (int d = 0; d < 4; d++) {
        std::string expect;
        // Builds the line the tool should print: tick, milliseconds, length, slot digits, flags.
        // At 120 bpm a gem at tick 480 with slots 0 and 2, 100 ticks long and with IgnoreDuration
        // set, is "480 500.000 100 02 s"; a gem without flags ends in "-".
        for (const GameGem &g : data->GetGemDB(d)->GetGemList(0)->mGems) {
            std::string slots;
            for (int s = 0; s < 8; s++)
                if (g.GetSlots() & (1 << s)) slots += (char)('0' + s);
            std::string flags = std::string(g.NoStrum() ? "h" : "") + (g.IgnoreDuration() ? "s" : "");
            expect += MakeString("%d %.3f %d %s %s\n", g.GetTick(), g.GetMs(), g.DurationTicks(), slots.c_str(),
                                 flags.empty() ? "-" : flags.c_str());
        }
        // Fresh for each difficulty, so a command that never started can't pass on the 0 of the
        // round before.
        int status = -1;
        std::string out = Shell(std::string(ORV_MIDITOOL) + " gems " + dir.Path() + "/features.mid --part GUITAR" +
                                  " --difficulty " + std::to_string(d),
                              status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, expect) << d;
    }
    int status = -1;
    std::string phrases =
        Shell(std::string(ORV_MIDITOOL) + " gems " + dir.Path() + "/features.mid --part BASS --phrases", status);
    // Start tick, start in milliseconds, length in ticks: 1920 ticks are four beats of 500 ms.
    EXPECT_EQ(phrases, "1920 2000.000 960\n");
    // The default difficulty is expert.
    std::string expert = Shell(std::string(ORV_MIDITOOL) + " gems " + dir.Path() + "/features.mid --part DRUMS", status);
    // The tool prints one line per gem, so counting line ends is enough to tell which difficulty
    // it chose.
    EXPECT_EQ(std::count(expert.begin(), expert.end(), '\n'), (long)data->GetGemDB(3)->GetGemList(2)->NumGems());

    // A song the parser refuses, and a corrupt file: a message and status 1, nothing on stdout.
    dir.Write("cut.mid", song.substr(0, song.size() / 2));
    EXPECT_EQ(Shell(std::string(ORV_MIDITOOL) + " gems " + dir.Path() + "/cut.mid --part GUITAR", status), "");
    EXPECT_EQ(status, 1);
    // Here the file itself is whole; it just has no such part, and that must also end with status
    // 1.
    EXPECT_EQ(Shell(std::string(ORV_MIDITOOL) + " gems " + dir.Path() + "/features.mid --part KEYS", status), "");
    EXPECT_EQ(status, 1);
    std::string dump = Shell(std::string(ORV_MIDITOOL) + " dump " + dir.Path() + "/features.mid", status);
    EXPECT_EQ(status, 0);
    // The tempo is in microseconds per quarter note: 60000000 / 400000 = 150 bpm. The tick reaches
    // 8000 ms because the song runs at 120 bpm up to there.
    EXPECT_NE(dump.find("  7680 8000.000 tempo 400000 (150.000 bpm)\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("track-name \"PART GUITAR\""), std::string::npos);
    Shell(std::string(ORV_MIDITOOL) + " dump " + dir.Path() + "/cut.mid", status);
    EXPECT_EQ(status, 1);
}

TEST_F(SongFileTest, LoadsTheSongsMidiFile) {
    ScratchDir dir("songfile");
    FileInit();
    dir.Write("song.mid", FeatureSong());
    SongData data(1);
    // Without a stream argument, Load opens the MIDI file named in the song data itself.
    data.Load(Song("(guitar) (bass) (drum)"), 4, nullptr, Symbol());
    EXPECT_EQ(data.NumTracks(), 3);
    // Compares the number of gem and phrase lines with a load of the same bytes from memory, not
    // their text.
    EXPECT_EQ(Everything(data).size(), Everything(*Load(FeatureSong(), "(guitar) (bass) (drum)")).size());
    SongData missing(1);
    // Array(0) takes the song node out of the parsed text. The failure must name the file that
    // couldn't be opened.
    EXPECT_FAILS_WITH(missing.Load(Parse("(song (midi_file \"gone.mid\") (tracks ((guitar))))")->Array(0), 4, nullptr,
                                   Symbol()),
                      "Could not open MIDI file gone.mid");
}
