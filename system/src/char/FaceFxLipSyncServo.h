#pragma once
#include "char/CharPollable.h"
#include "char/CharWeightable.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "platform/facekit/FaceFx.h"
#include "render/Trans.h"
#include "utl/FilePath.h"
#include <string>

class FileLoader;

// The servo that drives a singer's face from a song's lip-sync animation through the facial
// kit. This form reads and writes its record (the face graph and clip-set paths and the
// register maps), starts the face graph's load, and finds and starts loading a song's
// animation; building the kit's actor and posing the face come with the clip sets.
class FaceFxLipSyncServo : public CharWeightable, public CharPollable {
    ORV_DECLARE_OBJECT(FaceFxLipSyncServo)
public:
    // A transformable angle fed into a kit register each frame: op 0, 1, 2 its local X, Y or Z
    // angle, any other 0.
    struct RegisterMap {
        explicit RegisterMap(Orv::Object *owner) : trans(owner), op(0) {}
        // The servo decides what a replaced or deleted target means (Replace).
        ObjOwnerPtr<RndTransformable> trans;
        int op;
        OC3Ent::Face::FxName reg;
    };

    FaceFxLipSyncServo();
    virtual ~FaceFxLipSyncServo();

    // Starts loading the song's animation (songs/NAME/NAME.voc under the file root) when the
    // file is there; with none, what was loading or playing stays.
    virtual void SetSong(const char *song, bool fromLoad);
    void SetFaceGraph(const FilePath &path, bool fromLoad);

    const std::string &Song() const { return mSong; }
    // Whether a song's animation is loading.
    bool Loading() const { return mSongLoader != nullptr; }
    bool FaceGraphLoading() const { return mFaceGraphLoader != nullptr; }
    const FilePath &FaceGraph() const { return mFaceGraph; }
    const FilePath &ClipsPath() const { return mClipsPath; }
    const ObjVector<RegisterMap> &Registers() const { return mRegisters; }
    ObjVector<RegisterMap> &Registers() { return mRegisters; }
    bool Enabled() const { return mEnabled; }

    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override {}
    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    static const int LIPSYNC_REV = 5;
    // A record's paths must fit this, their terminator included.
    static const int kPathSize = 256;

private:
    // A path of the record under the file root; false (a load error) when it is too long.
    bool ReadPath(BinStream &s, FilePath &path, const char *what);

    ObjVector<RegisterMap> mRegisters;
    FilePath mClipsPath;
    FilePath mFaceGraph;
    FileLoader *mFaceGraphLoader;
    std::string mSong;
    FileLoader *mSongLoader;
    bool mEnabled;
};

BinStream &operator<<(BinStream &s, const FaceFxLipSyncServo::RegisterMap &m);
BinStream &operator>>(BinStream &s, FaceFxLipSyncServo::RegisterMap &m);
