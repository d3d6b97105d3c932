/*
 * Builds the song's stream in Load, wraps each stream channel in a ChannelData, and groups
 * channels into a TrackData per track, so an index into mTracks is the track number. Gameplay
 * calls turn a track and slot into channels through FillChannelList, then move named local faders:
 * "mute" follows hits and misses, while "focus" follows who holds a track and which tracks are
 * captured. Shared faders carry the volumes that apply to whole groups of stems. SetSongData must
 * come before Load, and Load before Play.
 */
#include "beatmatch/MasterAudio.h"
#include "beatmatch/BeatMaster.h"
#include "beatmatch/ChannelData.h"
#include "beatmatch/GameGemDB.h"
#include "beatmatch/PlayerTrackConfig.h"
#include "beatmatch/SongData.h"
#include "beatmatch/Submix.h"
#include "midi/MidiCheck.h"
#include "obj/Data.h"
#include "audio/Fader.h"
#include "audio/FaderGroup.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include <algorithm>

namespace {

const float kFadeMs = 50.0f;
const float kSilenceDb = -96.0f;

// Attenuations are written as positive dB.
float Attenuation(DataArray *cfg, const char *key, bool required, float absentDb) {
    // The sign is flipped on the way in and out: a default of -12 waits as 12 and comes back as
    // -12 when the key is absent, while a configured 6 returns -6.
    float value = -absentDb;
    cfg->FindData(Symbol(key), value, required);
    return -value;
}

// Whether the channel number is anywhere in the array, at any depth.
bool Listed(const DataArray *a, int channel) {
    for (int i = 0; i < a->Size(); i++) {
        const DataNode &n = a->Node(i);
        if (n.Type() == kDataInt && n.Int() == channel) return true;
        if (n.Type() == kDataArray && Listed(n.Array(), channel)) return true;
    }
    return false;
}

// The channel numbers of a track's channel list: an integer, or integers and arrays of them.
std::vector<int> ListedChannels(const DataNode &layout) {
    std::vector<int> channels;
    if (layout.Type() == kDataInt) {
        channels.push_back(layout.Int());
        return channels;
    }
    if (layout.Type() != kDataArray) {
        ORV_FAIL("Invalid value in tracks array");
        return channels;
    }
    const DataArray *a = layout.Array();
    for (int i = 0; i < a->Size(); i++) {
        const DataNode &n = a->Node(i);
        if (n.Type() == kDataInt) {
            channels.push_back(n.Int());
        } else if (n.Type() == kDataArray) {
            for (int j = 0; j < n.Array()->Size(); j++) channels.push_back(n.Array()->Int(j));
        } else {
            ORV_FAIL("Invalid value in tracks array");
        }
    }
    return channels;
}

// The same channel list with every channel number replaced through the map.
DataNode Renumbered(const DataNode &layout, const std::vector<std::pair<int, int>> &map) {
    if (layout.Type() == kDataInt) {
        for (const auto &m : map) {
            // With a map of 2 to 10 and 3 to 11, the list (2 (3 2)) becomes (10 (11 10)); the
            // nesting carries the slot layout, so it has to survive. A number absent from the map
            // stays as it is.
            if (m.first == layout.Int()) return DataNode(m.second);
        }
        return layout;
    }
    const DataArray *from = layout.Array();
    DataArray *to = new DataArray(from->Size());
    for (int i = 0; i < from->Size(); i++) to->Node(i) = Renumbered(from->Node(i), map);
    DataNode node(to, kDataArray);
    to->Release();
    return node;
}

// Slots are a bit mask: 6 has bits 1 and 2 set and gives 1. An empty mask gives -1, which
// ReleaseGem reports.
int LowestSlot(int slots) {
    for (int s = 0; s < 8; s++) {
        if (slots & (1 << s)) return s;
    }
    return -1;
}

} // namespace

