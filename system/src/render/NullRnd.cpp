/*
 * Stands in for a graphics back end by turning draw calls into lines of text. Init registers the
 * Null classes under the generic class names, so objects made through those factories report here.
 * Their overrides run the base class's work, find the current renderer through Null() and pass a
 * finished line to LogLine, which drops it when no log is set. Materials drawn with get their
 * dirty bits cleared whether or not there is a log. Point tests are answered at the start of a
 * frame from depths stored beforehand with SetDepth.
 */
#include "render/NullRnd.h"
#include "render/DisplayModes.h"
#include "render/ScreenCopy.h"
#include "platform/gs/GsLib.h"
#include "render/Flare.h"
#include "render/Mat.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include "utl/TextStream.h"
#include <cmath>

NullRnd TheNullRnd;
// The renderer until a back end sets itself: the console's does when the program links it.
Rnd *TheRnd = &TheNullRnd;
RndDisplayModes *TheRndDisplayModes = nullptr;

// Gives the display modes object only while the renderer it belongs to is the current one; after
// TheRnd changes to another, callers get null.
RndDisplayModes *RndDisplayModesInUse() {
    return TheRndDisplayModes && TheRndDisplayModes->Renderer() == TheRnd ? TheRndDisplayModes : nullptr;
}

RndScreenCopy *TheRndScreenCopy = nullptr;

// The same ownership check as for the display modes: a screen copy tied to a renderer that is not
// current counts as none.
RndScreenCopy *RndScreenCopyInUse() {
    return TheRndScreenCopy && TheRndScreenCopy->Renderer() == TheRnd ? TheRndScreenCopy : nullptr;
}

namespace {

// A name or text in double quotes, with quotes, backslashes and line ends escaped.
void AppendQuoted(String &out, const char *text) {
    out += '"';
    // Null text comes out as an empty pair of quotes. Escaping the line ends keeps one call on one
    // line of the log.
    for (const char *p = text ? text : ""; *p; p++) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += *p;
        } else if (*p == '\n') {
            out += "\\n";
        } else {
            out += *p;
        }
    }
    out += '"';
}

void AppendColor(String &out, const Orv::Color &c) { out += MakeString(" %g %g %g %g", c.r, c.g, c.b, c.a); }

// Null when another renderer is current. The overrides below test for that, since their objects
// may be used while TheRnd is not a NullRnd.
NullRnd *Null() { return dynamic_cast<NullRnd *>(TheRnd); }

}

void NullRnd::LogLine(const char *line) {
    if (!mLog) return;
    *mLog << line << "\n";
}

void NullRnd::Init() {
    Rnd::Init();
    // The display's vertical blanks, which a frame with sync waits for.
    sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FIELD);
    // As the console back end does: its own camera and environment under the generic names,
    // then the defaults made again from them.
    RegisterFactory(RndCam::StaticClassName(), NullCam::NewObject);
    RegisterFactory(RndEnviron::StaticClassName(), NullEnviron::NewObject);
    RegisterFactory(RndTex::StaticClassName(), NullTex::NewObject);
    RegisterFactory(RndMat::StaticClassName(), NullMat::NewObject);
    RegisterFactory(RndMesh::StaticClassName(), NullMesh::NewObject);
    RegisterFactory(RndParticleSys::StaticClassName(), NullParticleSys::NewObject);
    RegisterFactory(RndMovie::StaticClassName(), NullMovie::NewObject);
    RegisterFactory(RndMultiMesh::StaticClassName(), NullMultiMesh::NewObject);
    CreateDefaults();
}

void NullRnd::DrawRect(const Orv::Rect &rect, const Orv::Color &color, RndMat *mat, const Orv::Color *c2,
                       const Orv::Color *c3) {
    String line(MakeString("rect %g %g %g %g", rect.x, rect.y, rect.w, rect.h));
    AppendColor(line, color);
    line += ' ';
    if (mat) {
        SelectMat(mat);
        AppendQuoted(line, mat->Name());
    } else {
        // The bare dash means no material; a material whose name is a dash would appear in quotes.
        line += '-';
    }
    LogLine(line.c_str());
}

