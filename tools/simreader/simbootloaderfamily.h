#ifndef SIMBOOTLOADERFAMILY_H
#define SIMBOOTLOADERFAMILY_H

#include "simcommandfamily.h"

#include <QtGlobal>

// The boot-loader message 03-FF: the firmware update exchange, answered from
// SimReaderState::bootloader (see SimBootloaderState) once an image is loaded into it. Every
// answer is the bare boot-loader reply 33 flow flag, without a status byte. Without an image
// the message goes to the handler registered for 03-FF before this family.
class SimBootloaderFamily : public SimCommandFamily
{
public:
    enum : quint8 {
        ReplyMarker = 0x33,
        FlagOk = 0x66,
        FlagFinish = 0xF0,
        FlagError = 0x99,
        FlagReset = 0x0F,
        FlagUnknown = 0x00 // a message it does not understand
    };

    void registerHandlers(SimCommandRegistry &registry) override;
};

#endif // SIMBOOTLOADERFAMILY_H
