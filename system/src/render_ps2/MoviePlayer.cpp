// The full-screen movie player: the file, the movie library's decoder and its callbacks, and
// the loop that shows each picture, feeds the sound and watches player 0's pad.
#include "render_ps2/MoviePlayer.h"
#include "os/Debug.h"
#include "os/Joypad.h"
#include "os/System.h"
#include "platform/ee/Clock.h"
#include "platform/ee/Timer0.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/Regs.h"
#include "render_ps2/MoviePlayer_local.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/StreamFile.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include "utl/Timer.h"

// Plays a movie by joining the file, the MPEG library and the Video and Audio objects. Demux reads
// the file in 16 KB pieces and hands them to the library, whose stream callbacks pass the bytes to
// Video::Stream and Audio::Stream. PlayMovie fills the buffers first, then shows one picture a
// pass and lets the sound follow it. The library's callbacks work through the globals here, so
// only one movie can play at a time, and the allocators must be set before either object is built.
void *(*gMovieAlloc)(int size, int alignment) = nullptr;
void (*gMovieFree)(void *mem) = nullptr;

namespace {

const int kDemuxBytes = 16384;

File *gFile = nullptr;
unsigned char *gDemux = nullptr;
int gDemuxSize = 0;
unsigned char *gDemuxStart = nullptr;
Video *gVideo = nullptr;
Audio *gAudio = nullptr;
unsigned char *gWork = nullptr;

void *MovieAlloc(int size, int alignment) { return MemAlloc(size, "Movie", alignment); }

// Returns the bytes the library took; 0 means the file has ended, a read is still pending when not
// waiting, or nothing was taken. What is left over stays for the next call: if 10000 of 16384
// bytes go, the next call starts at the remaining 6384.
int Demux(sceMpeg *decoder, bool wait) {
    if (gDemuxSize == 0) {
        int bytes = 0;
        bool done = gFile->ReadDone(bytes);
        while (wait && !done) {
            ClockSpin();
            done = gFile->ReadDone(bytes);
        }
        if (done) {
            gDemuxStart = gDemux;
            gDemuxSize = bytes;
        }
        if (gDemuxSize == 0) return 0;
    }
    int n = sceMpegDemuxPss(decoder, gDemuxStart, gDemuxSize);
    gDemuxStart += n;
    gDemuxSize -= n;
    // The next read starts as soon as the buffer is used up and not before, since it overwrites
    // the same memory.
    if (gDemuxSize == 0) gFile->ReadAsync(gDemux, kDemuxBytes);
    return n;
}

int Error(sceMpeg *, sceMpegCbData *data, void *) {
#ifdef ORV_DEBUG
    TheDebug << MakeString("Movie error: %s\n", data->error.errMessage ? data->error.errMessage : "");
#else
    (void)data;
#endif
    return 1;
}

int NoData(sceMpeg *, sceMpegCbData *, void *) {
    // The decoder has run out of input; Decode starts the next transfer and may itself call Demux
    // to get more.
    gVideo->Decode();
    return 1;
}

int Background(sceMpeg *decoder, sceMpegCbData *, void *) {
    // The limit is fixed once, on entry; worked out anew in the loop it would move on with the
    // count.
    int t = gVideo->BackgroundTime();
    while ((int)RegRead(T0_COUNT) < t) Demux(decoder, false);
    return 1;
}

// The answer goes back to the library: 0 when the ring has no room, 1 when the packet is done
// with.
int StreamM2V(sceMpeg *, sceMpegCbData *data, void *) { return gVideo->Stream(data->str.data, (int)data->str.len); }

int StreamPCM(sceMpeg *, sceMpegCbData *data, void *) { return gAudio->Stream(data->str.data, (int)data->str.len); }

void InitMpeg(sceMpeg &decoder) {
    gDemux = (unsigned char *)gMovieAlloc(kDemuxBytes, 0);
    gDemuxSize = 0;
    // Uses the screen size as the Video constructor left it, so that object must exist already. At
    // 640 x 448 this is 1290240 + 10240 = 1300480 bytes.
    int size = ThePsRnd.ScreenWidth() * ThePsRnd.ScreenHeight() * 9 / 2 + 10240;
    gWork = (unsigned char *)gMovieAlloc(size, 64);
    sceMpegInit();
    sceMpegCreate(&decoder, gWork, size);
    sceMpegAddCallback(&decoder, sceMpegCbError, Error, nullptr);
    sceMpegAddCallback(&decoder, sceMpegCbNodata, NoData, nullptr);
    sceMpegAddCallback(&decoder, sceMpegCbBackground, Background, nullptr);
    sceMpegAddStrCallback(&decoder, sceMpegStrM2V, 0, StreamM2V, nullptr);
    sceMpegAddStrCallback(&decoder, sceMpegStrPCM, 0, StreamPCM, nullptr);
}

void TerminateMpeg(sceMpeg &decoder) {
    // The library works in gWork, so it is shut down before that memory is freed.
    sceMpegReset(&decoder);
    sceMpegDelete(&decoder);
    gMovieFree(gWork);
    gMovieFree(gDemux);
    gWork = gDemux = nullptr;
}

// Player 0 asks to skip: Start on any controller, R2 on a guitar, Cross on anything else.
bool SkipPressed() {
    JoypadData *pad = JoypadGetData(0);
    if (!pad) return false;
    unsigned int held = pad->mButtons;
    // Start is tested before the controller type, so it skips on a guitar as well.
    if (held & (1u << kJoypadStart)) return true;
    static Symbol zb_guitar("zb_guitar");
    if (JoypadControllerType(0) == zb_guitar) return (held & (1u << kJoypadR2)) != 0;
    return (held & (1u << kJoypadCross)) != 0;
}

} // namespace

