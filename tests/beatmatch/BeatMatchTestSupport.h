#pragma once
// Shared by the beat-matching tests: the configuration with a beatmatcher section, the object
// system for the MIDI event parsers, and songs written in memory and loaded into song data.
#include "support/BeatMatchConfig.h"
#include "beatmatch/GameGemDB.h"
#include "beatmatch/GameGemInfo.h"
#include "beatmatch/MidiParser.h"
#include "beatmatch/MidiParserMgr.h"
#include "beatmatch/Phrase.h"
#include "beatmatch/PlayerTrackConfig.h"
#include "beatmatch/SongData.h"
#include "beatmatch/SongParser.h"
#include "beatmatch/VocalNote.h"
#include "beatmatch/SongWriter.h"
#include "midi/MidiTestSupport.h"
#include "midi/TempoMap.h"
#include "obj/ObjectDir.h"
#include "obj/ScriptTestSupport.h"
#include "os/System.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/BufStream.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// A big-endian stream over a copy of the bytes, named like a song file.
class SongStream : public BytesStream {
public:
    explicit SongStream(const std::string &bytes) : BytesStream(bytes, "song.mid") {}
};

// A gem as one line: start tick, slots, no-strum, ignore-duration, players.
inline std::string GemLine(const GameGem &g) {
    return std::to_string(g.GetTick()) + " s" + std::to_string(g.GetSlots()) + (g.NoStrum() ? " hopo" : "") +
           (g.IgnoreDuration() ? " short" : "") + (g.GetPlayers() ? " p" + std::to_string(g.GetPlayers()) : "");
}

inline std::vector<std::string> GemLines(const GameGemList *list) {
    std::vector<std::string> lines;
    if (list)
        for (const GameGem &g : list->mGems) lines.push_back(GemLine(g));
    return lines;
}

class BeatMatchTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        UseConfig(kBeatMatchConfig);
        ObjectDir::Init();
    }
    void TearDown() override {
        delete TheMidiParserMgr;
        TheMidiParserMgr = nullptr;
        ObjectDir::sMainDir->DeleteObjects();
        ScriptTest::TearDown();
    }
    void UseConfig(const char *text) {
        DataArray *config = DataReadString(text);
        SetSystemConfig(config);
        config->Release();
    }

    // The song array of a song with the instruments' tracks, in that order.
    DataArray *Song(const char *instruments, const char *extra = "") {
        return Parse(MakeString("(song (midi_file \"song.mid\") (tracks (%s)) %s)", instruments, extra))->Array(0);
    }

    // Loads the song's bytes for `numPlayers` players; with players given, they are fitted too.
    std::unique_ptr<SongData> Load(const std::string &bytes, const char *instruments,
                                   PlayerTrackConfigList *players = nullptr, int numPlayers = 1,
                                   Symbol suffix = Symbol(), const char *extra = "") {
        std::unique_ptr<SongData> data(new SongData(numPlayers));
        SongStream stream(bytes);
        data->Load(stream, Song(instruments, extra), 4, players, suffix);
        return data;
    }

    std::vector<std::string> Gems(SongData &data, int difficulty, int track) {
        GameGemDB *db = data.GetGemDB(difficulty);
        return GemLines(db && db->HasTrack(track) ? db->GetGemList(track) : nullptr);
    }
};