MasterAudio::MasterAudio(DataArray *cfg, int numPlayers, BeatMaster *master)
    : mDefaultStyle(kAudioStyleUnmute), mNumPlayers(numPlayers), mSongStream(nullptr), mSongData(nullptr),
      mMasterFader(nullptr), mForegroundFader(nullptr), mBackgroundFader(nullptr), mCommonFader(nullptr),
      mPracticeFader(nullptr), mSubmixes(nullptr), mFocusVolumesEnabled(true), mFocusTrack(-1),
      mMultiplayerScale(1.0f), mMultiplayerAttenuation(0), mCommonAttenuation(0), mBackgroundAttenuation(0),
      mMuteVolume(kSilenceDb), mUnplayedAttenuation(kSilenceDb), mCueAttenuation(-12.0f), mPracticeAttenuation(0),
      mPaused(false) {
    if (cfg) {
        cfg->FindData(Symbol("multiplayer_scale"), mMultiplayerScale, true);
        float attenuation = Attenuation(cfg, "multiplayer_attenuation", true, 0);
        // A lone player gets no multiplayer attenuation, whatever the configuration says.
        mMultiplayerAttenuation = numPlayers >= 2 ? attenuation : 0.0f;
        mCommonAttenuation = Attenuation(cfg, "multiplayer_common_attenuation", true, 0);
        mBackgroundAttenuation = Attenuation(cfg, "background_attenuation", true, 0);
        mPracticeAttenuation = Attenuation(cfg, "practice_attenuation", false, 0);
        mUnplayedAttenuation = Attenuation(cfg, "unplayed_attenuation", false, kSilenceDb);
        mCueAttenuation = Attenuation(cfg, "cue_attenuation", false, -12.0f);
        Symbol style;
        if (cfg->FindData(Symbol("default_style"), style, false)) mDefaultStyle = ParseStyle(style);
        // Read as it stands, without the sign flip of the attenuation keys above, so a quiet level
        // is written as a negative number.
        cfg->FindData(Symbol("mute_volume"), mMuteVolume, false);
    } else {
        ORV_FAIL("MasterAudio: no (beatmatcher (audio ...)) configuration");
    }
    // Made once the configuration has been read: a required key missing fails out of here.
    mSubmixes = new SubmixCollection(cfg ? cfg->FindArray("submixes", false) : nullptr);
    mMasterFader = new Fader;
    mForegroundFader = new Fader;
    mBackgroundFader = new Fader;
    mCommonFader = new Fader;
    mPracticeFader = new Fader;
    mForegroundFader->SetVal(mMultiplayerAttenuation);
    if (master) master->RegisterSink(*this);
}

MasterAudio::~MasterAudio() {
    // Channels go before the stream they were built on; the shared faders go after it, because its
    // channel groups refer to them.
    for (ChannelData *c : mChannels) delete c;
    for (TrackData *t : mTracks) delete t;
    if (mSongStream) {
        mSongStream->SetFX(0, false);
        mSongStream->SetFX(1, false);
        delete mSongStream;
    }
    delete mMasterFader;
    delete mForegroundFader;
    delete mBackgroundFader;
    delete mCommonFader;
    delete mPracticeFader;
    delete mSubmixes;
}

