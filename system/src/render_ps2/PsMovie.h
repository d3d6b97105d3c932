#pragma once
#include "render/Bitmap.h"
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
// full-screen player uses the unit.
class PsMovie : public PsMovieDecode::Target {
public:
    PsMovie();
    ~PsMovie() override;
    PsMovie(const PsMovie &) = delete;
    PsMovie &operator=(const PsMovie &) = delete;

    // Installs the handler and resets the unit; nothing when it is installed already.
    static void Init();
    // Takes the handler out; the channel's interrupt stays off until the next Init.
    static void Terminate();
    // The handler is installed.
    static bool Holding();

    // The movie's name in messages.
    void SetName(const char *name);
    // Opens the movie (loaded ahead, or streamed), then sizes the texture for it.
    void SetFile(const FilePath &path, bool stream);
    // With a movie open, the texture becomes an empty 16-bit movie texture of its size.
    void SetTex(RndTex *tex);
    // Asks for the frame; `blend` plays no part in a movie.
    void SetFrame(float frame, float blend, bool loop);
    // When `from` is the movie's texture: waits until no frame is being written into it, then
    // takes `to` (null when the texture goes away).
    void Replace(RndTex *from, RndTex *to);
    float LastFilteredFrame() const { return 10.0f; }

    RndTex *Tex() const { return mTex; }
    float Frame() const { return mFrame; }
    PsMovieDecode &Decode() { return mDecode; }
    const PsMovieDecode &Decode() const { return mDecode; }

    void *LockPixels(int width, int height) override;
    void UnlockPixels() override;
    bool Ready() const override;

private:
    std::string mName = "movie";
    RndTex *mTex = nullptr;
    float mFrame = 0;
    RndBitmap mLock;
    bool mTexLocked = false;
    PsMovieDecode mDecode;
};
