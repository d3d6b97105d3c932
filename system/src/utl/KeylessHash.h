#pragma once
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include "utl/Symbol.h"
#include <cstdint>
#include <cstring>
#include <type_traits>

// The load manager's edit mode silences the resize notifications; it installs this query.
typedef bool EditModeQueryFunc();
extern EditModeQueryFunc *gEditModeQuery;
inline bool ResizeNotifySuppressed() { return gEditModeQuery && gEditModeQuery(); }

// How a hash instance finds, hashes and compares the key that each value carries.
// Values keyed by text name their key through KeylessHashKey(value) (found by argument-dependent
// lookup for record types); the markers are told apart by the key part alone.
inline const char *KeylessHashKey(const char *value) { return value; }

template <class K, class V> struct KeylessHashTraits;

template <class V> struct KeylessHashTraits<const char *, V> {
    static const char *Key(const V &v) { return KeylessHashKey(v); }
    static int Hash(const char *key, int size) { return HashString(key, size); }
    static bool Equal(const char *a, const char *b) { return strcmp(a, b) == 0; }
    static bool Same(const V &v, const V &marker) { return Key(v) == Key(marker); }
};

// Text keys with a one-byte tag per slot, from the key's length and last bytes: a probe reads
// another value's text only when the tags agree. The slot a key takes is the plain traits' own.
template <class V> struct KeylessTaggedTextTraits : KeylessHashTraits<const char *, V> {
    // len is the key's length when known, -1 otherwise.
    static uint8_t Tag(const char *key, int len) {
        if (len < 0) len = int(strlen(key));
        uint32_t x = uint32_t(len) << 16;
        if (len > 0) x |= (unsigned char)key[len - 1];
        if (len > 1) x |= uint32_t((unsigned char)key[len - 2]) << 8;
        return uint8_t((x * 0x9E3779B1u) >> 24);
    }
};

// Whether traits give slots a tag.
template <class T, class = void> struct KeylessTagged : std::false_type {};
template <class T> struct KeylessTagged<T, std::void_t<decltype(&T::Tag)>> : std::true_type {};

// Values that point to records holding a block address; the markers are pointer values that
// are never dereferenced.
template <class T> struct KeylessHashTraits<void *, T *> {
    static void *Key(T *const &v) { return KeylessHashKey(v); }
    static int Hash(void *key, int size) {
        ORV_ASSERT_MSG((uintptr_t(key) & 7) == 0, "(int(ptr) & 7) == 0");
        if (size <= 0) return 0;
        return int((uintptr_t(key) >> 3) % uintptr_t(size));
    }
    static bool Equal(void *a, void *b) { return a == b; }
    static bool Same(T *const &v, T *const &marker) { return v == marker; }
};

// Where a key's probe starts in a table of some size. It depends on nothing else, so a Find
// and a later Insert of the same key can share it while the table keeps that size. A lookup that
// finds nothing may also note the slot an insertion would take, good while nothing is inserted,
// removed or moved in between (the table's version says).
struct KeylessProbe {
    int start;
    int size;
    int free = -1;
    unsigned version = 0;
    // The key's length, when whoever made the probe knew it for sure; -1 otherwise.
    int length = -1;
    // The key's tag under tagged traits, when worked out already; -1 otherwise.
    int tag = -1;
};