void MasterAudio::Load(DataArray *song, PlayerTrackConfigList *players) {
    if (!ORV_CHECK_TEXT(mSongData, "mSongData")) return;
    if (song->FindArray("play_tracks", false)) {
        ORV_FAIL("Old-style songs.dta no longer supported.\nSwitch from (instruments) and (play_tracks) to (tracks).");
        return;
    }
    const char *name = song->FindArray("name", true)->Str(1);
    DataArray *tracks = song->FindArray("tracks", true)->Array(1);
    DataArray *pans = song->FindArray("pans", true)->Array(1);
    DataArray *vols = song->FindArray("vols", true)->Array(1);
    DataArray *cores = song->FindArray("cores", true)->Array(1);
    if (!ORV_CHECK_TEXT(pans->Size() == vols->Size(), "pans->Size() == vols->Size()")) return;
    if (!ORV_CHECK_TEXT(cores->Size() == vols->Size(), "cores->Size() == vols->Size()")) return;
    if (!ORV_CHECK_TEXT(TheSynth, "TheSynth")) return;

    mSongStream = TheSynth->NewStream(name, 0, 0);
    mSongStream->Faders()->Add(mMasterFader);
    for (int i = 0; i < vols->Size(); i++) {
        FaderGroup *group = mSongStream->ChannelFaders(i);
        // A stem that no track lists belongs to the background. Listed looks through the whole
        // tracks array, so a channel that appears in a later part of an entry is left out here
        // too.
        if (group && !Listed(tracks, i)) {
            group->Add(mBackgroundFader);
            group->Add(mPracticeFader);
        }
        int core = cores->Int(i);
        if (core < kFXCoreNone || core > kFXCore1) {
            ORV_FAIL("Channel %d of the song's cores has effect core %d, not 0, 1 or -1 (none)", i, core);
            return;
        }
        mChannels.push_back(new ChannelData(mSongStream, i, vols->Float(i), pans->Float(i), (FXCore)core));
    }

    static Symbol vocals("vocals");
    DataArray *methodsEntry = song->FindArray("methods", false);
    DataArray *methods = methodsEntry ? methodsEntry->Array(1) : nullptr;
    for (int k = 0; k < tracks->Size(); k++) {
        DataArray *entry = tracks->Array(k);
        Symbol instrument = entry->Sym(0);
        float extra = 0;
        bool played = true;
        // Two kinds of track go to the background mix: one whose instrument nobody uses, at the
        // normal background level, and vocals, lowered further by mCueAttenuation (-12 dB unless
        // configured).
        if (players && !players->InstrumentUsed(instrument)) {
            played = false;
        } else if (players && instrument == vocals) {
            played = false;
            extra = mCueAttenuation;
        }
        if (played) {
            AudioStyle style = methods ? ParseStyle(methods->Sym(k)) : mDefaultStyle;
            const SongData::TrackInfo *info = k < mSongData->NumTracks() ? mSongData->GetTrackInfo(k) : nullptr;
            mTracks.push_back(new TrackData(mSubmixes, entry, style, info && info->mDrumStyle));
        } else {
            // An empty TrackData keeps the place, so that index k in mTracks still means track k
            // of the song.
            mTracks.push_back(new TrackData);
        }
        int player = players ? players->InstrumentPlayer(instrument, 0) : -1;
        for (int channel : ListedChannels(entry->Node(1))) {
            if (played) {
                SetupTrackChannel(channel, player);
            } else {
                SetupBackgroundChannel(channel, extra);
            }
        }
    }
    if (!players) return;
    // Tracks past the song's own are copies of earlier ones. CopyTrack appends to mTracks, so
    // going in rising order puts copy t at index t.
    for (int t = (int)mTracks.size(); t < players->NumTracks(); t++) CopyTrack(players->mTrackSource[t], players->TrackPlayer(t));
}

bool MasterAudio::ValidTrack(int track) const { return 0 <= track && track < NumPlayTracks(); }

ChannelData *MasterAudio::Channel(int channel) const {
    // Channel numbers come from song entries and mix events: checked in every configuration.
    if (!ORV_CHECK_TEXT(0 <= channel && channel < (int)mChannels.size(), "0 <= channel && channel < mChannels.size()"))
        return nullptr;
    return mChannels[channel];
}

TrackData *MasterAudio::Track(int track) const {
    if (!ORV_CHECK_TEXT(ValidTrack(track), "0 <= track && track < NumPlayTracks()")) return nullptr;
    return mTracks[track];
}

