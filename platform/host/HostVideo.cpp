/*
 * Sends displayed frames to numbered PNG files, to an SDL window, or to both, and reads and writes
 * PNG pictures. One frame watcher, OnFrame, serves both outputs: it leaves a copy of the frame for
 * the window's thread and writes the file itself. UpdateWatcher registers it when the first output
 * is turned on and removes it when none is left. A failed picture does not stop the run; the first
 * reason is kept until HostVideoOutputComplete asks for it.
 */
#include "platform/host/HostVideo.h"
#include "platform/gs/GsDisplay.h"
#include "platform/host/HostSafeFile.h"
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <png.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#ifdef ORV_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

// Guards the globals below and gWindow. Where a window's own lock is needed too, this one is taken
// first; keep that order, or two threads can block each other.
std::mutex gLock;
std::string gDir;
int gWatcher = 0;
bool gWriteFailed = false;
// The first picture that could not be written, and why.
std::string gWriteError;

#ifdef ORV_HAVE_SDL2
// The window lives on a thread of its own, which alone makes SDL video calls.
struct Window {
    std::thread thread;
    std::mutex lock;
    std::condition_variable cv;
    bool started = false;
    bool ok = false;
    bool quit = false;
    std::string error;
    // Holds only the newest frame: one that arrives before the last was picked up replaces it, so
    // a slow window skips frames instead of delaying the display.
    GsFrame pending;
    bool have = false;
    int shown = 0;
};
Window *gWindow = nullptr;

void WindowMain(Window *w) {
    SDL_Window *win = nullptr;
    SDL_Renderer *ren = nullptr;
    SDL_Texture *tex = nullptr;
    int texW = 0, texH = 0;
    bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (ok) {
        win = SDL_CreateWindow("stageplay", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 448, SDL_WINDOW_RESIZABLE);
        if (win) ren = SDL_CreateRenderer(win, -1, 0);
        // Falls back to software rendering when SDL's first choice of renderer cannot be made.
        if (!ren && win) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
        ok = ren != nullptr;
    }
    {
        std::lock_guard<std::mutex> lk(w->lock);
        // Set on failure too, because HostVideoOpenWindow waits for it. SDL keeps its error text
        // per thread, so the text must be copied here and not by the waiting caller.
        w->started = true;
        w->ok = ok;
        if (!ok) w->error = SDL_GetError();
    }
    w->cv.notify_all();
    while (ok) {
        GsFrame frame;
        bool have = false;
        {
            std::unique_lock<std::mutex> lk(w->lock);
            // The timeout keeps SDL's events pumped about sixty times a second even when no frame
            // arrives.
            w->cv.wait_for(lk, std::chrono::milliseconds(16), [w] { return w->quit || w->have; });
            if (w->quit) break;
            if (w->have) {
                frame.width = w->pending.width;
                frame.height = w->pending.height;
                // Swapping hands over the pixels without copying them, so the lock is held only
                // briefly.
                frame.rgba.swap(w->pending.rgba);
                w->have = false;
                have = true;
            }
        }
        SDL_PumpEvents();
        if (!have || frame.width <= 0 || frame.height <= 0) continue;
        // The texture has a fixed size, so it is made again when the picture's size changes. If
        // that fails tex is null, and the next frame tries again.
        if (!tex || texW != frame.width || texH != frame.height) {
            if (tex) SDL_DestroyTexture(tex);
            tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
            texW = frame.width;
            texH = frame.height;
            if (!tex) continue;
        }
        // The pitch is in bytes: a picture 640 wide has rows of 2560.
        SDL_UpdateTexture(tex, nullptr, frame.rgba.data(), frame.width * 4);
        SDL_RenderClear(ren);
        // Null rectangles stretch the whole picture over the whole window, without keeping its
        // proportions.
        SDL_RenderCopy(ren, tex, nullptr, nullptr);
        SDL_RenderPresent(ren);
        std::lock_guard<std::mutex> lk(w->lock);
        w->shown++;
    }
    // Also reached when the set-up failed part way, hence the null checks. SDL objects are
    // destroyed on the thread that made them, and before the subsystem is shut down.
    if (tex) SDL_DestroyTexture(tex);
    if (ren) SDL_DestroyRenderer(ren);
    if (win) SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // SDL's own state goes too once no part of the program uses it.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}
#endif

void OnFrame(const GsFrame &frame, void *) {
    std::string dir;
    {
        std::lock_guard<std::mutex> lk(gLock);
        // The folder name is copied so that the PNG can be written after the lock is released; a
        // slow disk then does not hold up the other calls.
        dir = gDir;
#ifdef ORV_HAVE_SDL2
        if (gWindow) {
            std::lock_guard<std::mutex> wl(gWindow->lock);
            gWindow->pending = frame;
            gWindow->have = true;
            gWindow->cv.notify_all();
        }
#endif
    }
    if (dir.empty() || frame.width <= 0 || frame.height <= 0) return;
    char name[32];
    // Vblank 42 gives "/frame_00042.png". Numbers above 99999 just grow longer, and ten digits
    // still fit the buffer.
    snprintf(name, sizeof(name), "/frame_%05u.png", frame.vblank);
    std::string error;
    if (!HostVideoWritePng((dir + name).c_str(), frame.rgba.data(), frame.width, frame.height, error)) {
        std::lock_guard<std::mutex> lk(gLock);
        if (!gWriteFailed) gWriteError = error;
        gWriteFailed = true;
    }
}

// Watches the display while any output is on.
void UpdateWatcher() {
    // Callers hold gLock. A gWatcher of 0 stands for no watcher, so turning on a second output
    // adds no second registration.
    bool want = !gDir.empty();
#ifdef ORV_HAVE_SDL2
    want = want || gWindow;
#endif
    if (want && !gWatcher) {
        GsDisplayForget();
        gWatcher = GsAddFrameWatcher(OnFrame, nullptr);
    } else if (!want && gWatcher) {
        GsRemoveFrameWatcher(gWatcher);
        gWatcher = 0;
    }
}

}

