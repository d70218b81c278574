#ifndef QZATZATREADER_H
#define QZATZATREADER_H

#include "qzatreaderinterface.h"

class QzatProtocolHandlerZAT;

// The reader object of readers that speak the framed ZAT protocol: each operation forwards
// to one command of its connection and feeds the raw result to handleResult. It identifies
// the reader (initDevice), configures and answers the heartbeat, and turns the connection's
// interrupts into reader signals through event slots guarded by overridable accept filters.
// A reader line completes it (initDeviceSpecific, the RSSI, trigger and state readings, the
// notification and application-interrupt texts).
class QzatZatReader : public QzatReaderInterface
{
    Q_OBJECT
public:
    QzatZatReader(QzatProtocolHandlerZAT *connection, QObject *parent = nullptr);
    ~QzatZatReader() override;

    int initDevice() override;
    int setReaderName(const QString &name) override;
    int setReaderLocation(const QString &location) override;
    int getMaxAttenuation(ushort &maximum) override;
    int getCurrentAttenuation(ushort &current) override;
    int getMaxSensitivity(short &maximum) override;
    int getMinSensitivity(short &minimum) override;
    int getCurrentSensitivity(short &current) override;
    int getFrequency(uchar &mode, uchar &extra, QList<uint> &frequencies) override;
    int reboot() override;
    int setHeartBeat(bool on, ushort interval) override;
    int setAntennaPower(bool on) override;
    int setAttenuation(ushort value) override;
    int setSensitivity(short requested, short &set) override;
    int switchSystem() override;
    int setFrequency(uchar mode, const QList<uint> &frequencies) override;
    int getParam(ushort address, QByteArray &value) override;
    int setParam(ushort address, const QByteArray &value) override;
    int setAntennaSequence(const QList<QPair<uchar, ulong>> &sequence) override;
    int getAntennaSequence(QList<QPair<uchar, ulong>> &sequence) override;
    int setWorkingAntenna(uchar antenna) override;
    int getWorkingAntenna(uchar &antenna) override;
    int unsupportedOperation(ulong value) override;
    int doSingleInventory(QList<QzatGlobal::TagReadEvent> &tags) override;
    int startCyclicInventory(ulong time) override;
    int stopCyclicInventory() override;

    virtual int getAttenuation(ushort &maximum, ushort &current);
    virtual int getSensitivity(short &maximum, short &minimum, short &current);
    virtual int getLBTParams(ushort &listenTime, ushort &idleTime, ushort &maxAllocationTime,
                             short &rssiThreshold);
    virtual int setLBTParams(ushort listenTime, ushort idleTime, ushort maxAllocationTime,
                             short rssiThreshold);
    virtual int switchCommBaudrate(ulong baudrate);
    virtual int switchCommInterface(uchar commInterface);
    virtual int bootloaderCommandWithoutReply(const QByteArray &message);
    // reply is the whole reply payload.
    virtual int bootloaderCommand(QByteArray &reply, const QByteArray &message);
    virtual int saveSettingsPermanent();
    virtual int restoreFactorySettings();
    virtual int getGPIOCaps(ulong &mask, ulong &output, ulong &input);
    virtual int getGPIODirection(ulong &direction);
    virtual int setGPIODirection(ulong direction);
    virtual int getGPIO(ulong &values);
    virtual int setGPIO(ulong mask);
    virtual int clearGPIO(ulong mask);
    virtual int activateNotification(uchar id);
    virtual int deactivateNotification(uchar id);
    virtual int applicationCommand(const QByteArray &command, QByteArray &result);
    virtual int applicationCommandNoResult(const QByteArray &command);

public slots:
    virtual void deviceClosed();
    virtual void heartBeatSlot();
    virtual void cyclicInventorySlot(QzatGlobal::TagEvent event);
    virtual void statusRegisterChanged(qulonglong statusRegister);
    virtual void bootUpFinished(bool finished);
    virtual void notificationSlot(uchar id, QByteArray data);
    virtual void applicationInterruptSlot(QByteArray data);
    virtual void gpioValuesChanged(ulong gpioValues);

protected:
    // Filters a reader line may override to drop events; all accept here.
    virtual bool acceptHeartBeat();
    virtual bool acceptCyclicInventory(const QzatGlobal::TagEvent &event);
    virtual bool acceptStatusRegister(qulonglong statusRegister);
    virtual bool acceptBootUp(bool finished);
    virtual bool acceptNotification(uchar id, const QByteArray &data);
    virtual bool acceptApplicationInterrupt(const QByteArray &data);
    virtual bool acceptGpioValues(ulong gpioValues);

public:
    // The reader line's reading of the raw tag items.
    virtual QByteArray convertRssi(const QByteArray &tagId, const QByteArray &rssi) = 0;
    virtual QString triggerName(const QByteArray &tagId, int trigger) = 0;
    virtual QString stateName(const QByteArray &tagId, ushort state) = 0;

protected:
    // A tag read event of this reader from a parsed tag event.
    QzatGlobal::TagReadEvent tagReadEventOf(const QzatGlobal::TagEvent &event);

    // The texts and reader model that the reader id and type give.
    void describeReader();
    // A connection call's result, handed to the result rules first.
    int handled(int result)
    {
        handleResult(result);
        return result;
    }

    // The same object as the base's connection, typed; owned by the base.
    QzatProtocolHandlerZAT *zatConnection;
};

#endif // QZATZATREADER_H
