#pragma once
#include "render/Bitmap.h"
#include "render/Movie.h"
#include "render_ps2/PsMovieDecode.h"
#include <string>

class FilePath;
class RndTex;

// A movie played into a texture, one frame per animation frame: the decode (PsMovieDecode)
// writes each frame into the pixels of a 16-bit movie texture of the movie's size, locked for
// writing while the unit fills it. A texture that refused that size, or one of another kind or
// size, gets no frames.
//
// The statics are the movie textures' hold on the image processing unit: the fromIPU end
// handler that completes a frame, installed by the renderer's start-up and taken out while the
// full-screen player uses the unit. The renderer's movies are made as this class.
class PsMovie : public RndMovie, public PsMovieDecode::Target {
    ORV_NEWOBJECT(PsMovie)
public:
    PsMovie();
    ~PsMovie() override;
    PsMovie(const PsMovie &) = delete;
    PsMovie &operator=(const PsMovie &) = delete;

    // Makes the renderer's movies this class; installs the handler and resets the unit, nothing
    // of that when it is installed already.
    static void Init();
    // Takes the handler out; the channel's interrupt stays off until the next Init.
    static void Terminate();
    // The handler is installed.
    static bool Holding();

    // Opens the movie (loaded ahead, or streamed), named in messages by the object's name, then
    // sizes the texture for it.
    void SetFile(const FilePath &path, bool stream) override;
    // With a movie open, the texture becomes an empty 16-bit movie texture of its size.
    void SetTex(RndTex *tex) override;
    // Asks for the frame, looping as the movie says; `blend` plays no part in a movie.
    void SetFrame(float frame, float blend) override;
    // When `from` is the movie's texture: waits until no frame is being written into it, then
    // takes `to` (null when the texture goes away) as it is.
    void Replace(Orv::Object *from, Orv::Object *to) override;
    float LastFilteredFrame() const { return 10.0f; }

    PsMovieDecode &Decode() { return mDecode; }
    const PsMovieDecode &Decode() const { return mDecode; }

    void *LockPixels(int width, int height) override;
    void UnlockPixels() override;
    bool Ready() const override;

private:
    std::string mName = "movie";
    RndBitmap mLock;
    bool mTexLocked = false;
    PsMovieDecode mDecode;
};
