/*
 * Builds the song list's rows from the campaign and answers the list's questions about each row.
 * InitData picks the songs according to the mode flags, and SetRows then works out where each
 * group's header and the blurb go. The text and picture calls read that layout but ask TheCampaign
 * afresh for scores, stars and unlocks, so those can change without a rebuild, while the header
 * and blurb rows stay as they were. Scripts reach the same methods through Handle.
 */
#include "game/meta/SongProvider.h"
#include "game/flow/GameConfig.h"
#include "game/meta/Campaign.h"
#include "game/meta/LocalizedFormat.h"
#include "game/meta/ProviderUtl.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "utl/MakeString.h"

SongProvider::SongProvider()
    : mSongsConfig(SystemConfig(Symbol("songs"))), mQuickplay(false), mStoreMode(false), mBlurbRow(-1),
      mDir(nullptr) {
    NameInRoot(this, "song_provider");
}

void SongProvider::InitData(RndDir *dir) {
    mDir = dir;
    std::vector<DataArray *> songs;
    // Quickplay takes precedence over store mode when both flags are set.
    if (mQuickplay)
        TheCampaign->GetQuickplaySongs(songs);
    else
        TheCampaign->GetItemData(CampaignItem::kSong, mStoreMode, songs);
    SetRows(songs);
}

void SongProvider::SetRows(const std::vector<DataArray *> &songs) {
    // The rows go in first, because NumData, Group and IsActive below all read mSongs.
    mSongs = songs;
    mHeaders.clear();
    for (Symbol venue : TheCampaign->Data().GetAllVenues()) mHeaders.push_back(SongHeader{-1, venue});
    mHeaders.push_back(SongHeader{-1, Symbol("store")});
    int firstStore = -1;
    for (int row = 0; row < NumData(); row++) {
        Symbol group = Group(row);
        for (SongHeader &h : mHeaders) {
            // Only the first match is kept, so a header stands at the top of its group.
            if (h.mGroup == group && h.mFirstRow == -1) h.mFirstRow = row;
        }
        if (firstStore == -1 && group == Symbol("store")) firstStore = row;
    }
    // The blurb goes on the row before the first store song: with career rows 0 to 4 and the store
    // from row 5, that is row 4. With no store songs, or with one in row 0, the result is negative
    // and the last row is used. A locked encore shows no name, so the blurb then moves up one,
    // here to row 3. An empty list leaves -1, which matches no valid row.
    mBlurbRow = firstStore - 1;
    if (mBlurbRow < 0) mBlurbRow = NumData() - 1;
    if (mBlurbRow >= 0 && !IsActive(mBlurbRow)) mBlurbRow--;
}

Symbol SongProvider::Group(int row) const {
    Symbol song = GetSong(row);
    const CampaignData &data = TheCampaign->Data();
    return data.IsStoreSong(song) ? Symbol("store") : data.GetVenueForSong(song);
}

Symbol SongProvider::GetSong(int row) const {
    DataArray *a = GetSongData(row);
    return a ? a->Sym(0) : Symbol();
}

DataArray *SongProvider::GetSongData(int row) const {
    if (row < 0 || row >= NumData()) {
        ORV_NOTIFY("Index too big. Index=%d size=%d\n", row, NumData());
        return nullptr;
    }
    return mSongs[row];
}

DataArray *SongProvider::GetSongData(Symbol song) const { return mSongsConfig->FindArray(song); }

int SongProvider::GetIndex(Symbol song) const {
    for (int row = 0; row < NumData(); row++) {
        if (mSongs[row]->Sym(0) == song) return row;
    }
    return -1;
}

// A row is inactive just when it holds an encore that is still locked; GetSongName then gives an
// empty text.
bool SongProvider::IsActive(int row) const {
    Symbol song = GetSong(row);
    return !(TheCampaign->IsEncoreSong(song) && !TheCampaign->IsItemUnlocked(song));
}

// The space belongs to the last row of a group; the last row of the list has none, as there is no
// row after it to compare.
float SongProvider::GapSize(int row) const {
    if (row < 0 || row + 1 >= NumData()) return 0.0f;
    return Group(row) != Group(row + 1) ? 40.0f : 0.0f;
}

