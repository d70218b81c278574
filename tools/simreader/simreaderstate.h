#ifndef SIMREADERSTATE_H
#define SIMREADERSTATE_H

#include "simbootloaderstate.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include "simtaginfield.h"

// What the simulated reader knows about itself. The command families read and change it; the
// defaults describe a MOX reader running its firmware, idle, with one antenna.
struct SimReaderState
{
    enum System : quint8 { Firmware = 0xBB, Bootloader = 0x22 };
    enum Activity : quint8 { Idle = 0x00, Scanning = 0x10, Offline = 0x01 };

    // Identity
    quint32 readerId = 0x00123456;
    quint32 readerType = 0x82000001;
    quint32 hardwareRevision = 0x00010002;
    quint32 softwareRevision = 0x00000230;
    quint32 bootloaderRevision = 0x00000105;
    System system = Firmware;
    Activity activity = Idle;
    quint64 statusRegister = 0;
    QString name;
    QString location;

    // A slow reader: everything it sends in answer to a request leaves this much later (ms).
    int replyDelayMs = 0;

    // Heartbeat as configured by the program (type, interval in ms; 0 = off)
    quint8 heartbeatType = 0;
    quint16 heartbeatIntervalMs = 0;

    // Radio
    bool antennaPower = false;
    quint16 maxAttenuation = 19;
    quint16 attenuation = 0;
    quint8 frequencyMode = 0;
    QList<quint32> frequenciesKHz{865700, 866300, 866900, 867500};
    quint8 antennaCount = 1;
    quint8 workingAntenna = 1;
    QList<QPair<quint8, quint32>> antennaSequence; // antenna, dwell time in ms

    // GPIO
    quint32 gpioMask = 0x0000000F;
    quint32 gpioOutputs = 0x0000000C;
    quint32 gpioInputs = 0x00000003;
    quint32 gpioDirection = 0x0000000C;
    quint32 gpioValues = 0;

    // Reader parameters by address (the MOX settings live here)
    QMap<quint16, QByteArray> params;

    // Identity family: values only the queries read
    quint8 frequencyExtra = 0; // the second byte of the Get Frequency reply
    // Result data of the analysis functions by id; an id not listed is refused.
    QMap<quint8, QByteArray> analysisResults;

    // --- Configuration family (SimConfigurationFamily) ---
    // Sensitivity (also read by Get Sensitivity); a requested value is set within the limits.
    qint16 sensitivity = -70;
    qint16 minSensitivity = -90;
    qint16 maxSensitivity = -40;
    // Listen before talk (also read by Get LBT-Params): times in ms, threshold in dBm.
    quint16 lbtListenTime = 5;
    quint16 lbtIdleTime = 0;
    quint16 lbtMaxAllocationTime = 4000;
    qint16 lbtRssiThreshold = -96;
    // As last switched by the program; the simulated line itself stays as it is.
    quint32 commBaudrate = 115200;
    quint8 commInterface = 0;
    // How often the settings were saved or restored, and the reader restarted (reboot or
    // system switch).
    int settingsSaved = 0;
    int settingsRestored = 0;
    int restarts = 0;
    // Heartbeat answers (90-01) received from the program.
    int heartBeatsReceived = 0;
    // Boot-loader messages (03-FF) received, and the reply payload given to each.
    QList<QByteArray> bootloaderMessages;
    QByteArray bootloaderReply = QByteArray::fromHex("330066");

    // Inventory, tags and application (SimInventoryFamily)
    QList<SimTagInField> tagsInField; // what an inventory finds, in this order
    int tagsPerInventoryFrame = 3; // tag events per reply frame of a single inventory
    bool cyclicInventoryOn = false;
    quint32 cyclicInventoryTimeMs = 0; // as last set; 0 = the reader's own
    int cyclicTagIntervalMs = 50; // between two events of one tag while cyclic inventory runs
    QList<quint8> activeNotifications;
    // Reads and writes, and application commands, answer "01 id" and deliver their outcome
    // pendingResultDelayMs later as an operation result.
    bool tagResultsPending = false;
    bool applicationResultsPending = false;
    int pendingResultDelayMs = 20;
    quint8 nextPendingId = 1;
    QMap<quint8, QByteArray> customTagResults; // command id -> data after the status byte
    QByteArray applicationResult; // data after the status byte of every application command
    QList<QByteArray> applicationCommands; // every application command received, in order

    // The boot loader's side of a firmware update (SimBootloaderFamily)
    SimBootloaderState bootloader;

    // What the station reads of every reader it identifies, answered as a MOX reader answers:
    // three information texts, tag type 1 (EPC), RSSI on, no read frequency, and the byte of
    // parameter 0x12. Without them each identification ends in seven refused reads.
    void answerStationReads()
    {
        params.insert(0xFFF0, QByteArrayLiteral("MOX demo reader"));
        params.insert(0xFFF1, QByteArrayLiteral("Simulated"));
        params.insert(0xFFF2, QByteArrayLiteral("Line 1"));
        params.insert(0x0000, QByteArray(1, 1));
        params.insert(0x0002, QByteArray(1, 1));
        params.insert(0x0005, QByteArray(1, 0));
        params.insert(0x0012, QByteArray(1, 0));
    }
};

#endif // SIMREADERSTATE_H
