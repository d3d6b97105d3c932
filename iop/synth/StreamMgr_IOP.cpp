/*
 * Keeps a table of live streams, one slot for each stream the configuration allows, and passes
 * operations on to them by id. An operation finds its stream with a linear search and leaves the
 * work to the Stream object. Stream data takes two messages: StreamMgrSetDataInfo stores the
 * target in gDataID and gDataChan, and the StreamMgrSetData that follows uses it up. StreamMgrInit
 * must run first, since the table is null and empty until then; StreamMgrTerminate deletes what is
 * left in it.
 */
#include "iop/synth/StreamMgr_IOP.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/System_IOP.h"
#include "platform/iop/IopKernel.h"
#include "audio/ControlLink.h"

namespace SynthIop {

namespace {

const char kSource[] = "StreamMgr_IOP";

Stream **gStreams = nullptr;
int gNumStreams = 0;
int32_t gDataID = -1;
int32_t gDataChan = 0;

// Empty slots are skipped and the first match wins, so if two streams shared an id, the one in the
// later slot would be out of reach until the first was destroyed.
int FindStreamIndex(int id) {
    for (int i = 0; i < gNumStreams; i++)
        if (gStreams[i] && gStreams[i]->ID() == id) return i;
    return -1;
}

Stream *FindStream(int id) {
    int i = FindStreamIndex(id);
    return i < 0 ? nullptr : gStreams[i];
}

int FindFreeIndex() {
    for (int i = 0; i < gNumStreams; i++)
        if (!gStreams[i]) return i;
    return -1;
}

[[maybe_unused]] void Print() {
    Iop::printf("StreamMgr: streams:\n");
    for (int i = 0; i < gNumStreams; i++)
        if (gStreams[i]) Iop::printf("  id %i\n", gStreams[i]->ID());
}

} // namespace

void StreamMgrInit() {
    gNumStreams = TheSynthConfig.mMaxStreams > 0 ? TheSynthConfig.mMaxStreams : 0;
    gStreams = (Stream **)IopAlloc(gNumStreams * (int)sizeof(Stream *));
    IOP_ASSERT(kSource, gStreams);
    for (int i = 0; i < gNumStreams; i++) gStreams[i] = nullptr;
}

void StreamMgrTerminate() {
    for (int i = 0; i < gNumStreams && gStreams; i++) {
        // Stream's destructor and operator delete both use Stream's pools, so StreamTerminate may
        // only run after this loop.
        delete gStreams[i];
        gStreams[i] = nullptr;
    }
    IopFree(gStreams);
    gStreams = nullptr;
    // With a count of 0 the searches and StreamMgrPoll loop over nothing, so a late call does not
    // touch the freed table.
    gNumStreams = 0;
    gDataID = -1;
    gDataChan = 0;
}

Stream *StreamMgrFind(int id) { return FindStream(id); }

void StreamMgrReset() {
    IopFree(gStreams);
    gStreams = nullptr;
    gNumStreams = 0;
    gDataID = -1;
    gDataChan = 0;
}

void StreamMgrCreate(const StreamInfoArg &info) {
    int i = FindFreeIndex();
    if (i < 0) FAIL("too many streams");
    gStreams[i] = new Stream(info);
}

void StreamMgrDestroy(int id) {
    int i = FindStreamIndex(id);
    if (i < 0) return;
    delete gStreams[i];
    gStreams[i] = nullptr;
}

void StreamMgrPlay(int id) {
    if (Stream *s = FindStream(id)) s->Play();
}

void StreamMgrStop(int id) {
    if (Stream *s = FindStream(id)) s->Stop();
}

void StreamMgrSetSpeed(int id, int speed) {
    if (Stream *s = FindStream(id)) s->SetSpeed(speed);
}

void StreamMgrSetVolumePan(int id, int channel, const VolumePan &volPan) {
    if (Stream *s = FindStream(id)) s->SetVolumePan(channel, volPan);
}

void StreamMgrSetFX(int id, int channel, bool on) {
    if (Stream *s = FindStream(id)) s->SetFX(channel, on);
}

void StreamMgrSetFXCore(int id, int channel, FXCore core) {
    if (Stream *s = FindStream(id)) s->SetFXCore(channel, core);
}

void StreamMgrSetADSR(int id, int channel, const Ps2ADSR &adsr) {
    if (Stream *s = FindStream(id)) s->SetADSR(channel, adsr);
}

void StreamMgrSetSlipOffset(int id, int channel, int samples) {
    if (Stream *s = FindStream(id)) s->SetSlipOffset(channel, samples);
}

void StreamMgrSlipStop(int id, int channel) {
    if (Stream *s = FindStream(id)) s->SlipStop(channel);
}

void StreamMgrSlipSpeed(int id, int channel, int speed) {
    if (Stream *s = FindStream(id)) s->SetSlipSpeed(channel, speed);
}

void StreamMgrSetStereoPair(int id, int parent, int child) {
    if (Stream *s = FindStream(id)) s->SetStereoPair(parent, child);
}

void StreamMgrSetDataInfo(int id, int channel) {
    gDataID = id;
    gDataChan = channel;
}

void StreamMgrSetData(const unsigned char *data, int bytes) {
    IOP_ASSERT(kSource, gDataChan >= 0);
    if (Stream *s = FindStream(gDataID)) s->SetData(gDataChan, data, bytes);
    // The target serves one message, even if its stream is gone and the data was dropped. A second
    // data message without a new StreamMgrSetDataInfo fails the assertion above.
    gDataChan = -1;
}

void StreamMgrEndDataTrans(int id) {
    if (Stream *s = FindStream(id)) s->EndDataTrans();
}

void StreamMgrPoll() {
    for (int i = 0; i < gNumStreams; i++)
        if (gStreams[i]) gStreams[i]->Poll();
}

} // namespace SynthIop