// Slots 3 and 5 are missing here because they are pictures, supplied by Mat.
const char *SongProvider::Text(int row, int, int slot) const {
    switch (slot) {
    case 0: return GetHeader(row);
    case 1: return GetSongName(row);
    case 2: return GetStars(row);
    case 4: return GetHighScore(row);
    case 6: return GetBlurb(row);
    }
    ORV_NOTIFY("Unknown slot %d\n", slot);
    return "";
}

RndMat *SongProvider::Mat(int row, int, int slot) const {
    const char *name = nullptr;
    if (slot == 5 && mDir && IsChecked(row)) name = "checkmark.mat";
    int stars = 0;
    // The stars are fetched only for a gold row. Five stars give stars_gold_5.mat, and fewer than
    // three give no picture. GetStars returns an empty text for gold rows, so the asterisks and
    // the picture do not appear together.
    if (slot == 3 && IsGold(row) && (stars = TheCampaign->GetStars(GetSong(row))) >= 3)
        name = MakeString("stars_gold_%d.mat", stars);
    if (!name || !mDir) return nullptr;
    RndMat *mat = mDir->Find<RndMat>(name);
    if (!mat) ORV_NOTIFY("Could not find %s", name);
    return mat;
}

const char *SongProvider::GetSongName(int row) const {
    DataArray *a = GetSongData(row);
    if (!a || !IsActive(row)) return "";
    DataArray *name = a->FindArray("name", false);
    return name && name->Size() > 1 ? name->Str(1) : "";
}

bool SongProvider::ColumnsHidden() const {
    return mQuickplay && !(TheGameConfig && TheGameConfig->GetMode() == Symbol("multi_coop"));
}

const char *SongProvider::GetHighScore(int row) const {
    if (ColumnsHidden()) return "";
    // A score of 0 leaves the column blank.
    int score = TheCampaign->GetHighScore(GetSong(row));
    return score ? MakeString("%i", score) : "";
}

const char *SongProvider::GetStars(int row) const {
    if (ColumnsHidden() || IsGold(row)) return "";
    switch (TheCampaign->GetStars(GetSong(row))) {
    case 3: return "***";
    case 4: return "****";
    case 5: return "*****";
    }
    return "";
}

bool SongProvider::IsGold(int row) const { return !ColumnsHidden() && TheCampaign->IsSongGolded(GetSong(row)); }

bool SongProvider::IsChecked(int row) const {
    if (ColumnsHidden()) return false;
    Symbol song = GetSong(row);
    // Store songs are not ticked, even when passed.
    return TheCampaign->IsSongPassed(song) && !TheCampaign->Data().IsStoreSong(song);
}

// Counts the headers at or above a row: with groups starting at rows 0, 5 and 10, row 7 gives 2.
// The loop stops at the first group that has no row or starts later, so it relies on the rows
// following the order of mHeaders.
int SongProvider::NumHeaders(int row) const {
    int n = 0;
    for (const SongHeader &h : mHeaders) {
        if (h.mFirstRow == -1 || h.mFirstRow > row) break;
        n++;
    }
    return n;
}

const char *SongProvider::GetHeader(int row) const {
    for (const SongHeader &h : mHeaders) {
        // The test on row keeps -1 from matching a group without rows, whose mFirstRow is also -1.
        // The store's header uses the token song_header_store.
        if (h.mFirstRow == row && row >= 0) return LocalizeText(Symbol(MakeString("song_header_%s", h.mGroup)));
    }
    return "";
}

