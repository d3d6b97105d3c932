#pragma once

class BinStream;

// The player's settings as the save keeps them: a versioned record inside the career save,
// 24 bytes in the version written. Every older version reads; the memory card is outside
// input, so what a record holds is mended where it would reach past the volume table.
struct OptionData {
    static constexpr int sSaveVer = 4;
    // The volume table's last index; the default of every volume.
    static constexpr int kMaxIdx = 11;

    OptionData();

    // The record, in the stream's byte order.
    void Save(BinStream &s) const;
    // A record cut short leaves every setting at its default; a volume index outside the
    // table is its default and a sync offset that is not a number is 0.
    void Load(BinStream &s);

    bool mLefty[2];
    int mBandVolumeIdx;
    int mGuitarVolumeIdx;
    int mFxVolumeIdx;
    bool mStereo;
    // Not saved: the display decides it at each power-on.
    bool mProgressiveScan;
    bool mWideScreen;
    float mSyncOffset;
};
