/*
 * Stores a phrase list per track, with the track number as the index, and checks whether a bar's
 * gems are all unplayed. A copied track shares its source's list, and a flag kept beside each list
 * records that.
 */
#include "beatmatch/Phrase.h"
#include "beatmatch/GameGemInfo.h"
#include "midi/MidiCheck.h"

void PhraseList::AddPhrase(float ms, int tick, float durationMs, int durationTicks) {
    // Phrases must be added with strictly rising start times.
    ORV_ASSERT(mPhrases.empty() || mPhrases.back().GetMs() < ms);
    mPhrases.push_back(Phrase(ms, tick, durationMs, durationTicks));
}

PhraseDB::~PhraseDB() {
    for (size_t i = 0; i < mPhraseLists.size(); i++) {
        // Only the entry that created a list deletes it, so a shared one is freed once.
        if (!mShared[i]) delete mPhraseLists[i];
    }
}

void PhraseDB::AddTrack(int track) {
    ORV_ASSERT_MSG(track == (int)mPhraseLists.size(), "track == mPhraseLists.size()");
    mPhraseLists.push_back(new PhraseList);
    mShared.push_back(false);
}

void PhraseDB::AddPhrase(int track, float ms, int tick, float durationMs, int durationTicks) {
    PhraseList *l = GetPhraseList(track);
    if (l) l->AddPhrase(ms, tick, durationMs, durationTicks);
}

void PhraseDB::CopyTrack(int oldTrack) {
    if (!ORV_CHECK_TEXT(0 <= oldTrack && oldTrack < (int)mPhraseLists.size(),
                        "0 <= old_track && old_track < mPhraseLists.size()"))
        return;
    // Copies the pointer, so a phrase added through either track shows in both.
    mPhraseLists.push_back(mPhraseLists[oldTrack]);
    mShared.push_back(true);
}

PhraseList *PhraseDB::GetPhraseList(int track) {
    if (!ORV_CHECK_TEXT(0 <= track && track < (int)mPhraseLists.size(), "0 <= track && track < mPhraseLists.size()"))
        return nullptr;
    return mPhraseLists[track];
}

bool BarInfo::HasOnlyUnplayedGems(const GameGemInfoList &info) const {
    // mEndGem is excluded, and a bar without gems gives true.
    for (int i = mFirstGem; i < mEndGem; i++) {
        if (info.GetPlayed(i)) return false;
    }
    return true;
}