bool PlayMovie(const char *path, float skipDelay, void *(*alloc)(int size, int alignment), void (*free)(void *)) {
#ifdef ORV_DEBUG
    TheDebug << MakeString("Playing %s\n", path);
#endif
    gMovieAlloc = alloc ? alloc : MovieAlloc;
    gMovieFree = free ? free : MemFree;
    Timer timer;
    timer.Start();
    gFile = UsingCD() ? NewStreamFile(path) : NewFile(path, FILE_OPEN_READ);
    // Neither the display nor the sound has been touched yet, so failing here leaves both as they
    // were.
    if (!gFile) {
#ifdef ORV_DEBUG
        TheDebug << MakeString("Couldn't open %s\n", path);
#endif
        return false;
    }
    sceMpeg decoder;
    gVideo = new Video(&decoder, Demux);
    gAudio = new Audio;
    InitMpeg(decoder);
    gFile->ReadAsync(gDemux, kDemuxBytes);
    // Fills the rings ahead of the first picture, until a call takes nothing more.
    while (Demux(&decoder, true)) {
    }
    // Timer 0 counts the lines of the frame from a vertical blank that begins field 0.
    while (sceGsSyncV(0) != 0) {
    }
    RegWrite(T0_MODE, 0xC3);
    RegWrite(T0_COUNT, 0);
    // The frame's line count goes with Video::MaxSyncs: 485 of 525 lines at a height of 448, else
    // 585 of 625, so uploads begin 40 lines before the frame ends.
    RegWrite(T0_COMP, ThePsRnd.ScreenHeight() == 448 ? 525 : 625);
    bool skipped = false;
    while (!sceMpegIsEnd(&decoder) && gVideo->ProcessPicture()) {
        gAudio->ProcessSound();
        JoypadPoll();
        // The timer has run since before the file was opened, so loading counts towards the delay.
        // A skipDelay of 2.5 ignores the pad for 2500 ms.
        if (timer.SplitMs() > skipDelay * 1000 && SkipPressed()) {
            skipped = true;
            break;
        }
    }
    // A picture shows at the swap of the frame after its upload: the last one gets that frame.
    if (!skipped && gVideo->Pictures()) {
        ThePsRnd.BeginDrawing();
        ThePsRnd.EndDrawing();
    }
    // The decoder goes first, because its callbacks reach the three objects deleted below.
    TerminateMpeg(decoder);
    delete gAudio;
    delete gVideo;
    delete gFile;
    gAudio = nullptr;
    gVideo = nullptr;
    gFile = nullptr;
    return true;
}