void MasterAudio::SetupTrackChannel(int channel, int player) {
    ChannelData *c = Channel(channel);
    FaderGroup *group = c ? mSongStream->ChannelFaders(channel) : nullptr;
    if (!group) return;
    float scale = 1.0f, offset = 0.0f;
    if (mNumPlayers >= 2) {
        // Player 0 to the left, the last player to the right.
        scale = mMultiplayerScale;
        float w = 1.0f - scale;
        // w is the room the scaled pan leaves free. With two players and a scale of 0.5, w is 0.5
        // and the offsets are -0.5 and 0.5, so pans from -1 to 1 land between -1 and 0 for player
        // 0 and between 0 and 1 for player 1. The two-player test above also keeps the divisor
        // from being zero.
        offset = -w + player * 2.0f * w / (mNumPlayers - 1);
    }
    c->SetPlayable(true);
    // Kept in mPan, not just sent to the stream, because SetStereo reads it back when leaving
    // mono.
    c->mPan = c->mPan * scale + offset;
    mSongStream->SetPan(channel, c->mPan);
    group->Add(mForegroundFader);
    group->Add(mCommonFader);
    group->AddLocal(Symbol("focus"))->SetVal(0.0f);
    // Silent until the first hit.
    group->AddLocal(Symbol("mute"))->SetVal(mUnplayedAttenuation);
}

void MasterAudio::SetupBackgroundChannel(int channel, float extraDb) {
    ChannelData *c = Channel(channel);
    FaderGroup *group = c ? mSongStream->ChannelFaders(channel) : nullptr;
    if (!group) return;
    group->Add(mBackgroundFader);
    group->Add(mPracticeFader);
    c->SetPlayable(false);
    // The reductions go into the stem's own base level, so later SetBackgroundVolume calls add to
    // them and don't overwrite them: a base of -3 with a cue of -12 and a background of -2 settles
    // at -17.
    if (c->mBaseFader) c->mBaseFader->SetVal(c->mBaseFader->GetVal() + extraDb + mBackgroundAttenuation);
}

void MasterAudio::CopyTrack(int source, int player) {
    if (!ValidTrack(source)) {
        ORV_FAIL("Song track %d copies track %d, which the song does not have", NumPlayTracks(), source);
        return;
    }
    TrackData *src = mTracks[source];
    // When the source's mapping data still has a further entry, the new track takes its channels
    // from there. Otherwise virtual channels are added that carry the source's stems.
    if (src->HasMoreChannelsAvailable()) {
        CreateSecondaryTrack(source, player);
        return;
    }
    std::vector<int> channels;
    src->FillChannelList(channels);
    std::vector<int> unique;
    for (int ch : channels) {
        // One channel may serve several slots; it gets a single virtual copy, which those slots
        // then share.
        if (std::find(unique.begin(), unique.end(), ch) == unique.end()) unique.push_back(ch);
    }
    int first = (int)mChannels.size();
    mSongStream->AddVirtualChannels((int)unique.size());
    std::vector<std::pair<int, int>> copies;
    for (int k = 0; k < (int)unique.size(); k++) {
        ChannelData *from = Channel(unique[k]);
        if (!from) return;
        // With 10 channels so far, source channels 2 and 3 get copies 10 and 11. Each new
        // ChannelData is pushed in the same order, which keeps the index in mChannels equal to the
        // stream's channel number.
        int dst = first + k;
        mSongStream->RemapChannel(unique[k], dst);
        float base = from->mBaseFader ? from->mBaseFader->GetVal() : 0.0f;
        // Starts from mConfigPan, since mPan already has the source player's pan shift in it and
        // SetupTrackChannel applies the new player's shift next.
        mChannels.push_back(new ChannelData(mSongStream, dst, base, from->mConfigPan, from->mCore));
        SetupTrackChannel(dst, player);
        copies.push_back(std::make_pair(unique[k], dst));
    }
    // The copy's slots are the source's, on the new channels.
    DataArray *layout = new DataArray(2);
    layout->Node(0) = DataNode(Symbol(""));
    if (src->mMappingData) {
        layout->Node(1) = Renumbered(src->mMappingData->Node(src->mMappingIndex), copies);
    } else {
        DataArray *list = new DataArray((int)copies.size());
        for (size_t k = 0; k < copies.size(); k++) list->Node((int)k) = DataNode(copies[k].second);
        layout->Node(1) = DataNode(list, kDataArray);
        list->Release();
    }
    TrackData *copy = new TrackData(src->mSubmixes, layout, src->mStyle, src->mDrumStyle);
    copy->ForgetMappingData();
    layout->Release();
    mTracks.push_back(copy);
}

