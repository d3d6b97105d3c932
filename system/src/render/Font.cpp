// Fonts: metrics, kerning, and the measuring of glyph cells.
#include "render/Font.h"
#include "os/Debug.h"
#include "render/Bitmap.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include "utl/SystemArgs.h"
#include <cmath>
#include <cstring>
#include <strings.h>

// Keeps a font's glyph metrics and kerning and answers layout questions from them. UpdateChars
// walks the texture in cells, one for each of mChars in order, and SetCharInfo measures the
// visible columns of each into mCharInfo. The lookups read the texture owner's arrays, while the
// measuring writes the font's own. Kerning pairs live in one array of entries, chained into
// buckets by pointers into that array, so the chains must be rebuilt whenever the array is
// replaced. Cell size, characters and monospacing must be set before the measuring.
void RndFont::KerningTable::Push(Entry *e) {
    // Keys hold the pair: the bucket comes from the key's two bytes.
    char first = (char)(e->mKey & 0xFF), second = (char)(e->mKey >> 8);
    Entry *&bucket = mBuckets[Hash(first, second)];
    // The newest entry goes in front, so when a pair is given twice Find returns the later one,
    // though GetKerning still lists both.
    e->mNext = bucket;
    bucket = e;
}

void RndFont::KerningTable::Resize(int n) {
    if (n != mNumEntries) {
        delete[] mEntries;
        mEntries = n > 0 ? new Entry[n] : nullptr;
        mNumEntries = n > 0 ? n : 0;
    }
    // The buckets may point into the array just freed. With an unchanged count the array is
    // reused, but its entries are out of reach until AddEntry links them again.
    Clear();
}

void RndFont::KerningTable::AddEntry(int index, int key, float amount) {
    if (index < 0 || index >= mNumEntries) return;
    Entry &e = mEntries[index];
    e.mKey = key;
    e.mAmount = amount;
    Push(&e);
}

void RndFont::KerningTable::SetKerning(const std::vector<KernInfo> &info) {
    ORV_ASSERT(info.size() > 0);
    Resize((int)info.size());
    for (int i = 0; i < mNumEntries; i++) AddEntry(i, Key(info[i].mFirst, info[i].mSecond), info[i].mAmount);
}

void RndFont::KerningTable::GetKerning(std::vector<KernInfo> &info) const {
    info.clear();
    for (int i = 0; i < mNumEntries; i++) {
        const Entry &e = mEntries[i];
        info.push_back({(char)(e.mKey & 0xFF), (char)(e.mKey >> 8), e.mAmount});
    }
}

const RndFont::KerningTable::Entry *RndFont::KerningTable::Find(char first, char second) const {
    int key = Key(first, second);
    // Different pairs can share a bucket, so the whole key is compared: A with V and B with U both
    // hash to 23, and so does V with A.
    for (const Entry *e = mBuckets[Hash(first, second)]; e; e = e->mNext) {
        if (e->mKey == key) return e;
    }
    return nullptr;
}

RndFont::RndFont()
    : mMat(this), mTextureOwner(this, this), mKerningTable(nullptr), mBaseKerning(0), mCellSize(1, 1),
      mDeprecatedSize(0), mMonospace(false), mCellTexSize(0, 0), mKeepCharInfo(false) {
    memset(mCharInfo, 0, sizeof(mCharInfo));
}

RndFont::~RndFont() { delete mKerningTable; }

void RndFont::Replace(Orv::Object *from, Orv::Object *to) {
    if (mTextureOwner.Target() == from) {
        RndFont *font = dynamic_cast<RndFont *>(to);
        // Taking the new font's own owner, not the font itself, keeps the sharing one level deep.
        // Anything that is not a font, null included, makes this font its own owner.
        mTextureOwner = font ? font->TextureOwner() : this;
        // An owner that is gone leaves the font its own.
        if (!mTextureOwner) mTextureOwner = this;
    }
}

