/*
 * Keeps the progress of single career items and looks them up in a collection. Score and star
 * setters refuse to go down, while loading replaces the fields outright. A song's pass is worked
 * out from its stars, whereas a venue stores its own flag. Save and Load must agree on field order
 * and on the item's type, which the record does not carry.
 */
#include "game/meta/CampaignItem.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

CampaignItem::CampaignItem(Type type, Symbol name, bool store, bool unlocked, bool encore)
    : mType(type), mName(name), mHighScore(0), mStars(0), mTrickledStars(0), mStore(store), mUnlocked(unlocked),
      mEncore(encore), mPassed(false) {}

void CampaignItem::SetHighScore(int score) {
    if (score < mHighScore) {
        ORV_NOTIFY("Ignore score %d; it's less than %d\n", score, mHighScore);
        return;
    }
    mHighScore = score;
}

// The gold flag shares the byte with the count: it is stripped from the argument and kept from the
// held value, so this call neither grants nor removes gold.
void CampaignItem::SetStars(unsigned char stars) {
    int held = GetStars();
    stars &= ~kGoldFlag;
    if (stars < held) {
        ORV_NOTIFY("Ignore stars %d; it's less than %d\n", (int)stars, held);
        return;
    }
    mStars = (unsigned char)((mStars & kGoldFlag) | stars);
}

void CampaignItem::SetTrickledStars(unsigned char stars) {
    if (stars < mTrickledStars) {
        ORV_NOTIFY("Ignore trickled stars %d; it's less than %d\n", (int)stars, (int)mTrickledStars);
        return;
    }
    mTrickledStars = stars;
}

bool CampaignItem::IsPassed() const {
    if (mType == kVenue) return mPassed;
    if (mType == kSong) return GetStars() >= 3;
    ORV_FAIL("CampaignItem::IsPassed restricted to venues and songs!");
    return false;
}

void CampaignItem::SetPassed(bool passed) {
    if (mType == kVenue) {
        mPassed = passed;
    } else if (mType == kSong) {
        // Goes through SetStars, so passing a song that already has five stars leaves it at five.
        SetStars(passed ? 3 : 0);
    } else {
        ORV_FAIL("CampaignItem::SetPassed restricted to venues and songs!");
    }
}

void CampaignItem::Save(BinStream &s) const {
    // Bit 1 is store, 2 unlocked, 4 passed; an unlocked store item without a pass writes 3.
    unsigned char flags = (mStore ? 1 : 0) | (mUnlocked ? 2 : 0);
    if (HasPassedFlag() && IsPassed()) flags |= 4;
    s << flags;
    if (mType == kSong) s << mHighScore << mStars << mTrickledStars;
}

void CampaignItem::Load(BinStream &s, int) {
    // A record cut short leaves the item as it was.
    unsigned char flags = 0, stars = mStars, trickled = mTrickledStars;
    int score = mHighScore;
    s >> flags;
    // The item's own type decides whether the song fields are read, so it must match the type that
    // was saved or later reads lose their place.
    if (mType == kSong) s >> score >> stars >> trickled;
    if (s.Fail()) return;
    mStore = (flags & 1) != 0;
    mUnlocked = (flags & 2) != 0;
    if (HasPassedFlag()) mPassed = (flags & 4) != 0;
    // Assigned directly, not through the setters, so a record may lower the values and bring its
    // gold flag along. Other item types get their own old values back.
    mHighScore = score;
    mStars = stars;
    mTrickledStars = trickled;
}

// Gives the first item of that name, or null with a notice; Exists asks the same without the
// notice.
CampaignItem *CampaignItemVec::Find(Symbol name) {
    for (CampaignItem &item : *this) {
        if (item.GetName() == name) return &item;
    }
    ORV_NOTIFY("Item not found: %s\n", name);
    return nullptr;
}

const CampaignItem *CampaignItemVec::Find(Symbol name) const {
    return const_cast<CampaignItemVec *>(this)->Find(name);
}

bool CampaignItemVec::Exists(Symbol name) const {
    for (const CampaignItem &item : *this) {
        if (item.GetName() == name) return true;
    }
    return false;
}

CampaignItemVec CampaignItemVec::GetByType(CampaignItem::Type type, bool includeLocked, bool storeOnly) const {
    CampaignItemVec items;
    for (const CampaignItem &item : *this) {
        if (item.GetType() != type) continue;
        // With storeOnly set, includeLocked has no effect and locked store items are included. The
        // result holds copies, so changing them leaves this collection alone.
        if (storeOnly ? item.IsStore() : (includeLocked || item.IsUnlocked())) items.push_back(item);
    }
    return items;
}