void MasterAudio::CreateSecondaryTrack(int source, int player) {
    TrackData *src = mTracks[source];
    // Shares the source's mapping data and reads the entry after the source's. Load set up just
    // node 1 of each song entry, so the channels found here still need their faders and pan from
    // the loop below.
    TrackData *track =
        new TrackData(src->mSubmixes, src->mMappingData, src->mStyle, src->mDrumStyle, src->mMappingIndex + 1);
    mTracks.push_back(track);
    std::vector<int> channels;
    track->FillChannelList(channels);
    for (int ch : channels) SetupTrackChannel(ch, player);
}

bool MasterAudio::IsReady() const { return mSongStream && mSongStream->IsReady(); }

bool MasterAudio::IsPlaying() const { return mSongStream && mSongStream->IsPlaying(); }

void MasterAudio::Play() {
    if (!ORV_CHECK_TEXT(mSongStream, "mSongStream")) return;
    mSongStream->Play();
    for (ChannelData *c : mChannels) c->ForceOn();
}

void MasterAudio::Poll() {
    if (!IsReady()) return;
    for (ChannelData *c : mChannels) c->Poll();
}

void MasterAudio::Jump(float ms) {
    if (!mSongStream) return;
    // The stream stays stopped afterwards: it takes Play, or SetPaused(false) if mPaused is set,
    // to start it again.
    mSongStream->Stop();
    mSongStream->Resync(ms);
    MuteAllTracks(0);
    for (TrackData *t : mTracks) t->Reset();
}

float MasterAudio::GetTime() const { return mSongStream ? mSongStream->GetTime() : 0.0f; }

void MasterAudio::SetPaused(bool paused) {
    if (!mSongStream) return;
    if (paused) {
        mSongStream->Stop();
        mPaused = true;
    } else {
        // Resumes just what an earlier pause stopped, so SetPaused(false) on its own doesn't start
        // the stream.
        if (mPaused) mSongStream->Play();
        mPaused = false;
    }
}

void MasterAudio::SetMasterVolume(float db) { mMasterFader->SetVal(db); }

// The multiplayer attenuation is added on each call: in a two-player game with 2 configured, a
// request for -3 gives -5.
void MasterAudio::SetForegroundVolume(float db) { mForegroundFader->SetVal(db + mMultiplayerAttenuation); }

void MasterAudio::SetBackgroundVolume(float db) { mBackgroundFader->SetVal(db); }

void MasterAudio::SetPracticeMode(bool on) { mPracticeFader->SetVal(on ? mPracticeAttenuation : 0.0f); }

void MasterAudio::SetStereo(bool stereo) {
    for (ChannelData *c : mChannels) mSongStream->SetPan(c->mChannel, stereo ? c->mPan : 0.0f);
}

void MasterAudio::SetPitchShift(float shift) {
    for (ChannelData *c : mChannels) c->SetPitchShift(shift);
}

void MasterAudio::SetSpeed(int track, int player, float speed) {
    if (!ValidTrack(track) || mTracks[track]->mPlayer != player) return;
    std::vector<int> channels;
    mTracks[track]->FillChannelList(channels);
    for (int ch : channels) {
        if (ChannelData *c = Channel(ch)) c->SetSlipTrackSpeed(speed);
    }
}

void MasterAudio::ResetSlipTrack(int track, int player) {
    if (!IsPlaying() || !ValidTrack(track)) return;
    std::vector<int> channels;
    mTracks[track]->FillChannelList(channels);
    for (int ch : channels) {
        if (ChannelData *c = Channel(ch)) c->ResetSlipTrack();
    }
}

void MasterAudio::SetFX(int track, FXCore core, bool on) {
    if (!ORV_CHECK_TEXT(core != kFXCoreNone, "core != kFXCoreNone")) return;
    if (!ValidTrack(track)) return;
    std::vector<int> channels;
    mTracks[track]->FillChannelList(channels);
    for (int ch : channels) {
        ChannelData *c = Channel(ch);
        if (c && c->mCore == core) mSongStream->SetFX(ch, on);
    }
}

