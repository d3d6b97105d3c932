// Takes any bytes as the career's records read into a career made from the data's
// configuration: a career state of any difficulty, a profile, the co-op career, the high-score
// table or one item (the first byte chooses): a state's or a profile's record, then item
// records, each named by a byte (an item of it or a foreign name) with a type byte. Whatever is
// read must save back and read again to the same bytes, and the career's rules must still answer
// over what was read.
#include "FuzzSupport.h"
#include "game/meta/CampaignState.h"
#include "game/meta/CoopCampaign.h"
#include "game/meta/HighScoreDB.h"
#include "obj/Locale.h"
#include "game/meta/ProfileState.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/SystemConfig.h"
#include "utl/MemStream.h"
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace {


template <class R> std::string Saved(const R &record, const SymbolVec &names) {
    MemStream out;
    record.Save(out);
    for (Symbol n : names) record.SaveItemState(out, n);
    return std::string(out.Buffer(), out.BufferSize());
}

// Reads the record and the named item records, then checks they save and read back whole.
template <class R> bool ReadBack(R &record, R &again, const uint8_t *data, size_t size) {
    SymbolVec names;
    record.GetAllItems(names);
    size_t records = data[1] % 32;
    if (size < 2 + records * 2) return false;
    MemStream in;
    in.Write(data + 2 + records * 2, (int)(size - 2 - records * 2));
    in.Seek(0, BinStream::kSeekBegin);
    if (!record.Load(in, 13)) return false;
    SymbolVec read;
    std::vector<CampaignItem::Type> types;
    for (size_t i = 0; i < records; i++) {
        uint8_t pick = data[2 + i * 2];
        Symbol name = pick < names.size() ? names[pick] : Symbol("foreign");
        CampaignItem::Type type = (CampaignItem::Type)data[3 + i * 2];
        if (!record.LoadItemState(in, name, type, 13)) break;
        if (pick < names.size()) {
            read.push_back(name);
            types.push_back(type);
        }
    }
    std::string saved = Saved(record, read);
    MemStream back;
    back.Write(saved.data(), (int)saved.size());
    back.Seek(0, BinStream::kSeekBegin);
    if (!again.Load(back, 13)) __builtin_trap();
    for (size_t i = 0; i < read.size(); i++) {
        if (!again.LoadItemState(back, read[i], types[i], 13)) __builtin_trap();
    }
    if (Saved(again, read) != saved) __builtin_trap();
    return true;
}

// The data's career, its songs and its words (the high scores' placeholder names).
void Configure() {
    std::string dir = ORV_DATA_DIR "/config/";
    DataArray *root = DataReadString(("(locale \"" + dir + "eng/career.dta\")").c_str());
    for (const char *file : {"campaign.dta", "career_songs.dta", "game.dta"}) {
        DataArray *part = DataReadFile((dir + file).c_str());
        if (!part) abort();
        DataMergeTags(root, part);
        part->Release();
    }
    SetSystemConfig(root);
    root->Release();
    TheLocale.Init();
}

void Exercise(CampaignState &state, uint8_t stars) {
    state.GetStatus();
    state.IsMaxStatus();
    state.GetSongsBeat();
    SymbolVec names;
    state.GetAllItems(names);
    for (Symbol n : names) {
        if (state.GetItemType(n) == CampaignItem::kSong) {
            state.IsUnlocked(n);
            state.IsFinalSong(n);
            FinishSongResult result;
            state.FinishSong(n, 1000, stars % 6, state.GetDifficulty(), false, result);
        }
    }
    std::vector<DataArray *> songs;
    state.GetSongData(false, true, songs);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::unique_ptr<CampaignData> sData;
    static bool sInit = (fuzz::Init(true), Configure(), sData.reset(new CampaignData), true);
    (void)sInit;
    if (size < 2) return 0;
    Symbol firstSong = sData->GetAllSongs()[0], firstVenue = sData->GetAllVenues()[0];
    fuzz::Run([&] {
        if (data[0] & 32) {
            // One item record of the type the second byte names, from the third byte on.
            CampaignItem item((CampaignItem::Type)(data[1] % CampaignItem::kNumTypes), firstSong, false, true, false);
            MemStream in;
            in.Write(data + 2, (int)size - 2);
            in.Seek(0, BinStream::kSeekBegin);
            item.Load(in, 13);
            if (in.Fail()) return;
            MemStream out;
            item.Save(out);
            out.Seek(0, BinStream::kSeekBegin);
            CampaignItem again(item.GetType(), firstSong, false, false, false);
            again.Load(out, 13);
            MemStream back;
            again.Save(back);
            if (out.Fail() || back.BufferSize() != out.BufferSize() ||
                memcmp(back.Buffer(), out.Buffer(), out.BufferSize()) != 0)
                __builtin_trap();
            item.SetStars(data[0] % 6);
            item.IsPassed();
        } else if (data[0] & 16) {
            // The high-score record from the second byte on.
            HighScoreDB db(sData->GetAllSongs()), again(sData->GetAllSongs());
            MemStream in;
            in.Write(data + 1, (int)size - 1);
            in.Seek(0, BinStream::kSeekBegin);
            if (!db.LoadRecord(in)) return;
            MemStream out, back;
            db.Save(out);
            out.Seek(0, BinStream::kSeekBegin);
            if (!again.LoadRecord(out)) __builtin_trap();
            again.Save(back);
            if (back.BufferSize() != out.BufferSize() || memcmp(back.Buffer(), out.Buffer(), out.BufferSize()) != 0)
                __builtin_trap();
            for (Symbol song : sData->GetAllSongs()) {
                HighScoreList &list = db.Find(song)->GetList((Difficulty)(data[0] & 3));
                list.AddEntry("Fuzz", list.CheckHighScore(1 << 30) >= 0 ? 1 << 30 : 0);
            }
        } else if (data[0] & 8) {
            // The co-op record from the second byte on.
            CoopCampaign coop(*sData), again(*sData);
            MemStream in;
            in.Write(data + 1, (int)size - 1);
            in.Seek(0, BinStream::kSeekBegin);
            if (!coop.Load(in, 13)) return;
            MemStream out, back;
            coop.Save(out);
            out.Seek(0, BinStream::kSeekBegin);
            if (!again.Load(out, 13)) __builtin_trap();
            again.Save(back);
            if (back.BufferSize() != out.BufferSize() || memcmp(back.Buffer(), out.Buffer(), out.BufferSize()) != 0)
                __builtin_trap();
            for (const CampaignItem &bass : coop.Basses()) {
                if (bass.IsUnlocked() != again.IsBassUnlocked(bass.GetName())) __builtin_trap();
            }
            SymbolVec awards;
            coop.FinishSong(firstSong, 100000, data[0] % 6, true, awards);
        } else if (data[0] & 4) {
            ProfileState profile(*sData, 0), again(*sData, 1);
            if (!ReadBack(profile, again, data, size)) return;
            SymbolVec awards;
            profile.FinishSong(firstSong, 1000, data[0] % 6, profile.GetLastDifficulty(), true, firstVenue, awards);
            Exercise(profile.GetCampaign(profile.GetLastDifficulty()), data[0]);
        } else {
            CampaignState state((Difficulty)(data[0] & 3), *sData), again(state.GetDifficulty(), *sData);
            if (!ReadBack(state, again, data, size)) return;
            Exercise(state, data[0]);
        }
    });
    return 0;
}
