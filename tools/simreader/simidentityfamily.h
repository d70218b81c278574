#ifndef SIMIDENTITYFAMILY_H
#define SIMIDENTITYFAMILY_H

#include "simcommandfamily.h"

#include <QtGlobal>

// The reader's queries: identity, running system and state, status register, RF settings,
// parameters, name and location, antennas, GPIO, and the two commands that act and return
// data (acknowledge a status bit, run an analysis function). Every answer is built from
// SimReaderState, in the reply form the reader uses for that command: the identity words,
// system, state, status register and GPIO words without a status byte, all others after the
// status byte 00. A malformed request or an unknown parameter or analysis id is refused with
// the status byte RefusedStatus.
class SimIdentityFamily : public SimCommandFamily
{
public:
    enum : quint8 { RefusedStatus = 0x01 };

    void registerHandlers(SimCommandRegistry &registry) override;
};

#endif // SIMIDENTITYFAMILY_H