void MasterAudio::EnableFocusVolumes(bool enable) {
    mFocusVolumesEnabled = enable;
    UpdateFocusVolumes();
}

void MasterAudio::SetLevels(DataArray *levels) {
    mLevels.push_back(0.0f);
    for (int i = 1; levels && i < levels->Size(); i++) mLevels.push_back(levels->Float(i));
}

void MasterAudio::ActivePlayersChanged(float ms, int mask) {
    // Mask 3 (both bits) and mask 0 (neither) take the common attenuation; with one bit set, mask
    // 1 or 2, the fader returns to 0 dB.
    mCommonFader->SetVal(mask == 0 || mask == 3 ? mCommonAttenuation : 0.0f);
}

void MasterAudio::HandleSubmix(int track, const char *text) {
    if (ValidTrack(track)) mTracks[track]->SetMapping(text, (int)mChannels.size());
}

// Common path for mute and focus changes: the slot narrows the track to its channels, and the
// named fader on each is moved. A channel without a fader group is skipped; a fade time of 0 or
// less takes effect at once.
void MasterAudio::SetTrackFader(int track, int player, int slot, Symbol fader, float db, float fadeMs) {
    TrackData *t = Track(track);
    if (!t) return;
    std::vector<int> channels;
    t->FillChannelList(channels, slot);
    for (int ch : channels) {
        FaderGroup *group = Channel(ch) ? mSongStream->ChannelFaders(ch) : nullptr;
        Fader *f = group ? group->FindLocal(fader, true) : nullptr;
        if (!f) continue;
        if (fadeMs > 0) {
            f->DoFade(db, fadeMs);
        } else {
            f->SetVal(db);
        }
    }
}

void MasterAudio::MuteTrack(int track, int player, int slot, float fadeMs) {
    TrackData *t = Track(track);
    if (!t) return;
    static Symbol mute("mute");
    // A track that a player holds drops to mMuteVolume; one that nobody holds rests at
    // mUnplayedAttenuation, which is configured separately.
    SetTrackFader(track, player, slot, mute, t->mPlayer != -1 ? mMuteVolume : mUnplayedAttenuation, fadeMs);
}

void MasterAudio::UnmuteTrack(int track, int player, int slot) {
    static Symbol mute("mute");
    SetTrackFader(track, player, slot, mute, 0.0f, 0);
}

void MasterAudio::MuteAllTracks(float fadeMs) {
    for (int t = 0; t < NumPlayTracks(); t++) MuteTrack(t, 0, -1, fadeMs);
}

void MasterAudio::PlayChunk(int track, int player, int slot, float startMs, float endMs) {
    TrackData *t = Track(track);
    if (!t) return;
    UnmuteTrack(track, player, slot);
    std::vector<int> channels;
    t->FillChannelList(channels);
    for (int ch : channels) {
        if (ChannelData *c = Channel(ch)) c->PlayChunk(startMs, endMs);
    }
}

const GameGem *MasterAudio::GemAt(int track, int gemId) const {
    GameGemList *gems = mSongData ? mSongData->GetGemList(track) : nullptr;
    if (!gems || !ORV_CHECK_TEXT(0 <= gemId && gemId < gems->NumGems(), "0 <= id && id < NumGems()")) return nullptr;
    return &gems->GetGem(gemId);
}

void MasterAudio::SeeGem(int track, int player, int slot) {
    TrackData *t = Track(track);
    if (!t || t->mStyle != kAudioStyleUnmute) return;
    if (t->GetSucceeding(slot)) {
        UnmuteTrack(track, player, slot);
    } else {
        MuteTrack(track, player, slot, kFadeMs);
    }
}

