/*
 * Unpacks a variable argument list by command code and calls the matching sound library function
 * directly, so its result is ready when the call returns. The first argument is ignored.
 */
#include "platform/spu2/SdRemote.h"
#include "platform/spu2/Libsd.h"
#include <cstdarg>

int sceSdRemoteInit() { return 0; }

int sceSdRemote(int, int command, ...) {
    va_list args;
    va_start(args, command);
    // Stays -1 for a command without a case; no argument is then read.
    int result = -1;
    switch (command) {
    case rSdInit: result = Iop::sceSdInit(va_arg(args, int)); break;
    case rSdSetParam: {
        // Each declaration finishes before the next starts, so entry is read before value. As
        // arguments of a single call, the va_arg reads would have no fixed order.
        int entry = va_arg(args, int), value = va_arg(args, int);
        Iop::sceSdSetParam((unsigned short)entry, (unsigned short)value);
        result = 0;
        break;
    }
    case rSdVoiceTrans: {
        int channel = va_arg(args, int), mode = va_arg(args, int);
        void *iop = va_arg(args, void *);
        unsigned int spu = va_arg(args, unsigned int), size = va_arg(args, unsigned int);
        result = Iop::sceSdVoiceTrans((short)channel, (unsigned short)mode, (unsigned char *)iop, spu, size);
        break;
    }
    case rSdBlockTrans: {
        int channel = va_arg(args, int), mode = va_arg(args, int);
        void *iop = va_arg(args, void *);
        unsigned int size = va_arg(args, unsigned int);
        void *start = va_arg(args, void *);
        result = Iop::sceSdBlockTrans((short)channel, (unsigned short)mode, (unsigned char *)iop, size,
                                      (unsigned char *)start);
        break;
    }
    case rSdBlockTransStatus: {
        int channel = va_arg(args, int), flag = va_arg(args, int);
        // A 24-bit address fits an int, so it stays positive.
        result = (int)Iop::sceSdBlockTransStatus((short)channel, (short)flag);
        break;
    }
    default: break;
    }
    va_end(args);
    return result;
}
