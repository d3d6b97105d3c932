#pragma once
#include "platform/sif/SifRpc.h"

// The sound processor's remote-procedure-call calls: the same records and results as the main
// processor's (SifRpc.h), in the sound processor's namespace. A client bound here reaches the
// main processor's servers; servers registered here are reached by the main processor's
// clients, and their loops run on sound-processor threads.
namespace Iop {

using ::sceSifClientData;
using ::sceSifEndFunc;
using ::sceSifQueueData;
using ::sceSifRpcFunc;
using ::sceSifServeData;

void sceSifInitRpc(unsigned int mode);
int sceSifBindRpc(sceSifClientData *client, unsigned int rpcId, unsigned int mode);
int sceSifCallRpc(sceSifClientData *client, int fno, unsigned int mode, void *send, int ssize,
                  void *receive, int rsize, sceSifEndFunc *end, void *endParam);
int sceSifCheckStatRpc(sceSifClientData *client);
void sceSifSetRpcQueue(sceSifQueueData *queue, int threadId);
void sceSifRegisterRpc(sceSifServeData *server, unsigned int rpcId, sceSifRpcFunc *func,
                       void *buffer, sceSifRpcFunc *cfunc, void *cbuffer, sceSifQueueData *queue);
sceSifServeData *sceSifGetNextRequest(sceSifQueueData *queue);
void sceSifExecRequest(sceSifServeData *server);
void sceSifRpcLoop(sceSifQueueData *queue);
sceSifServeData *sceSifRemoveRpc(sceSifServeData *server, sceSifQueueData *queue);
sceSifQueueData *sceSifRemoveRpcQueue(sceSifQueueData *queue);

} // namespace Iop
