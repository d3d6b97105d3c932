#pragma once
#include "obj/ObjRef_p.h"
#include "render/Anim.h"
#include "utl/FilePath.h"

class RndTex;

// A movie file played into a texture: its frame is the movie's frame, set by animation tasks
// like any animatable's. This class only keeps the settings; a back end's movie registered
// under the same class name opens the file in SetFile and decodes frames in SetFrame.
class RndMovie : public RndAnimatable {
    ORV_CLASSNAME(Movie)
    ORV_SETTYPE(Movie)
    ORV_NEWOBJECT(RndMovie)
public:
    static const int MOVIE_REV = 8;

    RndMovie();
    virtual ~RndMovie() {}

    bool Loop() override { return mLoop; }
    // Every change of file or streaming comes here, so a back end can reopen the movie.
    virtual void SetFile(const FilePath &file, bool stream);
    // Every change of texture comes here, so a back end can make it a movie texture.
    virtual void SetTex(RndTex *tex);

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    // A whole movie not streamed starts loading here, while the rest of the scene file is read.
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    const FilePath &File() const { return mFile; }
    bool Stream() const { return mStream; }
    void SetLoop(bool loop) { mLoop = loop; }
    RndTex *Tex() const { return mTex; }

protected:
    FilePath mFile;
    bool mStream;
    bool mLoop;
    ObjOwnerPtr<RndTex> mTex;
};