void MasterAudio::Hit(int track, int player, int gemId, int slot) {
    TrackData *t = Track(track);
    if (!t) return;
    // Told first in both styles, because SeeGem and ReleaseGem later depend on the track's record
    // of hits.
    t->Hit(gemId, slot);
    if (t->mStyle == kAudioStyleUnmute) {
        UnmuteTrack(track, player, slot);
        return;
    }
    GameGemDB *db = mSongData->GetGemDB(mSongData->TrackDifficulty(track));
    if (!db || !GemAt(track, gemId)) return;
    // Slip style plays from this gem's time to the next one's: gems at 1000 and 1500 ms give the
    // chunk 1000 to 1500. The GemAt test above rules out ids outside the list before any time is
    // looked up.
    PlayChunk(track, player, slot, db->TimeAt(track, gemId), db->TimeAtNext(track, gemId));
}

void MasterAudio::Miss(int track, int player, int slot) {
    TrackData *t = Track(track);
    if (!t) return;
    t->Miss(slot);
    if (t->mStyle == kAudioStyleUnmute) MuteTrack(track, player, slot, kFadeMs);
}

void MasterAudio::Ignore(int track, int player, int slot) {
    if (ValidTrack(track) && mTracks[track]->mPlayer == player) Miss(track, player, slot);
}

void MasterAudio::ReleaseGem(int track, int player, int gemId, float msLeft) {
    TrackData *t = Track(track);
    const GameGem *gem = t ? GemAt(track, gemId) : nullptr;
    // Letting go matters for the gem last hit, and then just if its length counts and some of it
    // is left; an earlier gem's late release must not silence the current one.
    if (!gem || gemId != t->mLastHitGem || gem->IgnoreDuration() || msLeft <= 0) return;
    int slot = LowestSlot(gem->GetSlots());
    if (slot == -1) {
        ORV_FAIL("Bad slots %d\n", gem->GetSlots());
        return;
    }
    // Muted explicitly because Miss mutes in unmute style alone; without this line a slip-style
    // track would keep its mute fader open after the release.
    MuteTrack(track, player, slot, kFadeMs);
    Miss(track, player, slot);
}

void MasterAudio::Capturing(int track, int player, bool on) {
    if (!ORV_CHECK_TEXT(ValidTrack(track), "track < NumPlayTracks()")) return;
    TrackData *t = mTracks[track];
    t->mCaptured = on;
    UpdateFocusVolumes();
    if (!on) t->Reset();
}

void MasterAudio::ChangeTrack(int player, int oldTrack, int newTrack) {
    // Another player may have taken the old track already; clearing mPlayer then would take it
    // away from them and change its focus level below.
    if (ValidTrack(oldTrack) && mTracks[oldTrack]->mPlayer == player) mTracks[oldTrack]->mPlayer = -1;
    mFocusTrack = newTrack;
    if (ValidTrack(newTrack)) mTracks[newTrack]->mPlayer = player;
    UpdateFocusVolumes();
}

int MasterAudio::NumCapturedTracks() const {
    int n = 0;
    // The focus track is left out even if captured, since the count chooses the level for the
    // captured tracks around it.
    for (int t = 0; t < NumPlayTracks(); t++) n += t != mFocusTrack && mTracks[t]->mCaptured;
    return n;
}

float MasterAudio::NumTracksToVolume(int n) const {
    if (mLevels.empty()) return 0.0f;
    // With levels 0, -2 and -4, one captured track gives -2 and five give -4: counts past the end
    // use the last level.
    return n < (int)mLevels.size() ? mLevels[n] : mLevels.back();
}

void MasterAudio::UpdateFocusVolumes() {
    float level = mFocusVolumesEnabled ? NumTracksToVolume(NumCapturedTracks()) : 0.0f;
    static Symbol focus("focus");
    for (int t = 0; t < NumPlayTracks(); t++) {
        const TrackData *track = mTracks[t];
        // A held track gets 0 dB, a captured one that nobody holds gets the shared level, and the
        // rest get -96 dB. With focus volumes disabled the shared level is 0 dB, but tracks
        // neither held nor captured stay silenced.
        float db = track->mPlayer != -1 ? 0.0f : track->mCaptured ? level : kSilenceDb;
        SetTrackFader(t, -1, -1, focus, db, 0);
    }
}
