// The calls of the remote-procedure-call layer, declared once for each processor: SifRpc.h
// includes this file at the top level (the main processor's), IopSifRpc.h inside namespace Iop
// (the sound processor's). No include guard, on purpose.

void sceSifInitRpc(unsigned int mode);
// 0 once the bind has been answered (the client's server is then null when no server has that
// id yet), or negative. With SIF_RPC_M_NOWAIT the answer comes later (sceSifCheckStatRpc).
int sceSifBindRpc(sceSifClientData *client, unsigned int rpcId, unsigned int mode);
int sceSifCallRpc(sceSifClientData *client, int fno, unsigned int mode, void *send, int ssize,
                  void *receive, int rsize, sceSifEndFunc *end, void *endParam);
// 1 while the client's bind or call is in flight, else 0.
int sceSifCheckStatRpc(sceSifClientData *client);
// The queue is served by `threadId`, a thread of this processor.
void sceSifSetRpcQueue(sceSifQueueData *queue, int threadId);
void sceSifRegisterRpc(sceSifServeData *server, unsigned int rpcId, sceSifRpcFunc *func,
                       void *buffer, sceSifRpcFunc *cfunc, void *cbuffer, sceSifQueueData *queue);
// The server of the oldest call that has landed on the queue, or null.
sceSifServeData *sceSifGetNextRequest(sceSifQueueData *queue);
// Runs the server function on the call that landed and sends the answer back.
void sceSifExecRequest(sceSifServeData *server);
// Serves the queue on the calling thread, which must be the queue's: sleeps until a call
// lands, runs it, and so on. It returns only when the queue is removed (the console's never
// does).
void sceSifRpcLoop(sceSifQueueData *queue);
sceSifServeData *sceSifRemoveRpc(sceSifServeData *server, sceSifQueueData *queue);
sceSifQueueData *sceSifRemoveRpcQueue(sceSifQueueData *queue);

