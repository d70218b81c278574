#ifndef SIMREADERCONTEXT_H
#define SIMREADERCONTEXT_H

#include "simframe.h"
#include "simreaderstate.h"

// What a command handler may touch while it answers a request: the reader's state and its
// periodic interrupts (a Set Heartbeat handler starts and stops the heartbeat, for instance).
// Handlers run in the simulator's thread, so none of this needs a lock.
class SimReaderContext
{
public:
    virtual ~SimReaderContext() = default;

    virtual SimReaderState &state() = 0;
    // Sends frame every intervalMs until stopped; returns an id for stopPeriodic.
    virtual int startPeriodic(const SimFrame &frame, int intervalMs) = 0;
    virtual void stopPeriodic(int id) = 0;
};

#endif // SIMREADERCONTEXT_H
