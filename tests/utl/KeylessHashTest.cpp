#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/KeylessHash.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

typedef KeylessHash<const char *, const char *> TextHash;
const char *const kRemovedText = (const char *)~uintptr_t(0);

// Texts that live as long as the test: the hash keeps only the pointers.
std::vector<std::string> MakeTexts(int n) {
    std::vector<std::string> texts;
    for (int i = 0; i < n; i++) texts.push_back("text_" + std::to_string(i));
    return texts;
}

TEST(KeylessHashTest, OwnedTableDoublesAtHalfFullAndKeepsEveryValue) {
    NoticeCatcher notices;
    TextHash hash(29, nullptr, kRemovedText);
    std::vector<std::string> texts = MakeTexts(15);
    for (int i = 0; i < 14; i++) ASSERT_NE(hash.Insert(texts[i].c_str()), nullptr);
    EXPECT_EQ(hash.Size(), 29);
    EXPECT_TRUE(notices.Notices().empty());
    hash.Insert(texts[14].c_str());
    EXPECT_EQ(hash.Size(), 67);
    EXPECT_EQ(hash.NumEntries(), 15);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Resizing hash table (67)");
    for (const std::string &t : texts) {
        const char **slot = hash.Find(t.c_str());
        ASSERT_NE(slot, nullptr) << t;
        EXPECT_EQ(*slot, t.c_str());
    }
    // Lookup is by text, not by pointer.
    std::string copy = texts[3];
    EXPECT_EQ(*hash.Find(copy.c_str()), texts[3].c_str());
    EXPECT_EQ(hash.Find("absent"), nullptr);
}

TEST(KeylessHashTest, EditModeSilencesTheResizeNotice) {
    NoticeCatcher notices;
    EditModeQueryFunc *old = gEditModeQuery;
    gEditModeQuery = [] { return true; };
    TextHash hash(0, nullptr, kRemovedText);
    std::vector<std::string> texts = MakeTexts(40);
    for (const std::string &t : texts) hash.Insert(t.c_str());
    gEditModeQuery = old;
    EXPECT_GT(hash.Size(), 29);
    EXPECT_TRUE(notices.Notices().empty());
}

TEST(KeylessHashTest, EmptyHashGetsItsFirstTableOnInsert) {
    TextHash hash(0, nullptr, kRemovedText);
    EXPECT_EQ(hash.Find("a"), nullptr);
    EXPECT_EQ(hash.FirstFrom(hash.Entries()), nullptr);
    hash.Insert("a");
    EXPECT_EQ(hash.Size(), 29);
    EXPECT_STREQ(*hash.Find("a"), "a");
    hash.Clear();
    EXPECT_EQ(hash.Size(), 0);
    EXPECT_EQ(hash.NumEntries(), 0);
    EXPECT_EQ(hash.Find("a"), nullptr);
}

// Its own instance type, so the half-full notice's memory starts fresh.
struct CallerTableTraits : KeylessHashTraits<const char *, const char *> {};
typedef KeylessHash<const char *, const char *, CallerTableTraits> CallerHash;

TEST(KeylessHashTest, CallerTableWarnsOnceThenFillsUp) {
    NoticeCatcher notices;
    const char *slots[10];
    CallerHash hash(10, nullptr, kRemovedText, slots);
    EXPECT_FALSE(hash.OwnEntries());
    std::vector<std::string> texts = MakeTexts(11);
    for (int i = 0; i < 5; i++) hash.Insert(texts[i].c_str());
    EXPECT_TRUE(notices.Notices().empty());
    hash.Insert(texts[5].c_str());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Hash table half full (5)");
    for (int i = 6; i < 9; i++) hash.Insert(texts[i].c_str());
    EXPECT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(hash.Size(), 10);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(hash.Insert(texts[9].c_str()), "Hash table full (10)");
    EXPECT_EQ(hash.NumEntries(), 9);
#else
    EXPECT_NE(hash.Insert(texts[9].c_str()), nullptr);
    EXPECT_EQ(hash.Insert(texts[10].c_str()), nullptr);
#endif
    // Lookups still end, full or not.
    EXPECT_EQ(hash.Find("absent"), nullptr);
    for (int i = 0; i < 9; i++) EXPECT_NE(hash.Find(texts[i].c_str()), nullptr);
}

// A record keyed by its name, like a directory's name index.
struct Entry {
    const char *name;
    int value;
};
const char *KeylessHashKey(const Entry &e) { return e.name; }
typedef KeylessHash<const char *, Entry> EntryHash;

