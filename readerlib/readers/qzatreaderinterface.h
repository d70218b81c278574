#ifndef QZATREADERINTERFACE_H
#define QZATREADERINTERFACE_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "qzatresultcodes.h"
#include "qzattagreadevent.h"
#include "qzattracemodule.h"

class QTimer;
class QzatProtocolHandler;
class QzatTagManipulatorInterface;

// The one object through which the application sees a connected reader. It owns the
// reader's connection, keeps what is known about the reader, turns every operation result
// into a reader state, supervises the reader's heartbeat and announces changes as signals.
//
// Lives in the thread that created it; its operations block that thread for their exchanges,
// and the connection's interrupts reach it there.
class QzatReaderInterface : public QObject, public QzatTraceModule
{
    Q_OBJECT
public:
    enum ReaderState {
        READER_STATE_ONLINE = 0,
        READER_STATE_OFFLINE = 1,
        // 2 is never set.
        READER_STATE_NOT_RESPONDING = 3
    };

    enum ReaderAction {
        READER_ACTION_NONE = 0, // the reader went offline
        READER_ACTION_IDLE = 1,
        READER_ACTION_SCANNING = 2 // cyclic inventory running
    };

    // Takes the connection over; it is deleted with the reader.
    QzatReaderInterface(QzatProtocolHandler *connection, QObject *parent = nullptr);
    ~QzatReaderInterface() override;

    // Operations that talk to the reader block the caller and return a reader result code;
    // their out-parameters are written only on success.
    virtual int initDevice() = 0;
    virtual int initDeviceSpecific() = 0;
    virtual int setReaderName(const QString &name) = 0;
    virtual int setReaderLocation(const QString &location) = 0;
    virtual int getMaxAttenuation(ushort &maximum) = 0;
    virtual int getCurrentAttenuation(ushort &current) = 0;
    virtual int getMaxSensitivity(short &maximum) = 0;
    virtual int getMinSensitivity(short &minimum) = 0;
    virtual int getCurrentSensitivity(short &current) = 0;
    virtual int getFrequency(uchar &mode, uchar &extra, QList<uint> &frequencies) = 0;
    virtual int reboot() = 0;
    virtual int setHeartBeat(bool on, ushort interval) = 0;
    virtual int setAntennaPower(bool on) = 0;
    virtual int setAttenuation(ushort value) = 0;
    virtual int setSensitivity(short requested, short &set) = 0;
    virtual int switchSystem() = 0;
    virtual int setFrequency(uchar mode, const QList<uint> &frequencies) = 0;
    virtual int getParam(ushort address, QByteArray &value) = 0;
    virtual int setParam(ushort address, const QByteArray &value) = 0;
    // Pairs of antenna and dwell time in ms.
    virtual int setAntennaSequence(const QList<QPair<uchar, ulong>> &sequence) = 0;
    virtual int getAntennaSequence(QList<QPair<uchar, ulong>> &sequence) = 0;
    virtual int setWorkingAntenna(uchar antenna) = 0;
    virtual int getWorkingAntenna(uchar &antenna) = 0;
    virtual int unsupportedOperation(ulong value) = 0;
    virtual int doSingleInventory(QList<QzatGlobal::TagReadEvent> &tags) = 0;
    virtual int startCyclicInventory(ulong time) = 0;
    virtual int stopCyclicInventory() = 0;
    virtual QzatTagManipulatorInterface *getTagManipulator();
    // Appends one entry per RSSI channel to each list.
    virtual void getRssiChildInfo(QStringList &names, QList<int> &minimums, QList<int> &maximums,
                                  QStringList &units)
            = 0;
    virtual QString notificationName(uchar id) = 0;
    // Fills info with (label, value) pairs describing an application interrupt.
    virtual void applicationInterruptInfo(const QByteArray &payload,
                                          QMap<uint, QPair<QString, QString>> &info)
            = 0;
    virtual QStringList additionalStatusInfo();

    ulong readerID() const { return m_readerId; }
    ulong readerType() const { return m_readerType; }
    ulong hardwareRevision() const { return m_hardwareRevision; }
    ulong softwareRevision() const { return m_softwareRevision; }
    ulong bootloaderRevision() const { return m_bootloaderRevision; }
    int currentState() const { return m_state; }
    int currentSystem() const { return m_currentSystem; }
    int identificationPending() const { return m_identificationPending; }
    qulonglong statusRegister() const { return m_statusRegister; }
    // Whether statusRegister() holds a value the reader sent: false until identification
    // read it, and after a failed read there (the held value is then 0 but means nothing);
    // a status-register change report makes it true.
    bool statusRegisterRead() const { return m_statusRegisterRead; }

