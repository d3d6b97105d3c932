// The renderer's script messages, answered under the name "rnd".
#include "obj/ObjectDir.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Draw.h"
#include "render/Overlay.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "utl/MakeString.h"

namespace {

// Puts the debug service's reflect stream back however the commands end.
class ReflectScope {
public:
    // Saves the current stream before replacing it, so scopes can nest: an inner reflect command
    // gives the stream back to the outer one's overlay.
    explicit ReflectScope(TextStream *to) : mSaved(TheDebug.Reflect()) { TheDebug.SetReflect(to); }
    ~ReflectScope() { TheDebug.SetReflect(mSaved); }
    // Not copyable, because a second copy would restore the saved stream twice, perhaps at the
    // wrong moment.
    ReflectScope(const ReflectScope &) = delete;
    ReflectScope &operator=(const ReflectScope &) = delete;

private:
    TextStream *mSaved;
};

}

// Compares the message's name with each known symbol in turn and answers the first match. The
// symbols are static, so they are made once, on the first message. Commands that have nothing to
// report return 0.
DataNode Rnd::Handle(DataArray *msg, bool warn) {
    static Symbol set_aspect("set_aspect"), aspect("aspect"), screen_width("screen_width"),
        screen_height("screen_height"), highlight_spheres("highlight_spheres"),
        set_highlight_spheres("set_highlight_spheres"), set_sync("set_sync"), show_console("show_console"),
        toggle_timers("toggle_timers"), toggle_overlay("toggle_overlay"), show_safe_area("show_safe_area"),
        set_show_safe_area("set_show_safe_area"), show_overlay("show_overlay"), overlay_showing("overlay_showing"),
        clear_color_r("clear_color_r"), clear_color_g("clear_color_g"), clear_color_b("clear_color_b"),
        clear_color_packed("clear_color_packed"), set_clear_color("set_clear_color"),
        set_clear_color_packed("set_clear_color_packed"), screen_dump("screen_dump"), scale_object("scale_object"),
        reflect("reflect"), toggle_heap("toggle_heap"), fix_vert_order("fix_vert_order"),
        test_draw_groups("test_draw_groups"), test_texture_size("test_texture_size"),
        test_texture_paths("test_texture_paths"), test_material_textures("test_material_textures"),
        set_gfx_mode("set_gfx_mode"), get_gfx_mode("get_gfx_mode");
    // Node 1 is the message's name, so the arguments start at node 2.
    Symbol m = msg->Sym(1);
    if (m == set_aspect) {
        int a = msg->Int(2);
        // Only the three aspects have a height ratio.
        if (a < kAspectSquare || a > kAspectWidescreen) {
            TheDebug.Notify(MakeString("set_aspect: %d is not an aspect (0-2)", a));
        } else {
            // The cast is valid only because of the range test above. The call is virtual, as are
            // SetSync, SetClearColor and ScreenDump below, so a back end can act on the change.
            SetAspect((Aspect)a);
        }
        return DataNode(0);
    }
    if (m == aspect) return DataNode((int)mAspect);
    if (m == screen_width) return DataNode(mScreenWidth);
    if (m == screen_height) return DataNode(mScreenHeight);
    if (m == highlight_spheres) return DataNode(RndDrawable::sHighlightSpheres ? 1 : 0);
    if (m == set_highlight_spheres) {
        // Any number above 0 means on; 0 and negative numbers mean off. The other on and off
        // messages here read their argument the same way.
        RndDrawable::sHighlightSpheres = msg->Int(2) > 0;
        return DataNode(0);
    }
    if (m == set_sync) {
        SetSync(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == show_console) {
        ShowConsole(true);
        return DataNode(0);
    }
    if (m == toggle_timers) {
        // Passes the present maximum back, so only the showing flag changes.
        SetShowTimers(!mShowTimers, mTimerMaxMs);
        return DataNode(0);
    }
    if (m == toggle_overlay) {
        RndOverlay *o = RndOverlay::Find(Symbol(msg->Str(2)), true);
        // Find can return null for a name it does not know, and the message then changes nothing.
        if (o) o->SetShowing(!o->Showing());
        return DataNode(0);
    }
    if (m == show_safe_area) return DataNode(mShowSafeArea ? 1 : 0);
    if (m == set_show_safe_area) {
        mShowSafeArea = msg->Int(2) > 0;
        return DataNode(0);
    }
    if (m == show_overlay) {
        RndOverlay *o = RndOverlay::Find(Symbol(msg->Str(2)), true);
        if (o) o->SetShowing(msg->Int(3) > 0);
        return DataNode(0);
    }
    if (m == overlay_showing) {
        RndOverlay *o = RndOverlay::Find(Symbol(msg->Str(2)), true);
        // An overlay that is not found is answered as not showing.
        return DataNode(o && o->Showing() ? 1 : 0);
    }
    if (m == clear_color_r) return DataNode(mClearColor.r);
    if (m == clear_color_g) return DataNode(mClearColor.g);
    if (m == clear_color_b) return DataNode(mClearColor.b);
    if (m == clear_color_packed)
        return DataNode(PackColor(mClearColor));
    if (m == set_clear_color) {
        // Scripts give red, green and blue only; the alpha is fixed at 1.
        SetClearColor(Orv::Color(msg->Float(2), msg->Float(3), msg->Float(4), 1.0f));
        return DataNode(0);
    }
    if (m == set_clear_color_packed) {
        // The alpha is set to 1 beforehand, and UnpackColor then takes the colour from the one
        // integer, the form that clear_color_packed returns.
        Orv::Color c(0, 0, 0, 1.0f);
        UnpackColor(msg->Int(2), c);
        SetClearColor(c);
        return DataNode(0);
    }
    if (m == screen_dump) {
        ScreenDump(msg->Str(2));
        return DataNode(0);
    }
    if (m == scale_object) {
        RndScaleObject(msg->GetObj(2), msg->Float(3), msg->Float(4));
        return DataNode(0);
    }
    if (m == reflect) {
        RndOverlay *o = RndOverlay::Find(msg->Sym(2), true);
        // The overlay is itself a text stream, so what the debug service reflects goes to it until
        // the scope ends at the return below.
        ReflectScope scope(o);
        // The commands follow the overlay's name and are run by evaluating them in order; their
        // values are dropped. With a message of five nodes, nodes 3 and 4 are run.
        for (int i = 3; i < msg->Size(); i++) msg->Evaluate(i);
        return DataNode(0);
    }
    if (m == toggle_heap) {
        ToggleHeap();
        return DataNode(0);
    }
    if (m == fix_vert_order) {
        // The casts give null for an object of another class, so the function can be handed null
        // for either mesh. The directory casts in the test messages below work the same way.
        FixVertOrder(dynamic_cast<RndMesh *>(msg->GetObj(2)), dynamic_cast<RndMesh *>(msg->GetObj(3)));
        return DataNode(0);
    }
    if (m == test_draw_groups) {
        TestDrawGroups(dynamic_cast<ObjectDir *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == test_texture_size) {
        // The four numbers are passed on in the order the script wrote them, with no range check
        // here.
        TestTextureSize(dynamic_cast<ObjectDir *>(msg->GetObj(2)), msg->Int(3), msg->Int(4), msg->Int(5), msg->Int(6));
        return DataNode(0);
    }
    if (m == test_texture_paths) {
        TestTexturePaths(dynamic_cast<ObjectDir *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == test_material_textures) {
        TestMaterialTextures(dynamic_cast<ObjectDir *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == set_gfx_mode) {
        // The system knows two modes; any other number is the second.
        SetGfxMode(msg->Int(2) != 0 ? kGfxModeAlt : kGfxModeNormal);
        return DataNode(0);
    }
    if (m == get_gfx_mode) return DataNode((int)GetGfxMode());
    // Names not matched above go to the base handling, with warn passed along.
    return UnhandledMsg(msg, warn);
}