// Open addressing with linear probing over values that carry their own keys. An owned table
// grows by doubling once it is more than half full, so a probe always meets an empty slot.
template <class K, class V, class Traits = KeylessHashTraits<K, V>> class KeylessHash {
public:
    KeylessHash(int size, const V &empty, const V &removed, V *entries = nullptr)
        : mEntries(nullptr), mSize(0), mNumEntries(0), mOwnEntries(true), mEmpty(empty),
          mRemoved(removed) {
        if (entries) {
            mEntries = entries;
            mSize = size;
            mOwnEntries = false;
        } else if (size != 0) {
            mSize = NextHashPrime(size);
            mEntries = new V[mSize];
        }
        for (int i = 0; i < mSize; i++) mEntries[i] = mEmpty;
        if (kTagged && mEntries && mSize > 0) mTags = new uint8_t[size_t(mSize)]();
    }

    ~KeylessHash() {
        if (mOwnEntries) delete[] mEntries;
        delete[] mTags;
    }

    static const bool kTagged = KeylessTagged<Traits>::value;

    KeylessHash(const KeylessHash &) = delete;
    KeylessHash &operator=(const KeylessHash &) = delete;

    typedef KeylessProbe Probe;
    typedef Traits KeyTraits;
    Probe ProbeFor(const K &key) const { return Probe{mSize > 0 ? Traits::Hash(key, mSize) : 0, mSize}; }

    V *Find(const K &key) { return Find(key, ProbeFor(key)); }
    V *Find(const K &key, const Probe &probe) {
        V *free;
        return Walk(key, probe, free);
    }
    // Find that notes in the probe, when the key is absent, where inserting it would go.
    V *FindNoting(const K &key, Probe &probe) {
        V *free = nullptr;
        V *found = Walk(key, probe, free);
        probe.free = -1;
        if (!found && free) {
            probe.size = mSize;
            probe.start = StartOf(key, probe);
            probe.free = int(free - mEntries);
            probe.version = mVersion;
        }
        return found;
    }

    // Find, or else Insert of make()'s value (which must carry key) into the slot the search
    // passed: one probe for both where Insert's bookkeeping allows, otherwise Insert itself.
    template <class Make> V *FindOrInsert(const K &key, const Probe &probe, Make make) {
        V *free = nullptr;
        if (mEntries && probe.free >= 0 && probe.version == mVersion && probe.size == mSize) {
            // Nothing has changed since the lookup that found the key absent.
            free = mEntries + probe.free;
        } else if (V *found = Walk(key, probe, free)) {
            return found;
        }
        // Insert takes the first removed or empty slot from the start; only filling an empty
        // one counts, and may make the table grow. (The two markers may be one value.)
        if (free && (!IsEmpty(*free) || mNumEntries + 1 <= mSize / 2)) {
            // Made straight into the slot: a value put together on the stack and copied in
            // whole stalls on the read of its partly written parts.
            const V old = *free;
            *free = make();
            if (!Traits::Same(*free, mEmpty) && !Traits::Same(*free, mRemoved)) {
                mVersion++;
                if (IsEmpty(old)) mNumEntries++;
                SetTag(free, key, probe);
                return free;
            }
            const V val = *free;
            *free = old;
            return Insert(val, probe);
        }
        return Insert(make(), probe);
    }

    V *Insert(const V &val) { return Insert(val, Probe{0, -1}); }
    V *Insert(const V &val, const Probe &probe) {
        mVersion++;
        for (;;) {
            ORV_ASSERT_MSG(!Traits::Same(val, mEmpty) && !Traits::Same(val, mRemoved),
                           "val != mEmpty && val != mRemoved");
            if (Traits::Same(val, mEmpty) || Traits::Same(val, mRemoved)) return nullptr;
            if (!mEntries) {
                ORV_ASSERT(mOwnEntries);
                Resize(25, nullptr);
            }
            int i = StartOf(Traits::Key(val), probe);
            ORV_ASSERT(i >= 0);
            V *slot = nullptr;
            for (int n = 0; n < mSize; n++) {
                V &s = mEntries[i];
                if (IsEmpty(s) || IsRemoved(s) || Traits::Equal(Traits::Key(s), Traits::Key(val))) {
                    slot = &s;
                    break;
                }
                if (++i == mSize) i = 0;
            }
            if (!slot) {
                // Only a caller table filled past the failure of the final configuration gets here.
                DebugNotify(MakeString("Hash table full (%d)", mSize));
                return nullptr;
            }
            if (!IsEmpty(*slot)) {
                *slot = val;
                SetTag(slot, Traits::Key(val), probe);
                return slot;
            }
            mNumEntries++;
            if (mNumEntries <= mSize / 2) {
                *slot = val;
                SetTag(slot, Traits::Key(val), probe);
                return slot;
            }
            if (mOwnEntries) {
                ORV_ASSERT(mSize);
                Resize(2 * mSize, nullptr);
                if (!ResizeNotifySuppressed())
                    DebugNotify(MakeString("Resizing hash table (%d)", mSize));
                continue;
            }
            NotifyHalfFull();
#ifdef ORV_DEBUG
            if (mNumEntries >= mSize) {
                mNumEntries--;
                DebugFail(MakeString("Hash table full (%d)", mSize));
                return nullptr;
            }
#endif
            *slot = val;
            SetTag(slot, Traits::Key(val), probe);
            return slot;
        }
    }

    void Remove(V *slot) {
        int i = int(slot - mEntries);
        ORV_ASSERT(i >= 0 && i < mSize);
        if (i < 0 || i >= mSize) return;
        mVersion++;
        *slot = mRemoved;
        int next = i + 1 == mSize ? 0 : i + 1;
        if (!IsEmpty(mEntries[next])) return;
        // The run of removed markers ending here no longer guards any probe.
        for (int n = 0; n < mSize && IsRemoved(mEntries[i]); n++) {
            mEntries[i] = mEmpty;
            mNumEntries--;
            i = i == 0 ? mSize - 1 : i - 1;
        }
    }

    void Resize(int size, V *entries) {
        mVersion++;
        ORV_ASSERT(size > mNumEntries * 2);
        // Without the assertion: never drop a value for want of room.
        if (size <= mNumEntries) {
            if (entries) {
                DebugNotify(MakeString("Hash table full (%d)", size));
                return;
            }
            size = mNumEntries * 2 + 1;
        }
        V *newEntries;
        int newSize;
        if (entries) {
            newEntries = entries;
            newSize = size;
        } else {
            newSize = NextHashPrime(size);
            newEntries = new V[newSize];
        }
        for (int i = 0; i < newSize; i++) newEntries[i] = mEmpty;
        // A tag depends on the key alone, so it moves with its value.
        uint8_t *newTags = kTagged && newSize > 0 ? new uint8_t[size_t(newSize)]() : nullptr;
        int count = 0;
        if (mEntries && newSize > 0) {
            for (V *v = FirstFrom(mEntries); v; v = FirstFrom(v + 1)) {
                int i = Traits::Hash(Traits::Key(*v), newSize);
                ORV_ASSERT(i >= 0);
                while (!IsEmpty(newEntries[i]))
                    if (++i == newSize) i = 0;
                newEntries[i] = *v;
                if (newTags) newTags[i] = mTags[v - mEntries];
                count++;
            }
        }
        if (mOwnEntries) delete[] mEntries;
        delete[] mTags;
        mTags = newTags;
        mEntries = newEntries;
        mSize = newSize;
        mNumEntries = count;
        mOwnEntries = entries == nullptr;
    }

    V *FirstFrom(V *slot) {
        if (!mEntries) return nullptr;
        for (V *end = mEntries + mSize; slot < end; slot++)
            if (!IsEmpty(*slot) && !IsRemoved(*slot)) return slot;
        return nullptr;
    }

    void Clear() {
        mVersion++;
        if (mOwnEntries) delete[] mEntries;
        delete[] mTags;
        mTags = nullptr;
        mEntries = nullptr;
        mSize = 0;
        mNumEntries = 0;
        mOwnEntries = true;
    }

    V *Entries() const { return mEntries; }
    int Size() const { return mSize; }
    int NumEntries() const { return mNumEntries; }
    bool OwnEntries() const { return mOwnEntries; }
    const V &EmptyMarker() const { return mEmpty; }
    const V &RemovedMarker() const { return mRemoved; }
    bool IsEmpty(const V &v) const { return Traits::Same(v, mEmpty); }
    bool IsRemoved(const V &v) const { return Traits::Same(v, mRemoved); }

private:
    // A probe made for another size (the table grew since) is worked out again.
    int StartOf(const K &key, const Probe &probe) const {
        return probe.size == mSize ? probe.start : Traits::Hash(key, mSize);
    }

    uint8_t TagOf(const K &key, const Probe &probe) const {
        if constexpr (kTagged)
            return probe.tag >= 0 ? uint8_t(probe.tag) : Traits::Tag(key, probe.length);
        else
            return 0;
    }

    // The probe is the key's when it has its length or tag; otherwise they are worked out here.
    void SetTag(V *slot, const K &key, const Probe &probe) {
        if constexpr (kTagged) mTags[slot - mEntries] = TagOf(key, probe);
    }

    // The key's slot, or null; free is the first removed or empty slot passed on the way.
    V *Walk(const K &key, const Probe &probe, V *&free) {
        free = nullptr;
        if (!mEntries) return nullptr;
        int i = StartOf(key, probe);
        ORV_ASSERT(i >= 0);
        const uint8_t tag = TagOf(key, probe);
        // Bounded by the table size, so a table that was filled up in the final
        // configuration still ends every probe.
        for (int n = 0; n < mSize; n++) {
            V &slot = mEntries[i];
            if (IsEmpty(slot)) {
                if (!free) free = &slot;
                return nullptr;
            }
            if (IsRemoved(slot)) {
                if (!free) free = &slot;
            } else if ((!kTagged || mTags[i] == tag) && Traits::Equal(Traits::Key(slot), key)) {
                return &slot;
            }
            if (++i == mSize) i = 0;
        }
        return nullptr;
    }

    void NotifyHalfFull() {
        // One last text per instance type, so a table that stays half full reports once.
        static char sLast[64];
        const char *msg = MakeString("Hash table half full (%d)", mSize / 2);
        if (strcmp(msg, sLast) != 0) {
            StrNCopy(sLast, msg, sizeof(sLast));
            DebugNotify(msg);
        }
    }

    V *mEntries;
    // One per slot under tagged traits, beside entries that may be the caller's.
    uint8_t *mTags = nullptr;
    int mSize;
    int mNumEntries;
    // Moves on at every change of which slots hold what.
    unsigned mVersion = 0;
    bool mOwnEntries;
    V mEmpty;
    V mRemoved;
};

// The symbol table's index over the stored texts (the empty marker null, the removed marker the
// all-ones pointer). A function-local static, so symbols made during static start-up find it built.
typedef KeylessHash<const char *, const char *> SymbolHash;
SymbolHash &SymbolHashTable();