    // "Bit #nn = name" for every set bit, then the lines of additionalStatusInfo().
    QStringList statusRegisterBitNames();

    // Read-only views on what the reader object knows.
    int currentAction() const { return m_action; }
    QString readerName() const { return m_name; }
    QString readerLocation() const { return m_location; }
    QString description() const { return m_description; }
    QString readerIdText() const { return m_readerIdText; }
    QString readerTypeText() const { return m_readerTypeText; }
    QString hardwareRevisionText() const { return m_hardwareRevisionText; }
    QString softwareRevisionText() const { return m_softwareRevisionText; }
    QString bootloaderRevisionText() const { return m_bootloaderRevisionText; }
    QString currentSystemText() const { return m_currentSystemText; }
    QString informationText(int index) const;
    ulong gpioValues() const { return m_gpioValues; }
    uchar antennaCount() const { return m_antennaCount; }
    int heartBeatInterval() const { return m_heartBeatInterval; }
    bool isInitialized() const { return m_initialized; }
    int readerTagType() const { return tagType; }
    int model() const { return readerModel; }

signals:
    void heartBeat();
    void signatureChanged();
    void tagTypeChanged(int type);
    void changedState(int state);
    void changedAction(int action);
    void changedStatusRegister(qulonglong statusRegister);
    void changedGpioValues(ulong gpioValues);
    void changedRssiEnable(bool on, uchar rssiChildCount, QStringList rssiChildNames,
                           int rssiChildMin, int rssiChildMax);
    void changedReadFrequencyEnable(bool on);
    void changedReaderName(QString name);
    void changedReaderLocation(QString location);
    void requestForDelete();
    void lostConnection();
    void inventoryStarted();
    void inventoryStoped();
    void cyclicInventory(QzatGlobal::TagReadEvent tag);
    void exclusive_cyclicInventory(QzatGlobal::TagReadEvent tag);
    void notification(uchar id, QVariant value);
    void resetHeartBeat();

protected slots:
    // The state the reader reports (HANDLER_STATE_*).
    void handleProtocolHandlerState(int state);

public slots:
    void heartBeatTimeOut();
    // The reader's device is gone: release it and go offline, once.
    virtual void deviceWasRemoved();
    // Releases the device and takes the reader offline; the owner deletes the object.
    void destroy();

private slots:
    // Target of resetHeartBeat: restarts the supervision unless it was stopped meanwhile.
    void restartHeartBeatTimer();

protected:
    void setState(int state);
    void setAction(int action);
    // Moves the state after an operation's raw result.
    void handleResult(int result);

    QzatProtocolHandler *connection;

    QString m_name;
    QString m_location;
    QString m_description;
    QString m_readerIdText;
    ulong m_readerId = 0;
    int m_identificationPending = 1;
    ulong m_readerType = 0;
    QString m_readerTypeText;
    int readerModel = 0;
    int tagType = 3;
    ulong m_hardwareRevision = 0;
    QString m_hardwareRevisionText;
    // Bit 15 marks a test build; the low 15 bits are compared with thresholds.
    ulong m_softwareRevision = 0;
    QString m_softwareRevisionText;
    ulong m_bootloaderRevision = 0;
    QString m_bootloaderRevisionText;
    // 1 while the reader runs its firmware, 0 in its boot loader.
    int m_currentSystem = 1;
    QString m_currentSystemText;
    QString m_informationText[3];
    int m_state = READER_STATE_OFFLINE;
    int m_action = READER_ACTION_IDLE;
    qulonglong m_statusRegister = 0;
    bool m_statusRegisterRead = false;
    ulong m_gpioValues = 0;
    QMap<uchar, QString> statusBitNames;
    // 1 disables the antenna-sequence and working-antenna exchanges.
    uchar m_antennaCount = 0;

    // Single shot, four heartbeat intervals long.
    QTimer *heartBeatTimer = nullptr;
    bool m_heartBeatSeen = false;
    QElapsedTimer m_lastHeartBeat;
    int m_heartBeatInterval = 0;
    bool m_heartBeatSet = false;
    bool m_supervised = false;
    bool m_initialized = false;
    bool m_removed = false;

    // Starts or stops the supervision timer.
    void setSupervised(bool on);
    // Milliseconds since the last heartbeat (or heartbeat set-up); 0 before either.
    qint64 elapsedSinceHeartBeat() const;
};

#endif // QZATREADERINTERFACE_H