const char *SongProvider::GetBlurb(int row) const {
    if (row != mBlurbRow) return "";
    Campaign &c = *TheCampaign;
    if (mQuickplay) {
        // Getting as far as the last venue on a single difficulty from 1 upwards is enough to drop
        // the quickplay hint.
        for (int d = 1; d < kNumDifficulties; d++) {
            if (c.GetStatus((Difficulty)d) >= c.GetNumVenues((Difficulty)d) - 1) return "";
        }
        return LocalizeText(Symbol("song_quickplay"));
    }
    int n = c.GetNumVenues();
    int s = c.GetStatus();
    int v = TheGameConfig ? TheGameConfig->GetVenueIndex() : -1;
    Difficulty d = TheGameConfig ? TheGameConfig->GetDifficulty(0) : kDifficultyEasy;
    int r = c.GetRequiredSongs();
    Symbol venue = TheGameConfig ? TheGameConfig->GetVenue() : Symbol();
    // From here the cases run in order, each relying on those before it: nothing once the status
    // has reached the number of venues, then a venue already behind the player, then an earlier
    // venue, then the last one.
    if (s >= n) return "";
    if (v < s) return LocalizeText(Symbol("song_old_venue"));
    if (v < n - 1) {
        if (c.IsEncoreUnlocked(venue)) return LocalizeText(Symbol("song_current_venue_encore"));
    } else if (d == kDifficultyEasy) {
        // The formatted text is a temporary, so MakeString carries it past the return; passing it
        // through %s keeps a percent sign in the translation from being read as a format.
        return MakeString("%s", FormatLocalized(LocalizeText(Symbol("song_win_easy")), {r, r}).c_str());
    } else if (c.IsEncoreUnlocked(venue)) {
        return LocalizeText(Symbol("song_win_other"));
    }
    // Reached while the encore is still locked, or on easy before the last venue. With 4 required
    // songs the text says 4 on easy and 3 on the other difficulties.
    int left = d == kDifficultyEasy ? r : r - 1;
    return MakeString("%s", FormatLocalized(LocalizeText(Symbol("song_current_venue")), {left}).c_str());
}

// Gives the list held in element 1 of the song's tracks entry, or null when an entry is absent or
// is not a list. Callers have to test for null.
DataArray *SongProvider::Tracks(Symbol song) const {
    DataArray *audio = GetSongData(song)->FindArray("song", false);
    DataArray *tracks = audio ? audio->FindArray("tracks", false) : nullptr;
    return tracks && tracks->Size() > 1 && tracks->Type(1) == kDataArray ? tracks->Array(1) : nullptr;
}

int SongProvider::TrackNumOfInstrument(Symbol song, Symbol instrument) const {
    DataArray *tracks = Tracks(song);
    for (int i = 0; tracks && i < tracks->Size(); i++) {
        // Each track is itself an array with its instrument in element 0; the index returned is
        // the track number.
        if (tracks->Array(i)->Sym(0) == instrument) return i;
    }
    return -1;
}

bool SongProvider::HasInstrument(Symbol song, Symbol instrument) const {
    return TrackNumOfInstrument(song, instrument) != -1;
}

Symbol SongProvider::GetInstrument(Symbol song, int track) const {
    DataArray *tracks = Tracks(song);
    if (!tracks || track < 0 || track >= tracks->Size()) {
        ORV_NOTIFY("Song %s has no track %d\n", song, track);
        return Symbol();
    }
    return tracks->Array(track)->Sym(0);
}

// Arguments start at element 2, after the message name. The two mode messages only set flags: the
// rows change at the next init_data, but hidden columns follow the quickplay flag at once.
DataNode SongProvider::Handle(DataArray *msg, bool warn) {
    static Symbol get_text("get_text"), set_store_mode("set_store_mode"), set_quickplay("set_quickplay"),
        get_quickplay("get_quickplay"), get_symbol("get_symbol"), list_length("list_length"),
        num_headers("num_headers"), has_instrument("has_instrument"),
        track_num_of_instrument("track_num_of_instrument"), get_instrument("get_instrument"), init_data("init_data");
    Symbol m = msg->Sym(1);
    if (m == get_text) return DataNode(GetSongName(msg->Int(2)));
    if (m == set_store_mode) {
        mStoreMode = msg->Int(2) > 0;
        return DataNode(0);
    }
    if (m == set_quickplay) {
        mQuickplay = msg->Int(2) > 0;
        return DataNode(0);
    }
    if (m == get_quickplay) return DataNode(mQuickplay);
    if (m == get_symbol) return DataNode(GetSong(msg->Int(2)));
    if (m == list_length) return DataNode(NumData());
    if (m == num_headers) return DataNode(NumHeaders(msg->Int(2)));
    if (m == has_instrument) return DataNode(HasInstrument(msg->ForceSym(2), msg->ForceSym(3)));
    if (m == track_num_of_instrument) return DataNode(TrackNumOfInstrument(msg->ForceSym(2), msg->ForceSym(3)));
    if (m == get_instrument) return DataNode(GetInstrument(msg->ForceSym(2), msg->Int(3)));
    if (m == init_data) {
        // With no directory Mat has nowhere to look, so a list filled by script has text but no
        // pictures.
        InitData(nullptr);
        return DataNode(0);
    }
    if (warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return DataNode(kDataUnhandled, 0);
}
