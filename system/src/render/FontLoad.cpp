// The font's record, with every older revision.
#include "render/Font.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Bitmap.h"
#include "render/Mat.h"
#include "render/Text.h"
#include "render/Tex.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include <cmath>

// Writes the font's record and reads it back in each revision up to FONT_REV. Load hands the
// reading to LoadRecord, which takes the fields in file order and calls LoadOldGrid for early cell
// sizes and LoadKerning for the pairs. The order matters beyond the stream position: the material
// comes first because its texture sizes the cells, and measuring comes last because it needs the
// characters, the cell size and the monospace flag. A count that cannot fit ends the reading, and
// the fields after it keep their values.
void RndFont::Save(BinStream &s) {
    s << FONT_REV;
    Orv::Object::Save(s);
    s << mMat;
    s << mCellSize.x << mCellSize.y;
    s << mDeprecatedSize << mBaseKerning;
    s << mChars;
    s << (unsigned char)(mKerningTable != nullptr);
    // The pairs written are this font's own, even when another font answers for its kerning.
    if (mKerningTable) {
        s << mKerningTable->NumEntries();
        for (int i = 0; i < mKerningTable->NumEntries(); i++) {
            const KerningTable::Entry &e = mKerningTable->EntryAt(i);
            s << e.mKey << e.mAmount;
        }
    }
    s << mTextureOwner;
    s << (unsigned char)mMonospace << (unsigned char)mKeepCharInfo;
    // The texture's size goes with the cell size so that Load can rescale the cells. Without a
    // usable texture both are 0, which Load takes as unknown.
    RndTex *tex = UsableTexture();
    s << (tex ? tex->Width() : 0) << (tex ? tex->Height() : 0);
    s << mCellTexSize.x << mCellTexSize.y;
    for (const CharInfo &e : mCharInfo) s << e.mU << e.mV << e.mTexWidth << e.mAdvance;
}

void RndFont::LoadOldGrid(BinStream &s, int rev) {
    float rows, cols;
    if (rev < 2) {
        int r, c;
        s >> r >> c;
        rows = (float)r;
        cols = (float)c;
    } else {
        s >> rows >> cols;
    }
    RndTex *tex = UsableTexture();
    // The two counts have been read by now, so leaving here keeps the stream in place for the
    // fields that follow.
    if (!tex) return;
    // The grid divides the picture: an empty one keeps the cell size.
    if (!(rows > 0) || !(cols > 0)) {
        TheDebug.Notify(MakeString("%s: grid of %g rows and %g columns refused", PathName(this), rows, cols));
        return;
    }
    RndBitmap bm;
    tex->LockBitmap(bm, 3);
    // Rounds to whole pixels: 256 over 10 columns is 25.6, which gives 26. More than twice as many
    // columns as pixels rounds to 0, which SetCellSize refuses.
    Vector2 cell(std::floor((float)bm.Width() / cols + 0.5f), std::floor((float)bm.Height() / rows + 0.5f));
    tex->UnlockBitmap();
    if (!SetCellSize(cell))
        TheDebug.Notify(MakeString("%s: grid of %g rows and %g columns refused", PathName(this), rows, cols));
}

// The table the record holds, or null; false when the record cannot hold what it says.
bool RndFont::LoadKerning(BinStream &s, int rev, KerningTable *&table) {
    table = nullptr;
    int num;
    s >> num;
    // From revision 7 a pair is an int key and a float. Revision 5 has two characters, two bytes
    // of padding and a float, and revision 6 the same without the padding.
    int bytes = rev >= 7 ? 8 : rev == 5 ? 8 : 6;
    if (num <= 0) {
        TheDebug.Notify(MakeString("%s: kerning count %d refused", PathName(this), num));
        // A count of 0 or less has no pairs behind it, so the rest of the record can still be
        // read, with no table.
        return true;
    }
    // Checked before anything is allocated, and by dividing, so that a huge count cannot overflow
    // a product. A limit of 80 bytes allows 10 pairs of 8.
    if (num > StreamReadLimit(s) / bytes) {
        TheDebug.Notify(MakeString("%s: kerning count %d is beyond the record", PathName(this), num));
        return false;
    }
    // The caller takes ownership of the table.
    table = new KerningTable;
    if (rev >= 7) {
        table->Resize(num);
        for (int i = 0; i < num; i++) {
            int key;
            float amount;
            s >> key >> amount;
            table->AddEntry(i, key, amount);
        }
        return true;
    }
    std::vector<KernInfo> pairs(num);
    for (KernInfo &k : pairs) {
        unsigned char first, second;
        s >> first >> second;
        if (rev == 5) {
            unsigned char pad[2];
            s >> pad[0] >> pad[1];
        }
        s >> k.mAmount;
        k.mFirst = (char)first;
        k.mSecond = (char)second;
    }
    table->SetKerning(pairs);
    return true;
}

