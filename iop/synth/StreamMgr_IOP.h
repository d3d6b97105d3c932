#pragma once
#include "iop/synth/Stream_IOP.h"

namespace SynthIop {

// The live streams by the ids the main program gives them: the target of opcodes 400 to 415.
// Every operation but create does nothing for an id no stream has.
void StreamMgrInit();
void StreamMgrTerminate();
// Not on the console: the table given back without looking at what was live.
void StreamMgrReset();
void StreamMgrCreate(const StreamInfoArg &info);
void StreamMgrDestroy(int id);
void StreamMgrPlay(int id);
void StreamMgrStop(int id);
void StreamMgrSetSpeed(int id, int speed);
void StreamMgrSetVolumePan(int id, int channel, const VolumePan &volPan);
void StreamMgrSetFX(int id, int channel, bool on);
void StreamMgrSetFXCore(int id, int channel, FXCore core);
void StreamMgrSetADSR(int id, int channel, const Ps2ADSR &adsr);
void StreamMgrSetSlipOffset(int id, int channel, int samples);
void StreamMgrSlipStop(int id, int channel);
void StreamMgrSlipSpeed(int id, int channel, int speed);
void StreamMgrSetStereoPair(int id, int parent, int child);
// The next data message belongs to that stream and channel.
void StreamMgrSetDataInfo(int id, int channel);
void StreamMgrSetData(const unsigned char *data, int bytes);
void StreamMgrEndDataTrans(int id);
void StreamMgrPoll();
// The first live stream with that id, or null.
Stream *StreamMgrFind(int id);

} // namespace SynthIop
