/*
 * Keeps a track's channel mapping and the flags that say whether its player is succeeding. The
 * mapping comes first from the song entry and can later be replaced by a mix text. Building it
 * also sets mMultiSlot, which decides whether Hit, Miss and GetSucceeding work on one flag for the
 * track or on one per slot.
 */
#include "beatmatch/TrackData.h"
#include "beatmatch/GameGem.h"
#include "beatmatch/SlotChannelMapping.h"
#include "midi/MidiCheck.h"
#include "obj/Data.h"
#include "utl/Str.h"
#include <cstring>

AudioStyle ParseStyle(Symbol style) {
    static Symbol slip("slip"), unmute("unmute");
    if (style == slip) return kAudioStyleSlip;
    if (style != unmute) TheDebug.Notify(MakeString("Bad audio style '%s', using unmute\n", style));
    return kAudioStyleUnmute;
}

TrackData::TrackData()
    : mSucceeding(false), mMultiSlot(false), mLastHitGem(-1), mCaptured(false), mMapping(nullptr),
      mSubmixes(nullptr), mStyle(kAudioStyleUnmute), mPlayer(-1), mDrumStyle(false), mMappingData(nullptr),
      mMappingIndex(1) {}

TrackData::TrackData(SubmixCollection *submixes, const DataArray *entry, AudioStyle style, bool drumStyle,
                     int mappingIndex)
    : mSucceeding(false), mMultiSlot(false), mLastHitGem(-1), mCaptured(false), mMapping(nullptr),
      mSubmixes(submixes), mStyle(style), mPlayer(-1), mDrumStyle(drumStyle), mMappingData(nullptr),
      mMappingIndex(mappingIndex) {
    SetMapping(entry);
}

TrackData::~TrackData() { delete mMapping; }

// The entry is remembered even without submixes, so HasMoreChannelsAvailable can still answer. The
// old mapping is freed before the new one is built, so an entry that gives no usable mapping
// leaves the track with none.
void TrackData::SetMapping(const DataArray *entry) {
    mMappingData = entry;
    if (!mSubmixes || !entry) return;
    delete mMapping;
    mMapping = nullptr;
    ORV_ASSERT_MSG(entry->Node(0).Type() == kDataSymbol, "channels->Node(0).Type() == kDataSymbol");
    // A plain number is one channel for the whole track, so a single succeeding flag is enough.
    if (entry->Type(mMappingIndex) == kDataInt) {
        mMapping = new SingleSlotChannelMapping(entry->Int(mMappingIndex));
        mMultiSlot = false;
        return;
    }
    const DataArray *channels = entry->Array(mMappingIndex);
    if (!channels) return;
    SlotChannelMapping *mapping = NewSlotChannelMapping(mSubmixes, channels, !mDrumStyle);
    // Validity is a question for the multi-channel kind alone; for another kind the cast gives
    // null and the mapping is taken as it is.
    MultiChannelMapping *multi = dynamic_cast<MultiChannelMapping *>(mapping);
    if (multi && !multi->Valid()) {
        delete mapping;
        return;
    }
    mMapping = mapping;
    // Two channel nodes still share one flag; from three on, each slot has its own.
    mMultiSlot = channels->Size() >= 3;
}

// The text "drums 2 3" splits into the name "drums" and the numbers 2 and 3; reading stops at the
// first thing that is not a digit. The new mapping is built and checked in full before the old one
// is deleted, which is what lets a rejected mix leave the track unchanged.
void TrackData::SetMapping(const char *text, int numChannels) {
    if (!mSubmixes || !text) return;
    const char *space = strchr(text, ' ');
    int len = space ? (int)(space - text) : (int)strlen(text);
    // The song's own text: checked in every configuration.
    if (!ORV_CHECK_TEXT(len < 64, "len < 64")) return;
    String name(text);
    name.resize((unsigned int)len);
    std::vector<int> numbers;
    const char *p = text + len;
    for (;;) {
        while (*p == ' ') p++;
        if (*p < '0' || *p > '9') break;
        numbers.push_back(ConsumeNumber(p));
    }
    MultiChannelMapping *mapping = new MultiChannelMapping(mSubmixes, name.c_str(), numbers);
    if (!mapping->Valid()) {
        delete mapping;
        return;
    }
    std::vector<int> channels;
    mapping->FillChannelList(channels);
    for (int ch : channels) {
        // A negative numChannels means the stream's size is not known, so the range is not
        // checked.
        if (numChannels < 0 || (0 <= ch && ch < numChannels)) continue;
        TheDebug.Notify(MakeString("Mix %s names channel %d, which the song's stream does not have (it has %d); the "
                                   "track keeps its channels",
                                   text, ch, numChannels));
        delete mapping;
        return;
    }
    delete mMapping;
    mMapping = mapping;
    mMultiSlot = true;
}

bool TrackData::HasMoreChannelsAvailable() const {
    // With mapping index 1, an entry of three nodes has a list left at index 2; an entry of two
    // has none.
    return mMappingData && mMappingIndex + 1 < mMappingData->Size();
}

void TrackData::FillChannelList(std::vector<int> &channels, int slot) const {
    if (mMapping) mMapping->FillChannelList(channels, slot);
}

// Without per-slot flags the slot is ignored. With them, -1 sets or clears every slot, and a slot
// outside 0 to 7 changes nothing.
void TrackData::SetSucceeding(bool succeeding, int slot) {
    if (!mMultiSlot) {
        mSucceeding = succeeding;
    } else if (slot == -1) {
        if (succeeding) {
            mSlotSucceeding.set();
        } else {
            mSlotSucceeding.reset();
        }
    } else if (0 <= slot && slot < kMaxSlots) {
        mSlotSucceeding[slot] = succeeding;
    }
}

bool TrackData::GetSucceeding(int slot) const {
    if (!mMultiSlot) return mSucceeding;
    // With per-slot flags there is no single answer for the whole track, so the caller must name a
    // slot.
    ORV_ASSERT(slot != -1);
    return 0 <= slot && slot < kMaxSlots && mSlotSucceeding[slot];
}

void TrackData::Hit(int gemId, int slot) {
    SetSucceeding(true, slot);
    mLastHitGem = gemId;
}

void TrackData::Miss(int slot) { SetSucceeding(false, slot); }

void TrackData::Reset() {
    // Both kinds of flag are cleared, whichever is in use; mLastHitGem is kept.
    mSucceeding = false;
    mSlotSucceeding.reset();
}