TEST(KeylessHashTest, InsertingAPresentKeyReplacesItsValue) {
    const Entry none = {nullptr, 0};
    EntryHash hash(20, none, none);
    hash.Insert({"alpha", 1});
    hash.Insert({"beta", 2});
    Entry *slot = hash.Find("alpha");
    ASSERT_NE(slot, nullptr);
    Entry *again = hash.Insert({"alpha", 3});
    EXPECT_EQ(again, slot);
    EXPECT_EQ(hash.NumEntries(), 2);
    EXPECT_EQ(hash.Find("alpha")->value, 3);
    EXPECT_EQ(hash.Find("beta")->value, 2);
}

// A tracked block: the key is the address the record holds.
struct Block {
    void *addr;
};
void *KeylessHashKey(Block *b) { return b->addr; }
typedef KeylessHash<void *, Block *> BlockHash;
Block *const kRemovedBlock = (Block *)~uintptr_t(0);

// Addresses 8 * slot hash to that slot in a 29-slot table; + 8 * 29 gives the same slot.
void *AddrFor(int slot, int lap) { return (void *)(uintptr_t)(8 * (slot + 29 * lap)); }

class BlockHashTest : public testing::Test {
protected:
    BlockHashTest() : mHash(29, nullptr, kRemovedBlock) {
        for (int i = 0; i < 3; i++) {
            mBlocks[i].addr = AddrFor(3, i);
            mHash.Insert(&mBlocks[i]);
        }
    }
    int Slot(int i) { return int(mHash.Find(mBlocks[i].addr) - mHash.Entries()); }

    Block mBlocks[3];
    BlockHash mHash;
};

TEST_F(BlockHashTest, CollidingValuesChainInOrder) {
    for (int i = 0; i < 3; i++) EXPECT_EQ(Slot(i), 3 + i);
    EXPECT_EQ(mHash.NumEntries(), 3);
}

TEST_F(BlockHashTest, RemovingInsideAChainKeepsTheRestReachable) {
    mHash.Remove(mHash.Find(mBlocks[1].addr));
    EXPECT_EQ(mHash.NumEntries(), 3);
    EXPECT_EQ(mHash.Entries()[4], kRemovedBlock);
    EXPECT_EQ(mHash.Find(mBlocks[1].addr), nullptr);
    ASSERT_NE(mHash.Find(mBlocks[2].addr), nullptr);
    EXPECT_EQ(*mHash.Find(mBlocks[2].addr), &mBlocks[2]);
    // Removing the chain's end also clears the removed marker before it.
    mHash.Remove(mHash.Find(mBlocks[2].addr));
    EXPECT_EQ(mHash.NumEntries(), 1);
    EXPECT_EQ(mHash.Entries()[4], nullptr);
    EXPECT_EQ(mHash.Entries()[5], nullptr);
    mHash.Remove(mHash.Find(mBlocks[0].addr));
    EXPECT_EQ(mHash.NumEntries(), 0);
}

TEST_F(BlockHashTest, RemovedSlotIsReusedByTheNextInsert) {
    mHash.Remove(mHash.Find(mBlocks[0].addr));
    Block other = {AddrFor(3, 5)};
    Block **slot = mHash.Insert(&other);
    EXPECT_EQ(slot - mHash.Entries(), 3);
    EXPECT_EQ(mHash.NumEntries(), 3);
}

TEST_F(BlockHashTest, IterationAndResizeSkipRemovedSlots) {
    mHash.Remove(mHash.Find(mBlocks[1].addr));
    std::set<Block *> seen;
    for (Block **b = mHash.FirstFrom(mHash.Entries()); b; b = mHash.FirstFrom(b + 1)) seen.insert(*b);
    EXPECT_EQ(seen, (std::set<Block *>{&mBlocks[0], &mBlocks[2]}));
    mHash.Resize(60, nullptr);
    EXPECT_EQ(mHash.Size(), 67);
    EXPECT_EQ(mHash.NumEntries(), 2);
    EXPECT_NE(mHash.Find(mBlocks[0].addr), nullptr);
    EXPECT_NE(mHash.Find(mBlocks[2].addr), nullptr);
    EXPECT_EQ(mHash.Find(mBlocks[1].addr), nullptr);
}

TEST_F(BlockHashTest, WrapsAroundTheLastSlot) {
    Block tail[3] = {{AddrFor(28, 0)}, {AddrFor(28, 1)}, {AddrFor(28, 2)}};
    for (Block &b : tail) mHash.Insert(&b);
    EXPECT_EQ(mHash.Find(tail[1].addr) - mHash.Entries(), 0);
    EXPECT_EQ(mHash.Find(tail[2].addr) - mHash.Entries(), 1);
    mHash.Remove(mHash.Find(tail[2].addr));
    mHash.Remove(mHash.Find(tail[1].addr));
    EXPECT_EQ(mHash.Entries()[0], nullptr);
    EXPECT_NE(mHash.Find(tail[0].addr), nullptr);
}