void RndFont::Load(BinStream &s) {
    // The record is read in a function of its own because it can stop early in several places, and
    // the texts below must be laid out again in those cases too.
    LoadRecord(s);
    // A directory's records come in any order: a text read before its font was laid out with
    // no metrics and no material, so the texts of this font, and of the fonts sharing its
    // metrics, are laid out again.
    for (ObjRef *ref : Refs()) {
        Orv::Object *owner = ref->RefOwner();
        if (RndText *text = dynamic_cast<RndText *>(owner)) {
            // A text may refer to this font for some other reason than drawing with it.
            if (text->Font() == this) text->UpdateText();
        } else if (RndFont *font = dynamic_cast<RndFont *>(owner)) {
            // A font that is its own texture owner can turn up among its own references; its texts
            // are dealt with by the branch above.
            if (font == this) continue;
            for (ObjRef *r : font->Refs())
                if (RndText *text = dynamic_cast<RndText *>(r->RefOwner()))
                    if (text->Font() == font) text->UpdateText();
        }
    }
}

void RndFont::LoadRecord(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > FONT_REV) {
        TheDebug.Notify(MakeString("Can't load new Font"));
        return;
    }
    if (rev >= 8) Orv::Object::Load(s);
    // These values are not used, but they must be read to reach the next field.
    if (rev < 3) {
        int a, b, c, d;
        unsigned char flag;
        s >> a >> b >> c >> flag >> d;
        char unused[128];
        s.ReadString(unused, sizeof(unused));
    }
    if (rev == 0) {
        // Per-character materials of the first fonts.
        int n;
        s >> n;
        // Of the 13 bytes, the key takes one and the two floats eight, with the rest for the name.
        if (n < 0 || n > StreamReadLimit(s) / 13) {
            TheDebug.Notify(MakeString("%s: material count %d is beyond the record", PathName(this), n));
            return;
        }
        for (int i = 0; i < n; i++) {
            unsigned char key;
            char name[128];
            float a, b;
            s >> key;
            s.ReadString(name, sizeof(name));
            s >> a >> b;
        }
    }
    if (rev >= 1) {
        s >> mMat;
        if (rev == 10 || rev == 11) {
            char name[128];
            s.ReadString(name, sizeof(name));
            // The name is a fallback for when the reference itself found no material.
            if (!mMat && name[0]) mMat = LookupOrCreateMat(name, Dir());
        }
        if (rev >= 4) {
            Vector2 cell;
            s >> cell.x >> cell.y;
            if (!SetCellSize(cell))
                TheDebug.Notify(MakeString("%s: cell size %g x %g refused", PathName(this), cell.x, cell.y));
        } else {
            LoadOldGrid(s, rev);
        }
        float kerning;
        s >> mDeprecatedSize >> kerning;
        // Old records kept it in units of the nominal size; a size of 0 gives nothing to divide by.
        if (rev < 4 && mDeprecatedSize != 0) kerning /= mDeprecatedSize;
        mBaseKerning = kerning;
    }
    if (rev >= 2) {
        s >> mChars;
    } else {
        mChars.erase();
        // The first records had no character list; their cells are the 95 printable ASCII
        // characters in code order.
        for (int c = ' '; c <= '~'; c++) mChars += (char)c;
    }
    if (rev >= 5) {
        unsigned char hasKerning;
        s >> hasKerning;
        if (hasKerning) {
            KerningTable *table;
            // Reading into a local leaves the current table in place if the count is refused as
            // too large. A count of 0 or less comes back as null and does clear it.
            if (!LoadKerning(s, rev, table)) return;
            delete mKerningTable;
            mKerningTable = table;
        } else {
            delete mKerningTable;
            mKerningTable = nullptr;
        }
    }
    if (rev >= 9) {
        s >> mTextureOwner;
        if (!mTextureOwner) mTextureOwner = this;
    }
    if (rev >= 11) {
        unsigned char mono;
        s >> mono;
        mMonospace = mono != 0;
    }
    if (rev >= 15) {
        unsigned char keep;
        s >> keep;
        mKeepCharInfo = keep != 0;
    }
    if (rev >= 13) {
        int savedWidth, savedHeight;
        s >> savedWidth >> savedHeight;
        // The cells follow a texture that was resized since; a saved size below 1 says nothing.
        if (RndTex *tex = UsableTexture()) {
            Vector2 cell = mCellSize;
            // A cell of 16 saved with a texture 256 wide becomes 32 when the texture is now 512
            // wide.
            if (savedWidth > 0) cell.x *= (float)tex->Width() / (float)savedWidth;
            if (savedHeight > 0) cell.y *= (float)tex->Height() / (float)savedHeight;
            SetCellSize(cell);
        }
    }
    if (rev >= 14) {
        // Texture coordinates are fractions, so the saved ones still hold for a resized texture:
        // 16 of 256 and 32 of 512 are both 0.0625.
        s >> mCellTexSize.x >> mCellTexSize.y;
        for (CharInfo &e : mCharInfo) {
            s >> e.mU >> e.mV >> e.mTexWidth;
            if (rev >= 15) s >> e.mAdvance;
            else e.mAdvance = e.mTexWidth;
        }
    } else {
        TheDebug << MakeString("NOTIFY: %s is old version, please resave\n", PathName(this));
        // Older records hold no metrics, so they are measured here from the texture, once all the
        // fields they depend on are in.
        UpdateChars();
    }
}
