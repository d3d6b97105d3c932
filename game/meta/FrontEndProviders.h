#pragma once
#include "obj/Object.h"
#include "ui/ListProvider.h"
#include <vector>

class DataArray;
class RndDir;
class RndMat;

// The venues of `venues`, locked ones too, as their world types. "venue_provider".
class VenueProvider : public Orv::Object, public ListProvider {
    ORV_CLASSNAME(VenueProvider)
public:
    VenueProvider();
    virtual ~VenueProvider() {}
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    const char *Text(int row, int, int slot) const override;
    RndMat *Mat(int, int, int) const override;
    int NumData() const override { return (int)mVenues.size(); }
    void InitData(RndDir *dir) override;
    Symbol GetVenue(int row) const;
    int GetIndex(Symbol venue) const;

private:
    std::vector<DataArray *> mVenues;
};

// The characters, or the store's, with their outfits. "character_provider".
class CharacterProvider : public Orv::Object, public ListProvider {
    ORV_CLASSNAME(CharacterProvider)
public:
    CharacterProvider();
    virtual ~CharacterProvider() {}
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    const char *Text(int row, int, int) const override;
    RndMat *Mat(int, int, int) const override;
    int NumData() const override { return (int)mChars.size(); }
    bool IsActive(int row) const override;
    void InitData(RndDir *dir) override;
    void SetStoreMode(bool on) { mStoreMode = on; }

    Symbol GetCharacter(int row) const;
    int GetIndex(Symbol character) const;
    // The character's unlocked outfits; 1 for a character the section lacks.
    int NumOutfits(Symbol character) const;
    // The empty symbol for a character the section lacks or an outfit past its last.
    Symbol GetCharacterOutfit(Symbol character, int n) const;

private:
    DataArray *mSection;
    std::vector<DataArray *> mChars;
    bool mStoreMode;
};

// The store's videos, locked ones too. "store_video_provider".
class VideoProvider : public Orv::Object, public ListProvider {
    ORV_CLASSNAME(VideoProvider)
public:
    VideoProvider();
    virtual ~VideoProvider() {}
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    const char *Text(int row, int, int) const override { return GetVideo(row).Str(); }
    RndMat *Mat(int, int, int) const override;
    int NumData() const override { return (int)mVideos.size(); }
    void InitData(RndDir *dir) override;
    Symbol GetVideo(int row) const;
    // Null past the last row.
    DataArray *GetVideoData(int row) const;
    DataArray *GetVideoData(Symbol video) const;
    Symbol GetVideoFile(Symbol video) const;

private:
    std::vector<DataArray *> mVideos;
    DataArray *mSection;
};

// The entries of one category of the store. "store_item_provider".
class StoreItemProvider : public Orv::Object {
    ORV_CLASSNAME(StoreItemProvider)
public:
    StoreItemProvider();
    virtual ~StoreItemProvider() {}
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    void SetCategory(Symbol category);
    // The empty symbol, with a notice, past the category's last item or before any category.
    Symbol GetItem(int n) const;
    int NumItems() const { return mCategory ? mCategory->Size() - 1 : 0; }

private:
    DataArray *mStore;
    DataArray *mCategory;
};
