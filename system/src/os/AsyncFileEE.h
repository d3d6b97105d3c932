#pragma once
#include "os/AsyncFile.h"

// AsyncFile on the console's file calls, with at most 16 handles open at once: when all are
// taken, a file borrows the handle of a reader whose read has finished; that reader opens
// again by itself at its next read.
class AsyncFileEE : public AsyncFile {
public:
    static constexpr int kMaxHandles = 16;

    AsyncFileEE() {}
    virtual ~AsyncFileEE();

    // Files holding a handle now.
    static int NumOpen();

protected:
    virtual int _Open();
    virtual void _Write(const void *buf, int bytes);
    virtual void _SeekToTell();
    virtual void _ReadAsync(void *buf, int bytes);
    virtual bool _ReadDone();
    virtual void _Close();
    // True once fewer than 16 handles are open; false when no reader can give one up.
    bool _WaitForHandle();

private:
    bool OpenHandle(int flags);
    void WaitIdle();
};