#ifdef ORV_DEBUG
TEST(KeylessHashTest, MisuseFailsWithTheConditionText) {
    TextHash texts(29, nullptr, kRemovedText);
    BlockHash blocks(29, nullptr, kRemovedBlock);
    Block odd = {(void *)(uintptr_t)12};
    struct Case {
        const char *name;
        std::string failure;
        const char *text;
    };
    const Case cases[] = {
        {"empty marker", FailureText([&] { texts.Insert(nullptr); }), "Error: val != mEmpty && val != mRemoved"},
        {"removed marker", FailureText([&] { texts.Insert(kRemovedText); }),
         "Error: val != mEmpty && val != mRemoved"},
        {"unaligned block", FailureText([&] { blocks.Insert(&odd); }), "Error: (int(ptr) & 7) == 0"},
    };
    for (const Case &c : cases) EXPECT_NE(c.failure.find(c.text), std::string::npos) << c.name << ": " << c.failure;
    EXPECT_EQ(texts.NumEntries(), 0);
}
#endif

// One probe for the lookup and the insertion must leave the table as a Find followed by an
// Insert leaves it: the same slot, count and growth, over removed slots, with one marker value
// for both (as directories have) or two, whether or not the table changed after the lookup.
TEST(KeylessHashTest, FindOrInsertLandsWhereFindThenInsertWould) {
    NoticeCatcher notices;
    const Entry none = {nullptr, 0}, gone = {kRemovedText, 0};
    std::vector<std::string> texts = MakeTexts(120);
    struct Case {
        const char *what;
        bool oneMarker;
        int size;
    };
    const Case cases[] = {{"two markers", false, 0}, {"one marker", true, 0}, {"two markers, sized", false, 61}};
    for (const Case &c : cases) {
        const Entry &removed = c.oneMarker ? none : gone;
        EntryHash ref(c.size, none, removed), got(c.size, none, removed);
        for (int step = 0; step < 400; step++) {
            const char *key = texts[(step * 37) % texts.size()].c_str();
            if (step % 5 == 4) {
                // Take an earlier key out of both, so later probes pass removed slots.
                Entry *r = ref.Find(key), *g = got.Find(key);
                ASSERT_EQ(r == nullptr, g == nullptr) << c.what << " " << step;
                if (r) {
                    ref.Remove(r);
                    got.Remove(g);
                }
                continue;
            }
            // A lookup that notes where the key would go, and sometimes a change between it
            // and the insertion that makes the note stale.
            EntryHash::Probe probe = got.ProbeFor(key);
            if (step % 3 != 0) {
                ASSERT_EQ(got.FindNoting(key, probe) == nullptr, ref.Find(key) == nullptr);
            }
            if (step % 3 == 1) {
                const char *other = texts[(step * 11 + 5) % texts.size()].c_str();
                if (!ref.Find(other)) {
                    ref.Insert({other, -step});
                    got.Insert({other, -step});
                }
            }
            Entry *r = ref.Find(key);
            if (!r) r = ref.Insert({key, step});
            Entry *g = got.FindOrInsert(key, probe, [&] { return Entry{key, step}; });
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(got.Size(), ref.Size()) << c.what << " " << step;
            ASSERT_EQ(g - got.Entries(), r - ref.Entries()) << c.what << " " << step;
            ASSERT_EQ(got.NumEntries(), ref.NumEntries()) << c.what << " " << step;
            ASSERT_EQ(g->value, r->value) << c.what << " " << step;
        }
        for (int i = 0; i < ref.Size(); i++) {
            EXPECT_EQ(got.Entries()[i].name, ref.Entries()[i].name) << c.what << " slot " << i;
        }
    }
}

// A probe worked out before the table grew stays usable: it is worked out again.
TEST(KeylessHashTest, AProbeFromASmallerTableIsWorkedOutAgain) {
    NoticeCatcher notices;
    TextHash hash(0, nullptr, kRemovedText);
    std::vector<std::string> texts = MakeTexts(100);
    hash.Insert(texts[0].c_str());
    TextHash::Probe early = hash.ProbeFor(texts[99].c_str());
    TextHash::Probe present = hash.ProbeFor(texts[0].c_str());
    for (int i = 1; i < 99; i++) hash.Insert(texts[i].c_str());
    ASSERT_NE(hash.Size(), early.size);
    EXPECT_EQ(hash.Find(texts[99].c_str(), early), nullptr);
    EXPECT_EQ(*hash.Find(texts[0].c_str(), present), texts[0].c_str());
    const char **slot = hash.Insert(texts[99].c_str(), early);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(hash.Find(texts[99].c_str()), slot);
}

} // namespace

