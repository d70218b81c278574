#ifndef QZATZATMOXREADER_H
#define QZATZATMOXREADER_H

#include "qzatgen2advancedmanipulatorinterface.h"
#include "qzatzatreader.h"

#include <QList>
#include <QStringList>

#include <functional>

// The reader object of the MOX line: the line's part of the identification, its status bits,
// notifications and RSSI channels, its reader parameters, the reflected-power measurement and
// the Gen2 tag manipulator.
class QzatZatMoxReader : public QzatZatReader, public QzatGen2AdvancedManipulatorInterface
{
    Q_OBJECT
public:
    // Reader parameters by address.
    enum : ushort {
        PARAM_TAG_TYPE = 0x0000,
        PARAM_RSSI_ENABLE = 0x0002,
        PARAM_READ_FREQUENCY_ENABLE = 0x0005,
        PARAM_REFLECTED_POWER = 0x0010,
        PARAM_0X12 = 0x0012,
        PARAM_LINK_FREQUENCY = 0x0020,
        PARAM_EPC_SIZE = 0x0023,
        PARAM_MINIMUM_ATTENUATION = 0xFF01,
        PARAM_FREQUENCY_OFFSET = 0xFF02,
        PARAM_DEFAULT_FREQUENCY_LIST = 0xFF03,
        PARAM_DEFAULT_MODULATOR_SETTINGS = 0xFF04,
        PARAM_ANTENNA_COUNT = 0xFF05,
        PARAM_REFLECTED_POWER_SETTINGS = 0xFF06
    };

    explicit QzatZatMoxReader(QzatProtocolHandlerZAT *connection, QObject *parent = nullptr);
    ~QzatZatMoxReader() override;

    // --- QzatReaderInterface ---
    int initDeviceSpecific() override;
    QzatTagManipulatorInterface *getTagManipulator() override;
    void getRssiChildInfo(QStringList &names, QList<int> &minimums, QList<int> &maximums,
                          QStringList &units) override;
    QString notificationName(uchar id) override;
    void applicationInterruptInfo(const QByteArray &payload,
                                  QMap<uint, QPair<QString, QString>> &info) override;
    QStringList additionalStatusInfo() override;

    // --- QzatZatReader ---
    QByteArray convertRssi(const QByteArray &tagId, const QByteArray &rssi) override;
    QString triggerName(const QByteArray &tagId, int trigger) override;
    QString stateName(const QByteArray &tagId, ushort state) override;

    // --- Tag manipulator ---
    int readFromTag(const QString &tagId, uchar bank, ushort address, const QByteArray &password,
                    uchar count, QByteArray &data) override;
    int writeToTag(const QString &tagId, uchar bank, ushort address, const QByteArray &password,
                   const QByteArray &data, bool retry) override;
    QzatReaderInterface *manipulatorReader() override { return this; }
    bool manipulatorFlag() const override { return true; }
    int manipulatorLimit() const override { return 200; }
    int lockTag(const QString &tagId, uchar mode, uchar memory,
                const QByteArray &password) override;
    int killTag(const QString &tagId, const QByteArray &password) override;
    int customTagCommand3(const QByteArray &a, uchar b, ushort c, const QByteArray &d, uchar e,
                          const QByteArray &f) override;
    int customTagCommand4(const QString &tagId, QByteArray &result) override;
    int customTagCommand5(const QByteArray &a, uchar b, ushort c, const QByteArray &d, uchar e,
                          QByteArray &result) override;
    int customTagCommand6(const QByteArray &a, uchar b, ushort c, const QByteArray &d,
                          const QByteArray &f) override;
    int customTagCommand8(const QByteArray &a, uchar b, ushort c, const QByteArray &d, uchar e,
                          const QByteArray &f) override;
    int customTagCommand7(const QByteArray &a, const QByteArray &h, const QByteArray &d, uchar n,
                          const QByteArray &bits, bool &flag, QByteArray &result) override;
    int customTagCommand1(const QString &tagId, const QByteArray &data) override;
    int customTagCommand2(const QString &tagId, const QByteArray &data) override;
    int customTagCommand3Block(const QString &tagId, uchar b, const QByteArray &data) override;

    virtual int readMultipleFromTag(const QString &tagId, const QList<uchar> &memBanks,
                                    const QList<ushort> &addresses,
                                    const QList<QByteArray> &passwords, const QList<uchar> &counts,
                                    QList<QByteArray> &data);

    // The tag result code of a raw result: a failure status 0xA0 to 0xA4 becomes 5 to 9.
    int translateResult(int raw) const;
    static int translateResult(int raw, int lastReturnCode);

    // --- MOX parameters ---
    int setMinimumAttenuation(uchar value);
    int setFrequencyOffset(uint offset);
    int setDefaultFrequencyList(uchar list);
    int setDefaultModulatorSettings(uint settings);
    int setLinkFrequency(uchar value);
    int setEpcSize(uchar size);
    int setAntennaCount(uchar count);
    int getMaxAntennaCount(uchar &count);
    int setReflectedPowerSettings(uchar first, uchar second, ushort third);
    int setFrequencyParam(uint frequency);
    // frequency in kHz; value is sent from firmware 0x108 on.
    int measureReflectedPower(uint frequency, ushort value, uchar &result1, uchar &result2,
                              uchar &result3);

    // Parameter 0x12 as read by the identification.
    bool param12Read() const { return m_param12Read; }
    uchar param12Value() const { return m_param12Value; }

    // The RSSI channels of a MOX reader, in the order of the raw RSSI bytes.
    static QStringList rssiChannelNames();

public slots:
    void notificationSlot(uchar id, QByteArray data) override;

private slots:
    void acknowledgeAS399xStatusBit();

private:
    // Runs a tag command up to attempts times while the reader answers with a failure that is
    // worth another try, then reports the last raw result to the state.
    int runTagCommand(int attempts, const std::function<int()> &command);
    // The same for a command whose arguments the connection refuses before sending: no retry,
    // and no tag error from the status of an earlier command.
    int refuseTagCommand(const std::function<int()> &command);
    int runCustomTagCommand(uchar id, const QByteArray &data, QByteArray *reply);
    int setByteParam(ushort address, uchar value);
    uint softwareLevel() const;

    int m_resetCounter = 0;
    bool m_param12Read = false;
    uchar m_param12Value = 0;
};

#endif // QZATZATMOXREADER_H
