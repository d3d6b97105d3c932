#pragma once

// Runs slow blocking work on one worker thread and hands each result to its completion
// callback later, on the main thread, inside SystemPoll. Calls run one at a time in the order
// they were queued; at most five wait at once.

typedef int ThreadCallFunc();
typedef void ThreadCallbackFunc(int result);

const int kThreadCallSlots = 5;

void ThreadCallInit();
void ThreadCallTerminate();
// Queues a call; it starts at the next poll. A full queue, or a call without a function or a
// callback, is a failure and queues nothing: false when the failure report returns.
bool ThreadCall(ThreadCallFunc *func, ThreadCallbackFunc *callback);
// Delivers at most one finished call's result, then wakes the worker for the next call.
void ThreadCallPoll();
// Calls queued or running whose results have not been delivered.
int ThreadCallPending();
