#pragma once
#include "math/Vec.h"
#include "obj/ObjRef_p.h"
#include "obj/Object.h"
#include "utl/Str.h"
#include <vector>

class RndBitmap;
class RndMat;
class RndTex;

// A bitmap font: a material whose diffuse texture holds the glyphs in a grid of equal cells,
// the characters of the cells in order, and per byte value where its glyph lies, how wide it
// is drawn and how far the pen moves, all in cell widths. The metrics are measured from the
// glyphs' alpha once, when the font is built, and kept in its record. Kerning is a base amount
// and a small hash of pairs. A font may take its metrics from another font, its texture owner,
// so that several share one glyph texture.
class RndFont : public virtual Orv::Object {
    ORV_CLASSNAME(Font)
    ORV_SETTYPE(Font)
    ORV_NEWOBJECT(RndFont)
public:
    static const int FONT_REV = 15;

    struct CharInfo {
        float mU;
        float mV;
        float mTexWidth;
        float mAdvance;
    };
    struct KernInfo {
        char mFirst;
        char mSecond;
        float mAmount;
    };

    // Pairs in 32 buckets by (first ^ second) & 31; entries keep the order they were given in.
    class KerningTable {
    public:
        struct Entry {
            Entry *mNext;
            int mKey;
            float mAmount;
        };
        KerningTable() : mNumEntries(0), mEntries(nullptr) { Clear(); }
        ~KerningTable() { delete[] mEntries; }
        KerningTable(const KerningTable &) = delete;
        KerningTable &operator=(const KerningTable &) = delete;

        // The first character as a byte, the second sign-extended above it.
        static int Key(char first, char second) { return (unsigned char)first | (int)(signed char)second * 256; }
        static int Hash(char first, char second) { return ((signed char)first ^ (signed char)second) & 31; }
        // Entries for a list of pairs, in its order; a list of no pairs leaves none.
        void SetKerning(const std::vector<KernInfo> &info);
        // Room for n entries read one at a time with AddEntry (n > 0).
        void Resize(int n);
        void AddEntry(int index, int key, float amount);
        void GetKerning(std::vector<KernInfo> &info) const;
        // Null when the pair has no entry.
        const Entry *Find(char first, char second) const;
        int NumEntries() const { return mNumEntries; }
        const Entry &EntryAt(int i) const { return mEntries[i]; }

    private:
        void Clear() {
            for (Entry *&b : mBuckets) b = nullptr;
        }
        void Push(Entry *e);

        int mNumEntries;
        Entry *mEntries;
        Entry *mBuckets[32];
    };

    RndFont();
    virtual ~RndFont();

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    // Answered by the texture owner.
    void GetTexCoords(char c, Vector2 &topLeft, Vector2 &bottomRight) const;
    float Kerning(char a, char b) const;
    float CharAdvance(char a, char b) const;
    bool CharDefined(char c) const;
    // The texture owner's entry of c.
    const CharInfo &GetCharInfo(char c) const { return Owner()->mCharInfo[(unsigned char)c]; }

    // The material's diffuse texture, or null.
    RndTex *ValidTexture() const;
    // That texture when it has a size (the cell texture size divides by it), or null.
    RndTex *UsableTexture() const;
    bool Monospace() const { return mMonospace; }
    void SetMonospace(bool b) { mMonospace = b; }
    void SetBaseKerning(float k) { mBaseKerning = k; }
    float BaseKerning() const { return mBaseKerning; }
    // Cell size in pixels and the texture's size: the cell in texture coordinates follows.
    void SetBitmapSize(const Vector2 &cell, unsigned int width, unsigned int height);
    // Measures every character's cell from the texture's alpha.
    void UpdateChars();
    void GetKerning(std::vector<KernInfo> &info) const;
    void SetKerning(const std::vector<KernInfo> &info);

    RndMat *Mat() const { return mMat; }
    void SetMat(RndMat *mat) { mMat = mat; }
    RndFont *TextureOwner() const { return mTextureOwner; }
    void SetTextureOwner(RndFont *owner) { mTextureOwner = owner ? owner : this; }
    const char *Chars() const { return mChars.c_str(); }
    void SetChars(const char *chars) { mChars = chars; }
    const Vector2 &CellSize() const { return mCellSize; }
    // A size not above 0 (or not a number) is refused: everything divides by it.
    bool SetCellSize(const Vector2 &cell);
    const Vector2 &CellTexSize() const { return mCellTexSize; }
    float DeprecatedSize() const { return mDeprecatedSize; }
    bool KeepCharInfo() const { return mKeepCharInfo; }
    void SetKeepCharInfo(bool b) { mKeepCharInfo = b; }
    const CharInfo &OwnCharInfo(unsigned char c) const { return mCharInfo[c]; }
    CharInfo &OwnCharInfo(unsigned char c) { return mCharInfo[c]; }
    const KerningTable *GetKerningTable() const { return mKerningTable; }

    // The first column from `from` towards `to` (not reached) with a pixel of non-zero alpha in
    // rows top to bottom - 1; `to` when none.
    static int NonTransparentColumn(const RndBitmap &bm, int from, int to, int top, int bottom);
    void SetCharInfo(CharInfo *info, const RndBitmap &bm, const Vector2 &pos);

private:
    const RndFont *Owner() const {
        const RndFont *o = mTextureOwner;
        return o ? o : this;
    }
    void FixSpaceAndTab();
    void LoadRecord(BinStream &s);
    bool LoadKerning(BinStream &s, int rev, KerningTable *&table);
    void LoadOldGrid(BinStream &s, int rev);

    ObjPtr<RndMat> mMat;
    ObjOwnerPtr<RndFont> mTextureOwner;
    CharInfo mCharInfo[256];
    KerningTable *mKerningTable;
    float mBaseKerning;
    Vector2 mCellSize;
    float mDeprecatedSize;
    String mChars;
    bool mMonospace;
    Vector2 mCellTexSize;
    bool mKeepCharInfo;
};
