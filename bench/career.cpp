// The career's records and its song list:
// - a full career (eight named profiles, each with its items and its four difficulties' items,
//   the co-op career and the quickplay high scores) written through its records, each item
//   named and typed, into a card image of 138,240 bytes, the rest zero-filled, against a raw
//   write of as many bytes through the same stream; and read back likewise;
// - SongProvider::InitData over 500 generated songs (a hundred venues of five, all access)
//   against copying their arrays.
#include "BenchRatio.h"
#include "BenchSystem.h"
#include "game/flow/GameConfig.h"
#include "game/meta/Campaign.h"
#include "game/meta/CoopCampaign.h"
#include "game/meta/HighScoreDB.h"
#include "game/meta/RecordIO.h"
#include "game/meta/SongProvider.h"
#include "obj/Locale.h"
#include "obj/SystemConfig.h"
#include "utl/BufStream.h"
#include <memory>
#include <string>
#include <vector>

namespace {

const int kCardBytes = 138240;
// Handed to the loaders, while the savers take no version: it has to name the layout that Save
// writes now.
const int kVersion = 13;

// The data's configuration: the career, its songs and its words.
void UseDataConfig(const std::string &extra) {
    // Swaps the whole configuration: the old locale is closed before its configuration is
    // replaced, and opened again only once the new one is set. Callers build their Campaign after
    // this.
    BenchObjectSystem();
    TheLocale.Terminate();
    std::string dir = ORV_DATA_DIR "/config/";
    std::string text = "(locale \"" + dir + "eng/career.dta\")" + extra;
    DataArray *config = DataReadString(text.c_str());
    // Text passed in extra must bring the whole career with it, as the data's own campaign and
    // songs are merged in only when it is empty.
    if (!extra.empty()) {
        SetSystemConfig(config);
    } else {
        DataArray *campaign = DataReadFile((dir + "campaign.dta").c_str());
        DataArray *songs = DataReadFile((dir + "career_songs.dta").c_str());
        DataMergeTags(config, campaign);
        DataMergeTags(config, songs);
        // These references, and the one to config below, are this function's own, given up once
        // the merge or SetSystemConfig is done with them.
        campaign->Release();
        songs->Release();
        SetSystemConfig(config);
    }
    config->Release();
    TheLocale.Init();
}

// Each item's name and type, then its record.
void SaveItems(BinStream &s, const CampaignItemVec &items) {
    // The name and type go ahead of the record because ReadItems needs both to pick the item that
    // loads it.
    for (const CampaignItem &item : items) {
        s << item.GetName() << (int)item.GetType();
        item.Save(s);
    }
}

// Every profile named, every state's songs beaten, tutorials, cash and purchases.
void FillCareer(Campaign &c) {
    for (int slot = 0; slot < Campaign::kNumProfiles; slot++) {
        c.SetProfileName(("Player " + std::to_string(slot)).c_str(), slot);
        ProfileState &p = c.GetProfile(slot);
        p.AddCash(10000);
        p.DoTutorial(3);
        for (int d = 0; d < kNumDifficulties; d++) {
            // The score differs by difficulty, from 123456 for the first to 123459 for the fourth.
            for (Symbol song : c.Data().GetAllSongs()) p.GetCampaign((Difficulty)d).CheatBeatSong(song, 123456 + d);
        }
    }
    for (Symbol song : c.Data().GetAllSongs()) c.Coop().CheatBeatSong(song, 2000000);
}

// The order here is the format: for each slot the profile, its items and the items of its four
// difficulties, then the co-op career and the high scores. Nothing in the stream marks where a
// part begins, so ReadCareer has to follow any change made here.
void WriteCareer(Campaign &c, BinStream &s) {
    for (int slot = 0; slot < Campaign::kNumProfiles; slot++) {
        ProfileState &p = c.GetProfile(slot);
        p.Save(s);
        SaveItems(s, p.Items());
        for (int d = 0; d < kNumDifficulties; d++) SaveItems(s, p.GetCampaign((Difficulty)d).Items());
    }
    c.Coop().Save(s);
    c.HighScores().Save(s);
}

// As many item records as the list holds, each read into the item it names.
template <class R> bool ReadItems(BinStream &s, R &record, size_t count) {
    // The count comes from the receiving list and not from the stream, so the career read into
    // must hold as many items as the one written.
    for (size_t i = 0; i < count; i++) {
        Symbol name;
        int type = 0;
        if (!ReadRecordSymbol(s, name)) return false;
        s >> type;
        // A record's length is known only to its loader, so after a refused item the stream's
        // place means nothing and the read ends.
        if (!record.LoadItemState(s, name, (CampaignItem::Type)type, kVersion)) return false;
    }
    return true;
}

// Mirrors WriteCareer step by step and stops at the first failure. The short-circuit operators
// also fix the reading order: a profile's own record before its items, the co-op career before the
// high scores.
bool ReadCareer(Campaign &c, BinStream &s) {
    for (int slot = 0; slot < Campaign::kNumProfiles; slot++) {
        ProfileState &p = c.GetProfile(slot);
        if (!p.Load(s, kVersion) || !ReadItems(s, p, p.Items().size())) return false;
        for (int d = 0; d < kNumDifficulties; d++) {
            CampaignState &state = p.GetCampaign((Difficulty)d);
            if (!ReadItems(s, state, state.Items().size())) return false;
        }
    }
    return c.Coop().Load(s, kVersion) && c.HighScores().LoadRecord(s);
}

// Builds the career and its card image once for the four career benchmarks. The configuration has
// to be in place before the Campaign is made, and the card is zeroed before the write so that the
// bytes past the records stay zero.
struct CareerFixture {
    CareerFixture() {
        UseDataConfig("");
        campaign.reset(new Campaign);
        FillCareer(*campaign);
        card.assign(kCardBytes, 0);
        BufStream s(card.data(), kCardBytes, true);
        WriteCareer(*campaign, s);
        recordBytes = s.Tell();
        // Stops the program if the records overrun the card, since the benchmarks fill or read the
        // remaining kCardBytes - Tell() bytes and count on that not being negative.
        if (s.Fail()) {
            fprintf(stderr, "the career does not fit %d bytes\n", kCardBytes);
            abort();
        }
    }
    std::unique_ptr<Campaign> campaign;
    std::vector<char> card;
    int recordBytes;
};

// Declared ahead of its body, which needs both fixtures' types and the two pointers that hold
// them.
CareerFixture &Career();

void BM_CareerWrite(benchmark::State &state) {
    CareerFixture &f = Career();
    std::vector<char> out(kCardBytes), zeros(kCardBytes, 0);
    for (auto _ : state) {
        BufStream s(out.data(), kCardBytes, true);
        WriteCareer(*f.campaign, s);
        // Pads the image to its full size, so that this loop and BM_RawWrite move the same 138,240
        // bytes and their times compare directly.
        s.Write(zeros.data(), kCardBytes - s.Tell());
        // Makes the buffer's contents count as used, so the compiler can't drop the writes.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kCardBytes);
    state.SetLabel(std::to_string(f.recordBytes) + " bytes of records");
}
BENCHMARK(BM_CareerWrite);

void BM_RawWrite(benchmark::State &state) {
    CareerFixture &f = Career();
    std::vector<char> out(kCardBytes);
    for (auto _ : state) {
        BufStream s(out.data(), kCardBytes, true);
        // Writes the finished image in one call: the cost of the stream and the copy without any
        // record logic.
        s.Write(f.card.data(), kCardBytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kCardBytes);
}
BENCHMARK(BM_RawWrite);

void BM_CareerRead(benchmark::State &state) {
    CareerFixture &f = Career();
    std::vector<char> rest(kCardBytes);
    for (auto _ : state) {
        BufStream s(f.card.data(), kCardBytes, true);
        // Reads into the campaign that wrote the card, which is what makes the item counts in
        // ReadItems match.
        if (!ReadCareer(*f.campaign, s)) state.SkipWithError("the career did not read back");
        // Takes the zero tail as well, to bring the total up to what BM_RawRead reads.
        s.Read(rest.data(), kCardBytes - s.Tell());
        benchmark::DoNotOptimize(rest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kCardBytes);
}
BENCHMARK(BM_CareerRead);

void BM_RawRead(benchmark::State &state) {
    CareerFixture &f = Career();
    std::vector<char> in(kCardBytes);
    for (auto _ : state) {
        BufStream s(f.card.data(), kCardBytes, true);
        s.Read(in.data(), kCardBytes);
        benchmark::DoNotOptimize(in.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kCardBytes);
}
BENCHMARK(BM_RawRead);

// A hundred venues of five songs, each song its own array.
std::string GeneratedCareer() {
    // Builds two texts side by side: venue 0 adds (v0 s0_0 s0_1 s0_2 s0_3 s0_4) to the order, and
    // each of its songs an array such as (s0_0 (name "Song s0_0") (quickplay (venue v0))). The
    // song names must agree between the two, and the venue index in them keeps all 500 distinct.
    std::string order, songs;
    for (int v = 0; v < 100; v++) {
        order += "(v" + std::to_string(v);
        for (int s = 0; s < 5; s++) {
            std::string name = "s" + std::to_string(v) + "_" + std::to_string(s);
            order += " " + name;
            songs += "(" + name + " (name \"Song " + name + "\") (quickplay (venue v" + std::to_string(v) + ")))";
        }
        order += ")";
    }
    return "(campaign (order " + order +
           ") (required_songs (0 3 4) (1 3 4) (2 4 4) (3 4 4)) (cash (starting 0) (star_awards (0 1 2 3) (1 1 2 3) "
           "(2 1 2 3) (3 1 2 3)) (status_awards (0 1) (1 1) (2 1) (3 1))))"
           "(store (song)) (guitars) (characters) (venues) (songs " +
           songs + ")";
}

// Sets all access before asking for the song arrays, so the list is taken in that state. The
// arrays are gathered once here, as the source that BM_CopySongArrays copies.
struct SongsFixture {
    SongsFixture() {
        UseDataConfig(GeneratedCareer());
        campaign.reset(new Campaign);
        campaign->SetAllAccess(true);
        provider.reset(new SongProvider);
        campaign->GetItemData(CampaignItem::kSong, false, arrays);
    }
    std::unique_ptr<Campaign> campaign;
    std::unique_ptr<SongProvider> provider;
    std::vector<DataArray *> arrays;
};

// One career at a time, as the game has: interleaved benchmarks switch between the two, outside
// their timed loops.
std::unique_ptr<CareerFixture> gCareer;
std::unique_ptr<SongsFixture> gSongs;

// Drops the songs' fixture first, so its Campaign is gone before the new fixture replaces the
// configuration. The reference returned holds only until Songs() next has to build its own
// fixture, so each benchmark asks again at its start.
CareerFixture &Career() {
    if (!gCareer) {
        gSongs.reset();
        gCareer.reset(new CareerFixture);
    }
    return *gCareer;
}

// The mirror of Career(): building this fixture destroys the other, and references to it with it.
SongsFixture &Songs() {
    if (!gSongs) {
        gCareer.reset();
        gSongs.reset(new SongsFixture);
    }
    return *gSongs;
}

void BM_SongProviderInitData(benchmark::State &state) {
    SongsFixture &f = Songs();
    for (auto _ : state) {
        // The same provider is filled again each time, so from the second iteration on it starts
        // with the rows of the one before.
        f.provider->InitData(nullptr);
        benchmark::DoNotOptimize(f.provider->NumData());
    }
    state.SetLabel(std::to_string(f.provider->NumData()) + " rows");
}
BENCHMARK(BM_SongProviderInitData);

void BM_CopySongArrays(benchmark::State &state) {
    SongsFixture &f = Songs();
    std::vector<DataArray *> rows;
    for (auto _ : state) {
        // Copies pointers, not the arrays behind them. As rows outlives the iteration, its storage
        // is reused after the first copy.
        rows = f.arrays;
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(f.arrays.size()) + " arrays");
}
BENCHMARK(BM_CopySongArrays);

} // namespace

// Each row pairs a benchmark with its anchor by registered name, so renaming a function means
// changing its string here too.
ORV_BENCH_RATIO_MAIN({"BM_CareerWrite", "BM_RawWrite", 0}, {"BM_CareerRead", "BM_RawRead", 0},
                     {"BM_SongProviderInitData", "BM_CopySongArrays", 0})