float NullRnd::DrawString(const char *text, const Vector2 &pos, const Orv::Color &color) {
    String line(MakeString("string %g %g", pos.x, pos.y));
    AppendColor(line, color);
    line += ' ';
    AppendQuoted(line, text);
    LogLine(line.c_str());
    // Returns the y below the text at 12 units a line. A line end that closes the text adds no
    // line: from y 10, "a\nb" gives 34 but "a\n" gives 22. Empty or null text still counts as one
    // line, which RndOverlay::Draw relies on to measure the line height.
    int lines = 1;
    for (const char *p = text ? text : ""; *p; p++) {
        if (*p == '\n' && p[1]) lines++;
    }
    return pos.y + 12.0f * (float)lines;
}

void NullRnd::DrawLine(const Vector3 &a, const Vector3 &b, const Orv::Color &color, bool depthTest) {
    String line(MakeString("line %g %g %g %g %g %g", a.x, a.y, a.z, b.x, b.y, b.z));
    AppendColor(line, color);
    line += depthTest ? " 1" : " 0";
    LogLine(line.c_str());
}

void NullRnd::SelectMat(RndMat *mat) {
    if (mat) mat->ClearDirty();
}

void NullRnd::BeginDrawing() {
    mStats.Clear();
    // Written before the base class's BeginDrawing runs, hence the + 1, where EndDrawing writes
    // mFrameNum as it stands.
    LogLine(MakeString("begin %d", mFrameNum + 1));
    DoPointTests();
    // Blocks like the console's wait: other threads run meanwhile, and virtual time moves on.
    if (mSync) sceGsSyncV(0);
    Rnd::BeginDrawing();
}

void NullRnd::EndDrawing() {
    Rnd::EndDrawing();
    LogLine(MakeString("end %d", mFrameNum));
}

void NullRnd::SetTexClearWarning(bool on) { LogLine(on ? "texclearwarn 1" : "texclearwarn 0"); }

void NullRnd::ClearZBuffer() { LogLine("clear_z"); }

void NullRnd::DoPointTests() {
    for (const PointTest &t : mPointTests) {
        auto it = mDepth.find(std::make_pair(t.x, t.y));
        // Strictly below, so equal depths hide the point: with 100 stored, a test at 100 fails and
        // one at 101 passes.
        bool visible = it == mDepth.end() || it->second < (unsigned int)t.z;
        t.flare->SetVisible(visible);
        String line(MakeString("pointtest %d %d %d ", t.x, t.y, t.z));
        AppendQuoted(line, t.flare->Name());
        line += visible ? " 1" : " 0";
        LogLine(line.c_str());
    }
}

void NullCam::Select() {
    RndCam::Select();
    NullRnd *rnd = Null();
    if (!rnd) return;
    String line("cam ");
    AppendQuoted(line, Name());
    if (RndTex *tex = TargetTex()) {
        line += ' ';
        AppendQuoted(line, tex->Name());
    }
    rnd->LogLine(line.c_str());
}

// Maps a view depth to 16 bits with nearer points larger. d runs from -1 at the near plane to 1 at
// the far plane, which the next step turns into (1 - z0) * 65535 and (1 - z1) * 65535. With planes
// 1 and 3 and a z range of 0 to 1, depth 1 gives 65535, depth 3 gives 0, and depth 1.5 gives d = 0
// and so 32767.
unsigned int NullCam::ProjectZ(float depth) {
    float n = NearPlane(), f = FarPlane();
    float z0 = ZRange().x, z1 = ZRange().y;
    float d = (f + n) / (f - n) + (f - f * (f + n) / (f - n)) / depth;
    float v = d * (z0 - z1) * 32767.5f + (2 - z0 - z1) * 32767.5f;
    // Degenerate planes or depths give no number: they clamp like the depth buffer does.
    if (!(v > 0)) return 0;
    // The negated test above also catches NaN, which a plain v <= 0 would let through to the cast.
    if (v > 65535) return 65535;
    return (unsigned int)v;
}

