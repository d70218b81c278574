#ifndef SAMBOARDCHIP_H
#define SAMBOARDCHIP_H

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

// A SAM3X8E as its boot monitor sees it: the chip identification, 64 + 32 KB of SRAM, 512 KB of
// flash in two banks of 256 KB, each behind an enhanced embedded flash controller (EEFC), and the
// GPNVM bits. Flash keeps the rules of the real part: programming only clears bits, a page is
// written from the bank's latch buffer (filled by writes into the flash's address range) by a
// controller command, and a locked region refuses it.
//
// Code the monitor is told to run is not executed. One routine is recognised, the word-copy
// routine a flashing tool loads into SRAM ("load destination, source and count from literals,
// copy words"); the board performs its copy.
class SamBoardChip
{
public:
    static constexpr quint32 FlashBase = 0x00080000;
    static constexpr quint32 BankSize = 0x40000;
    static constexpr int Banks = 2;
    static constexpr quint32 FlashSize = BankSize * Banks;
    static constexpr quint32 PageSize = 256;
    static constexpr quint32 PagesPerBank = BankSize / PageSize;
    static constexpr quint32 LockRegionPages = 64; // 16 KB
    static constexpr quint32 LockRegionsPerBank = PagesPerBank / LockRegionPages;
    static constexpr quint32 Sram0Base = 0x20000000;
    static constexpr quint32 Sram0Size = 0x10000;
    static constexpr quint32 Sram1Base = 0x20080000;
    static constexpr quint32 Sram1Size = 0x8000;
    static constexpr quint32 CpuIdAddress = 0xE000ED00;
    static constexpr quint32 CpuId = 0x412FC230; // Cortex-M3 r2p0
    static constexpr quint32 ChipIdAddress = 0x400E0940; // CHIPID_CIDR, CHIPID_EXID follows
    static constexpr quint32 ChipId = 0x285E0A60; // SAM3X8E
    static constexpr quint32 EefcBase[Banks] = {0x400E0A00, 0x400E0C00};
    static constexpr int GpnvmBits = 3; // security, boot from flash, boot bank

    // EEFC register offsets, status bits and commands.
    enum : quint32 { Fmr = 0x0, Fcr = 0x4, Fsr = 0x8, Frr = 0xC };
    enum : quint32 { Frdy = 0x1, Fcmde = 0x2, Flocke = 0x4 };
    enum : quint32 {
        Getd = 0x00,
        Wp = 0x01,
        Wpl = 0x02,
        Ewp = 0x03,
        Ewpl = 0x04,
        Ea = 0x05,
        Slb = 0x08,
        Clb = 0x09,
        Glb = 0x0A,
        Sgpb = 0x0B,
        Cgpb = 0x0C,
        Ggpb = 0x0D
    };

    SamBoardChip();

    // Bus access as the monitor's read and write commands make it. Addresses outside every
    // memory and register read as 0 and drop writes (reported through the event sink).
    quint32 read(quint32 address, int size);
    void write(quint32 address, quint32 value, int size);
    QByteArray readBlock(quint32 address, quint32 length);
    void writeBlock(quint32 address, const QByteArray &bytes);

    // The monitor's go command: the word at the address is the stack, the next one the entry.
    void go(quint32 address);

    const QByteArray &flash() const { return m_flash; }
    quint32 gpnvm() const { return m_gpnvm; }
    quint32 lockBits(int bank) const { return m_eefc[bank].locks; }
    int pagesProgrammed() const { return m_pagesProgrammed; }

    // Every later programming of the page that holds this flash offset leaves the byte inverted.
    void setCorruptOffset(qint64 offset) { m_corruptOffset = offset; }
    void setEventSink(std::function<void(const QString &)> sink) { m_events = std::move(sink); }

private:
    struct Eefc
    {
        quint32 fmr = 0;
        quint32 fsr = Frdy;
        quint32 locks = 0;
        QVector<quint32> results;
        QByteArray latch;
    };

    quint8 *memory(quint32 address);
    bool registerAccess(quint32 address, quint32 *value, const quint32 *written);
    void command(int bank, quint32 value);
    void program(int bank, quint32 page, bool erase);
    void event(const QString &text) const;

    QByteArray m_sram0;
    QByteArray m_sram1;
    QByteArray m_flash;
    Eefc m_eefc[Banks];
    quint32 m_gpnvm = 0;
    int m_pagesProgrammed = 0;
    qint64 m_corruptOffset = -1;
    std::function<void(const QString &)> m_events;
};

#endif // SAMBOARDCHIP_H