DataNode RndFont::Handle(DataArray *msg, bool warn) {
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

RndTex *RndFont::ValidTexture() const { return mMat ? mMat->DiffuseTex() : nullptr; }

RndTex *RndFont::UsableTexture() const {
    RndTex *tex = ValidTexture();
    return tex && tex->Width() > 0 && tex->Height() > 0 ? tex : nullptr;
}

void RndFont::GetTexCoords(char c, Vector2 &topLeft, Vector2 &bottomRight) const {
    const RndFont *o = Owner();
    const CharInfo &e = o->mCharInfo[(unsigned char)c];
    topLeft.Set(e.mU, e.mV);
    // The drawn width is in cells, so it is scaled by the cell's texture width. A 10 pixel glyph
    // in a 16 pixel cell of a 256 pixel texture spans 0.625 * 0.0625, about 0.039.
    bottomRight.Set(e.mU + e.mTexWidth * o->mCellTexSize.x, e.mV + o->mCellTexSize.y);
}

float RndFont::Kerning(char a, char b) const {
    const RndFont *o = Owner();
    // A zero character stands for no neighbour, so the ends of a text get no kerning, not even the
    // base amount.
    if (!a || !b || o->mMonospace) return 0;
    float k = o->mBaseKerning;
    if (o->mKerningTable) {
        if (const KerningTable::Entry *e = o->mKerningTable->Find(a, b)) k += e->mAmount;
    }
    return k;
}

// The advance of b when it follows a, in cell widths. A base of 0.02, a pair amount of -0.1 and a
// glyph advance of 0.5 give 0.42.
float RndFont::CharAdvance(char a, char b) const {
    return Kerning(a, b) + (mMonospace ? 1.0f : Owner()->mCharInfo[(unsigned char)b].mAdvance);
}

bool RndFont::CharDefined(char c) const {
    const CharInfo &e = Owner()->mCharInfo[(unsigned char)c];
    // A glyph in the first cell has both coordinates 0, but its measured advance is above 0. The
    // drawn width is no use here, as a space has none.
    return e.mU != 0 || e.mV != 0 || e.mAdvance != 0;
}

bool RndFont::SetCellSize(const Vector2 &cell) {
    // Written as not above 0 so that a NaN, which fails every ordered comparison, is refused too.
    // A refusal leaves the old size in place.
    if (!(cell.x > 0) || !(cell.y > 0) || !std::isfinite(cell.x) || !std::isfinite(cell.y)) return false;
    mCellSize = cell;
    return true;
}

void RndFont::FixSpaceAndTab() {
    CharInfo &space = mCharInfo[(unsigned char)' '];
    space.mTexWidth = 0;
    CharInfo &tab = mCharInfo[(unsigned char)'\t'];
    // The tab is derived from the space each time, so repeated calls do not multiply it again: a
    // space of 0.25 always gives a tab of 0.75.
    tab = space;
    tab.mAdvance *= 3;
}

void RndFont::SetBitmapSize(const Vector2 &cell, unsigned int width, unsigned int height) {
    if (!SetCellSize(cell)) {
        TheDebug.Notify(MakeString("%s: cell size %g x %g refused", PathName(this), cell.x, cell.y));
    }
    // After a refusal this works from the size the font already had. A zero texture dimension
    // leaves the cell's texture size alone.
    if (width && height) mCellTexSize.Set(mCellSize.x / (float)width, mCellSize.y / (float)height);
    FixSpaceAndTab();
}

int RndFont::NonTransparentColumn(const RndBitmap &bm, int from, int to, int top, int bottom) {
    int step = from < to ? 1 : -1;
    uint8_t r, g, b, a;
    for (int x = from; x != to; x += step) {
        // Outside the picture nothing is visible.
        if (x < 0 || x >= bm.Width()) continue;
        for (int y = top < 0 ? 0 : top; y < bottom && y < bm.Height(); y++) {
            bm.PixelColor(x, y, r, g, b, a);
            if (a) return x;
        }
    }
    return to;
}

void RndFont::SetCharInfo(CharInfo *info, const RndBitmap &bm, const Vector2 &pos) {
    float bw = (float)bm.Width(), bh = (float)bm.Height();
    if (mMonospace) {
        info->mU = pos.x / bw;
        info->mTexWidth = info->mAdvance = 1.0f;
    } else {
        int x0 = (int)pos.x, y0 = (int)pos.y;
        int x1 = (int)(pos.x + mCellSize.x), y1 = (int)(pos.y + mCellSize.y);
        int left = NonTransparentColumn(bm, x0, x1, y0, y1);
        // The second scan runs backwards from the last column. In a cell from 32 to 47 with ink in
        // 35 to 44 the width is 10, or 0.625 of the cell. An empty cell gives left 48 and right
        // 31, so the width is -16 and the glyph gets a quarter cell.
        int right = NonTransparentColumn(bm, x1 - 1, x0 - 1, y0, y1);
        int w = right + 1 - left;
        if (w <= 0) {
            info->mU = pos.x / bw;
            info->mTexWidth = info->mAdvance = 0.25f;
        } else {
            info->mU = (float)left / bw;
            info->mTexWidth = info->mAdvance = (float)w / mCellSize.x;
        }
    }
    info->mV = pos.y / bh;
}

void RndFont::UpdateChars() {
    // Kept metrics are not measured again; the cell's texture size alone follows the current
    // texture, apart from the space and tab adjustment.
    if (mKeepCharInfo) {
        if (RndTex *tex = UsableTexture()) SetBitmapSize(mCellSize, tex->Width(), tex->Height());
        return;
    }
    if (!mChars.empty() && (unsigned char)mChars[0] == 160) {
        TheDebug.Notify(
            MakeString("%s: first character is ascii 160, converting to the space character.\n", Name()));
        mChars[0] = ' ';
    }
    memset(mCharInfo, 0, sizeof(mCharInfo));
    RndTex *tex = ValidTexture();
    RndBitmap bm;
    bool locked = false;
    if (tex) {
        const char *file = tex->File().c_str();
        size_t len = strlen(file);
        // Outside a disc the source picture is read, with its alpha, as it was drawn.
        bool read = UsableTexture() && !UsingCD() && len >= 4 && strcasecmp(file + len - 4, ".bmp") == 0 &&
                    bm.LoadBmp(file, true, false);
        if (!read) {
            // A failed read may have left something in the bitmap, so it is reset before the
            // texture lends its pixels.
            bm.Reset();
            tex->LockBitmap(bm, 3);
            locked = true;
        }
    }
    if (bm.Pixels() && bm.Width() > 0 && bm.Height() > 0) {
        mCellTexSize.Set(mCellSize.x / (float)bm.Width(), mCellSize.y / (float)bm.Height());
        Vector2 pos(0, 0);
        for (unsigned int i = 0; i < mChars.length(); i++) {
            // In a picture 64 wide with cells of 20, the fourth cell would end at 80, so it starts
            // the next row.
            if ((float)bm.Width() < pos.x + mCellSize.x) {
                pos.x = 0;
                pos.y += mCellSize.y;
            }
            // A cell wider than the picture does not fit on any row either.
            if ((float)bm.Height() < pos.y + mCellSize.y || (float)bm.Width() < pos.x + mCellSize.x) {
                TheDebug.Notify(MakeString("%s: too many characters for bitmap, truncating.\n", Name()));
                // Cutting the list here keeps mChars to the characters that have a measured cell.
                mChars.resize(i);
                break;
            }
            SetCharInfo(&mCharInfo[(unsigned char)mChars[i]], bm, pos);
            pos.x += mCellSize.x;
        }
    }
    if (locked) tex->UnlockBitmap();
    // This has to follow the measuring, since the tab copies the advance just found for the space.
    FixSpaceAndTab();
}

void RndFont::GetKerning(std::vector<KernInfo> &info) const {
    info.clear();
    if (mKerningTable) mKerningTable->GetKerning(info);
}

void RndFont::SetKerning(const std::vector<KernInfo> &info) {
    // No pairs means no table at all, and Kerning then gives the base amount alone. The table
    // itself asserts that its list is not empty.
    if (info.empty()) {
        delete mKerningTable;
        mKerningTable = nullptr;
        return;
    }
    if (!mKerningTable) mKerningTable = new KerningTable;
    mKerningTable->SetKerning(info);
}

void RndFont::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndFont *f = dynamic_cast<const RndFont *>(from);
    ORV_ASSERT(f);
    Orv::Object::Copy(from, type);
    if (!f) return;
    mMat = f->mMat;
    mCellSize = f->mCellSize;
    mDeprecatedSize = f->mDeprecatedSize;
    mChars = f->mChars;
    mMonospace = f->mMonospace;
    mKeepCharInfo = f->mKeepCharInfo;
    memcpy(mCharInfo, f->mCharInfo, sizeof(mCharInfo));
    mCellTexSize = f->mCellTexSize;
    const RndFont *owner = f->Owner();
    // An instance shares the metrics of the source's owner. A merge does so when the source was
    // itself sharing. In both cases this font's own base kerning and table stay as they were,
    // unused while another font answers.
    if (type == Orv::kCopyInstance || (type == Orv::kCopyMerge && owner != f)) {
        mTextureOwner = const_cast<RndFont *>(owner);
    } else {
        mTextureOwner = this;
        mBaseKerning = owner->mBaseKerning;
        // The pairs go through a list so that this font builds its own table; each font deletes
        // the one it holds.
        std::vector<KernInfo> pairs;
        owner->GetKerning(pairs);
        SetKerning(pairs);
    }
}