// A null or empty name turns the picture files off. The folders are made before any state changes,
// so a failure leaves the previous output running. Success also clears an earlier write failure.
bool HostVideoSetOutputDir(const char *dir, std::string &error) {
    std::string d = dir ? dir : "";
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    if (!d.empty() && !HostMakeFolders(d, error)) return false;
    std::lock_guard<std::mutex> lk(gLock);
    gDir = d;
    gWriteFailed = false;
    gWriteError.clear();
    UpdateWatcher();
    return true;
}

bool HostVideoOutputComplete(std::string &error) {
    std::lock_guard<std::mutex> lk(gLock);
    if (!gWriteFailed) return true;
    error = "-video_out: " + gWriteError;
    return false;
}

// Naming an SDL driver is enough on its own, so a window can be asked for with no display server
// running.
bool HostHeadless() { return !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("SDL_VIDEODRIVER"); }

bool HostVideoOpenWindow(std::string &reason) {
#ifdef ORV_HAVE_SDL2
    if (HostHeadless()) {
        reason = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return false;
    }
    std::lock_guard<std::mutex> lk(gLock);
    if (gWindow) return true;
    Window *w = new Window;
    w->thread = std::thread(WindowMain, w);
    {
        std::unique_lock<std::mutex> wl(w->lock);
        // Waits for the thread's verdict. Holding gLock meanwhile is harmless to the new thread,
        // which takes only its own window's lock.
        w->cv.wait(wl, [w] { return w->started; });
    }
    if (!w->ok) {
        reason = "SDL cannot open a window: " + w->error;
        // The thread may still be cleaning up and using w, so it is joined before w is deleted.
        w->thread.join();
        delete w;
        return false;
    }
    // Published only once the window works, so OnFrame finds either no window or a running one.
    gWindow = w;
    UpdateWatcher();
    return true;
#else
    reason = "this build has no SDL2";
    return false;
#endif
}

void HostVideoClose() {
#ifdef ORV_HAVE_SDL2
    Window *w;
    {
        std::lock_guard<std::mutex> lk(gLock);
        w = gWindow;
        // Unhooking the window under gLock keeps OnFrame from reaching it. It can then be stopped
        // and deleted below without holding that lock.
        gWindow = nullptr;
        gDir.clear();
        gWriteFailed = false;
        gWriteError.clear();
        UpdateWatcher();
    }
    if (w) {
        {
            std::lock_guard<std::mutex> wl(w->lock);
            // Changed under the window's lock so that the thread cannot miss it between testing
            // its condition and going to sleep.
            w->quit = true;
        }
        w->cv.notify_all();
        w->thread.join();
        delete w;
    }
#else
    std::lock_guard<std::mutex> lk(gLock);
    gDir.clear();
    gWriteFailed = false;
    gWriteError.clear();
    UpdateWatcher();
#endif
}

int HostVideoWindowFrames() {
#ifdef ORV_HAVE_SDL2
    std::lock_guard<std::mutex> lk(gLock);
    if (!gWindow) return 0;
    std::lock_guard<std::mutex> wl(gWindow->lock);
    // Counts frames actually presented, which can be fewer than were handed over.
    return gWindow->shown;
#else
    return 0;
#endif
}

bool HostVideoWritePng(const char *path, const uint32_t *rgba, int width, int height, std::string &error) {
    if (width <= 0 || height <= 0) {
        error = "an empty picture";
        return false;
    }
    std::vector<uint8_t> rgb((size_t)width * height * 3);
    // Red is the lowest byte of a pixel and alpha is dropped: 0xFF332211 is stored as 0x11, 0x22,
    // 0x33.
    for (size_t i = 0; i < (size_t)width * height; i++) {
        rgb[i * 3] = (uint8_t)rgba[i];
        rgb[i * 3 + 1] = (uint8_t)(rgba[i] >> 8);
        rgb[i * 3 + 2] = (uint8_t)(rgba[i] >> 16);
    }
    HostSafeFile out;
    FILE *f = out.Open(path) ? out.Stream() : nullptr;
    if (!f) {
        error = "cannot create " + out.Temp() + ": " + strerror(errno);
        return false;
    }
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    image.format = PNG_FORMAT_RGB;
    // Cleared so that a value found after a failure comes from the write and not from some earlier
    // call.
    errno = 0;
    bool ok = png_image_write_to_stdio(&image, f, 0, rgb.data(), width * 3, nullptr) != 0;
    // A failed write's own reason, read before anything else can change it.
    if (!ok) error = std::string("cannot write ") + path + ": " + (ferror(f) && errno ? strerror(errno) : image.message);
    png_image_free(&image);
    // Frames come many a second and are made again by running again: no sync to the disc.
    if (ok && !out.Commit(false)) {
        error = std::string("cannot write ") + path + ": " + strerror(errno);
        ok = false;
    }
    return ok;
}

bool HostVideoReadPng(const char *path, std::vector<uint32_t> &rgba, int &width, int &height, std::string &error) {
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        error = std::string("cannot read ") + path + ": " + image.message;
        return false;
    }
    // Set between the two read calls: libpng converts whatever the file holds to four bytes a
    // pixel, which is why each row takes width * 4 bytes.
    image.format = PNG_FORMAT_RGBA;
    width = (int)image.width;
    height = (int)image.height;
    rgba.assign((size_t)width * height, 0);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), width * 4, nullptr)) {
        error = std::string("cannot read ") + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}
