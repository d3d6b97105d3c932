#pragma once
#include "obj/ObjectDir.h"
#include "utl/FilePath.h"
#include "utl/Symbol.h"
#include <vector>

class DataArray;
class RndDir;
class RndFont;
class RndMat;
class RndMesh;
class RndText;

// The shared look of a widget class, or of one type of it: a scene file of meshes, materials,
// text templates and fonts, and which material and font go with each component state. Loaded
// while components use it, released at the last. Lists sort by symbol text, so every build
// orders them alike.
class UIResource {
public:
    struct UIMat {
        Symbol state;
        RndMat *mat;
    };
    struct UIMesh {
        RndMesh *mesh;
        std::vector<UIMat> mats;
    };
    struct UIFont {
        Symbol state;
        RndFont *font;
    };
    struct UIText {
        Symbol name;
        RndText *text;
        std::vector<UIFont> fonts;
    };

    // A class resource, from `objects` CLASS.
    explicit UIResource(DataArray *data);
    // A type resource, one entry of its class's `types`.
    UIResource(DataArray *data, const UIResource *base);
    UIResource(const UIResource &) = delete;
    UIResource &operator=(const UIResource &) = delete;
    ~UIResource();

    static Symbol MakeID(Symbol a, Symbol b);
    // Orders symbols by their text.
    static bool Before(Symbol a, Symbol b);

    bool IsValid() const { return !mFile.empty(); }
    // Deferred: the scene loads in the background and PostLoad finishes it.
    void Load(bool deferred);
    void PostLoad();
    void Release();

    void UpdateMeshes(Symbol state);
    const UIText &FindTextTemplate(Symbol name) const;
    void SetTextData(RndText *t, Symbol name, const char *text) const;
    void UpdateText(RndText *t, Symbol name, Symbol state) const;

    Symbol ID() const { return mID; }
    int Users() const { return mRefCount; }
    const FilePath &File() const { return mFile; }
    RndDir *Dir() const;
    const std::vector<UIMesh> &Meshes() const { return mMeshes; }
    const std::vector<UIText> &Texts() const { return mTexts; }

private:
    void Init(DataArray *data, const UIResource *base);
    void BuildLists();

    DataArray *mData;
    const UIResource *mBase;
    int mRefCount;
    FilePath mFile;
    ObjDirPtr<RndDir> mDir;
    Symbol mID;
    std::vector<UIMesh> mMeshes;
    std::vector<UIText> mTexts;
};

// The token's text in the current language, else the token's own text.
const char *LocalizeToken(Symbol token);
// -1, 1 or 0: how a direction button moves a vertical or a horizontal list.
int ScrollDirection(int button, bool vertical);
