#ifndef SIMMOXFAMILY_H
#define SIMMOXFAMILY_H

#include "simcommandfamily.h"

#include <QByteArray>
#include <QtGlobal>

// What only a MOX reader does: the analysis function F0-02. Function 1 measures the reflected
// power at a frequency (3 bytes, kHz) and, from firmware 0x108 on, with a setting (2 bytes);
// it answers 00 03 and the three result bytes of reflectedPower. Other functions, and requests
// whose length byte does not match their data, are refused with status 01.
class SimMoxFamily : public SimCommandFamily
{
public:
    enum : quint8 { AnalysisGroup = 0xF0, AnalysisFunction = 0x02, ReflectedPowerFunction = 1 };

    void registerHandlers(SimCommandRegistry &registry) override;

    // The simulated measurement: the frequency's MHz (low byte), then the setting's two bytes.
    static QByteArray reflectedPower(quint32 frequencyKHz, quint16 setting);
};

#endif // SIMMOXFAMILY_H