void NullEnviron::Select() {
    NullRnd *rnd = Null();
    if (rnd) {
        String line("env ");
        AppendQuoted(line, Name());
        rnd->LogLine(line.c_str());
    }
    RndEnviron::Select();
}

void NullTex::SyncBitmap() {
    RndTex::SyncBitmap();
    NullRnd *rnd = Null();
    if (!rnd) return;
    String line("tex ");
    AppendQuoted(line, Name());
    line += MakeString(" %d %d %d %d", Width(), Height(), Bpp(), (int)GetType());
    rnd->LogLine(line.c_str());
}

void NullMesh::Sync(int flags) {
    RndMesh::Sync(flags);
    // Only the mesh that owns its geometry frees the strip results, and only when its faces were
    // synced; a mesh that borrows another's geometry leaves them alone.
    if (GeometryOwner() == this && (flags & kSyncFaces)) FreeStriperResults();
}

void NullMesh::DrawShowing(DrawType type) {
    NullRnd *rnd = Null();
    if (!rnd) return;
    if (!rnd->Log()) {
        // Nothing to write: only the selection's effect, without building the line.
        if (RndMat *mat = Mat()) mat->ClearDirty();
        return;
    }
    String line("mesh ");
    AppendQuoted(line, Name());
    line += ' ';
    RndMat *mat = Mat();
    if (mat) {
        AppendQuoted(line, mat->Name());
        // Selected for the draw: its state is current.
        mat->ClearDirty();
    } else {
        line += '-';
    }
    const Vector3 &p = WorldXfm().v;
    line += MakeString(" %g %g %g", p.x, p.y, p.z);
    rnd->LogLine(line.c_str());
}

// Up to kLoggedInstances the batch line is followed by whatever drawing the instances logs: 64
// instances still get their own lines, 65 get the batch line only.
void NullMultiMesh::DrawShowing(DrawType type) {
    NullRnd *rnd = Null();
    if (rnd && rnd->Log() && Mesh() && !Instances().empty()) {
        String line("multimesh ");
        AppendQuoted(line, Mesh()->Name());
        line += MakeString(" %d", (int)Instances().size());
        rnd->LogLine(line.c_str());
        if (Instances().size() > (size_t)kLoggedInstances) {
            TextStream *log = rnd->Log();
            // The log is taken away rather than the drawing skipped, so the instances are still
            // drawn with all other effects, and NullMesh::DrawShowing takes its short path without
            // building lines. It has to be put back afterwards, or the rest of the frame would go
            // unlogged.
            rnd->SetLog(nullptr);
            RndMultiMesh::DrawShowing(type);
            rnd->SetLog(log);
            return;
        }
    }
    RndMultiMesh::DrawShowing(type);
}

void NullParticleSys::DrawShowing(DrawType type) {
    RndParticleSys::DrawShowing(type);
    NullRnd *rnd = Null();
    if (!rnd) return;
    // Comes before the log check so that the material's dirty bits are cleared even when nothing
    // is written.
    if (RndMat *mat = Mat()) rnd->SelectMat(mat);
    if (!rnd->Log()) return;
    String line("particles ");
    AppendQuoted(line, Name());
    line += MakeString(" %d", CalcActive());
    rnd->LogLine(line.c_str());
}

void NullMovie::SetFrame(float frame, float blend) {
    RndMovie::SetFrame(frame, blend);
    // The base class has already taken the frame by now; only the log line depends on the current
    // renderer.
    NullRnd *rnd = Null();
    if (!rnd) return;
    String line("movie ");
    AppendQuoted(line, Name());
    line += MakeString(" %g", frame);
    rnd->LogLine(line.c_str());
}
