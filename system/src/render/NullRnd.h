#pragma once
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Movie.h"
#include "render/MultiMesh.h"
#include "render/Part.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include <map>
#include <utility>

class TextStream;

// The renderer without a graphics back end, for tools and tests: it draws nothing and logs
// every call, one a line, to the stream it is given (names and texts quoted, numbers as %g).
// Its display runs in NTSC fields, set up at Init as a console program sets its video mode;
// with sync on each frame waits for the next vertical blank through the graphics library, as
// the console back end does. It answers point tests from a depth buffer of its own that tests
// write.
class NullRnd : public Rnd {
public:
    NullRnd() : mLog(nullptr) {}

    void Init() override;
    void DrawRect(const Orv::Rect &rect, const Orv::Color &color, RndMat *mat, const Orv::Color *c2,
                          const Orv::Color *c3) override;
    float DrawString(const char *text, const Vector2 &pos, const Orv::Color &color) override;
    void DrawLine(const Vector3 &a, const Vector3 &b, const Orv::Color &color, bool depthTest) override;
    void BeginDrawing() override;
    void EndDrawing() override;
    // Logged as `texclearwarn 0` or `texclearwarn 1`.
    void SetTexClearWarning(bool on) override;
    // Logged as `clear_z`.
    void ClearZBuffer() override;

    // What a back end does when it selects a material: its state is rebuilt, so its dirty bits
    // are cleared. The null forms call it for every material they draw with.
    void SelectMat(RndMat *mat);

    // Null: no log.
    void SetLog(TextStream *log) { mLog = log; }
    TextStream *Log() const { return mLog; }
    void LogLine(const char *line);

    // A pixel never written holds nothing, so a point tested there is visible; otherwise it is
    // visible when the stored depth is below the test's (larger depths are nearer).
    void SetDepth(int x, int y, unsigned int depth) { mDepth[std::make_pair(x, y)] = depth; }
    void ClearDepth() { mDepth.clear(); }

private:
    void DoPointTests();

    TextStream *mLog;
    std::map<std::pair<int, int>, unsigned int> mDepth;
};

// The cameras NullRnd's factories make: the console's depth mapping, and a log line when
// selected (`cam NAME`, or `cam NAME TEX` when it draws into a texture).
class NullCam : public RndCam {
    ORV_NEWOBJECT(NullCam)
public:
    void Select() override;
    unsigned int ProjectZ(float depth) override;
};

class NullEnviron : public RndEnviron {
    ORV_NEWOBJECT(NullEnviron)
public:
    void Select() override;
};

// The textures NullRnd's factories make: a log line `tex NAME W H BPP TYPE` each time one's
// bitmap is synced. The bitmap stays, so a tool saves what it loaded.
class NullTex : public RndTex {
    ORV_NEWOBJECT(NullTex)
public:
    void SyncBitmap() override;
};

// The materials NullRnd's factories make.
class NullMat : public RndMat {
    ORV_NEWOBJECT(NullMat)
};

// The mesh NullRnd's factories make: it keeps every part of its geometry (a back end drops what
// is not mutable), so tools save what they load; drawn, it logs its name, material and world
// position. Strip sets a cached record brought are taken, as a back end's packets take them.
class NullMesh : public RndMesh {
    ORV_NEWOBJECT(NullMesh)
public:
    void Sync(int flags) override;
    void DrawShowing(DrawType type) override;
};

// The particle systems NullRnd's factories make: drawn, they bring particle space up to date as
// the console's do before their sprites, and log `particles NAME COUNT` with the live count.
// Says it draws its instances as one batch, then draws each as the mesh; a crowd of more than
// kLoggedInstances says only the batch (a line each, a venue's audience would be most of a
// song's log).
class NullMultiMesh : public RndMultiMesh {
    ORV_NEWOBJECT(NullMultiMesh)
public:
    static const int kLoggedInstances = 64;
    void DrawShowing(DrawType type) override;
};

class NullParticleSys : public RndParticleSys {
    ORV_NEWOBJECT(NullParticleSys)
public:
    void DrawShowing(DrawType type) override;
};

// The movies NullRnd's factories make: each frame set logs `movie NAME FRAME`, the frame the
// console's player would decode into the texture.
class NullMovie : public RndMovie {
    ORV_NEWOBJECT(NullMovie)
public:
    void SetFrame(float frame, float blend) override;
};

extern NullRnd TheNullRnd;