namespace {

typedef KeylessHash<const char *, Entry, KeylessTaggedTextTraits<Entry>> TaggedEntryHash;

// A tagged table is the plain one with fewer text reads: over inserts (known length or not),
// finds with a noted slot, removes, resizes and clears, on owned and caller tables, with names
// that differ only in their tags' unseen bytes or share one tag, every lookup and every slot
// must come out as the plain walk's.
TEST(KeylessHashTest, TaggedTableFindsAndPlacesAsThePlainWalk) {
    NoticeCatcher notices;
    const Entry none = {nullptr, 0}, gone = {kRemovedText, 0};
    std::vector<std::string> sequential = MakeTexts(150);
    // One length, one last two bytes: one tag for all, so only the texts tell them apart.
    std::vector<std::string> sameTag;
    for (int i = 0; i < 150; i++) {
        char name[16];
        snprintf(name, sizeof(name), "k%04d_zz", i);
        sameTag.push_back(name);
    }
    ASSERT_EQ(KeylessTaggedTextTraits<Entry>::Tag(sameTag[0].c_str(), -1),
              KeylessTaggedTextTraits<Entry>::Tag(sameTag[1].c_str(), -1));
    struct Case {
        const char *what;
        const std::vector<std::string> *names;
        int size;
        bool caller;
    };
    const Case cases[] = {
        {"sequential, owned", &sequential, 0, false},
        {"sequential, sized", &sequential, 61, false},
        {"one tag, owned", &sameTag, 0, false},
        {"sequential, caller table", &sequential, 307, true},
        {"one tag, caller table", &sameTag, 307, true},
    };
    for (const Case &c : cases) {
        const std::vector<std::string> &names = *c.names;
        std::vector<Entry> refSlots(c.caller ? c.size : 0), gotSlots(c.caller ? c.size : 0);
        EntryHash ref(c.size, none, gone, c.caller ? refSlots.data() : nullptr);
        TaggedEntryHash got(c.size, none, gone, c.caller ? gotSlots.data() : nullptr);
        for (int step = 0; step < 600; step++) {
            const std::string &name = names[(step * 37) % names.size()];
            const char *key = name.c_str();
            SCOPED_TRACE(testing::Message() << c.what << " step " << step << " " << key);
            if (step % 7 == 6) {
                Entry *r = ref.Find(key), *g = got.Find(key);
                ASSERT_EQ(r == nullptr, g == nullptr);
                if (r) {
                    ref.Remove(r);
                    got.Remove(g);
                }
            } else if (step == 300 && !c.caller) {
                ref.Resize(ref.Size() * 2, nullptr);
                got.Resize(got.Size() * 2, nullptr);
            } else if (step == 450 && !c.caller) {
                ref.Clear();
                got.Clear();
            } else if (step % 3 == 0) {
                ASSERT_EQ(got.Insert({key, step}) - got.Entries(), ref.Insert({key, step}) - ref.Entries());
            } else {
                // As a directory asks: the length known, the tag noted with the probe.
                TaggedEntryHash::Probe probe = got.ProbeFor(key);
                probe.length = int(name.size());
                if (step % 2) probe.tag = KeylessTaggedTextTraits<Entry>::Tag(key, probe.length);
                Entry *r = ref.Find(key);
                Entry *noted = got.FindNoting(key, probe);
                ASSERT_EQ(noted ? noted - got.Entries() : -1, r ? r - ref.Entries() : -1);
                if (!r) r = ref.Insert({key, step});
                Entry *g = got.FindOrInsert(key, probe, [&] { return Entry{key, step}; });
                ASSERT_EQ(g - got.Entries(), r - ref.Entries());
            }
            ASSERT_EQ(got.Size(), ref.Size());
            ASSERT_EQ(got.NumEntries(), ref.NumEntries());
        }
        for (int i = 0; i < ref.Size(); i++)
            EXPECT_EQ(got.Entries()[i].name, ref.Entries()[i].name) << c.what << " slot " << i;
        for (const std::string &name : names) {
            Entry *r = ref.Find(name.c_str()), *g = got.Find(name.c_str());
            ASSERT_EQ(g ? g - got.Entries() : -1, r ? r - ref.Entries() : -1) << c.what << " " << name;
            // A copy of the text finds the same slot: lookups go by text.
            std::string copy = name;
            EXPECT_EQ(got.Find(copy.c_str()), g) << c.what << " " << name;
        }
    }
}

} // namespace
