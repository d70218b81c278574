/*
 * Models the chip as byte arrays for SRAM and flash plus a few registers, all reached through
 * read() and write(). A write into the flash range only fills the bank's latch; a later write to
 * that bank's command register reaches command(), which may call program() to move the latch into
 * the flash cells. Each bank keeps its own status, lock bits, result list and latch, while the
 * GPNVM bits are shared and handled through bank 0. go() imitates one known copy routine with the
 * same read() and write(), so its copies follow the same rules. What happens on the way is told
 * through event().
 */
#include "samboardchip.h"

namespace {

// Addresses from 0x40000000 to 0x5FFFFFFF and from 0xE0000000 up go to registerAccess() as whole
// words; the rest is handled byte by byte.
bool isPeripheral(quint32 address)
{
    return (address >= 0x40000000 && address < 0x60000000) || address >= 0xE0000000;
}

QString hex(quint32 value)
{
    return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
}

} // namespace

SamBoardChip::SamBoardChip()
    : m_sram0(int(Sram0Size), '\0')
    , m_sram1(int(Sram1Size), '\0')
    , m_flash(int(FlashSize), char(0xFF))
{
    // A latch of all ones changes nothing when it is ANDed into the flash.
    for (Eefc &eefc : m_eefc)
        eefc.latch = QByteArray(int(PageSize), char(0xFF));
}

// Finds the SRAM cell of a single address. Null means "not SRAM", and the callers then try the
// flash. They ask again for each byte, so an access may run across the end of a block.
quint8 *SamBoardChip::memory(quint32 address)
{
    if (address >= Sram0Base && address - Sram0Base < Sram0Size)
        return reinterpret_cast<quint8 *>(m_sram0.data()) + (address - Sram0Base);
    if (address >= Sram1Base && address - Sram1Base < Sram1Size)
        return reinterpret_cast<quint8 *>(m_sram1.data()) + (address - Sram1Base);
    return nullptr;
}

quint32 SamBoardChip::read(quint32 address, int size)
{
    if (isPeripheral(address)) {
        // Reserved registers read as 0, as on the part.
        quint32 value = 0;
        registerAccess(address & ~3u, &value, nullptr);
        // The whole register is fetched and the wanted part shifted down: one byte at 0x400E0941
        // takes 0x285E0A60, shifts it right by 8 and keeps 0x0A.
        return (value >> (8 * (address & 3))) & (size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1);
    }
    quint32 value = 0;
    // Runs from the highest address down, so the byte at the lowest address ends in the low bits,
    // as little-endian order needs.
    for (int i = size - 1; i >= 0; --i) {
        const quint32 at = address + quint32(i);
        quint8 byte = 0;
        if (const quint8 *cell = memory(at)) {
            byte = *cell;
        } else if (at >= FlashBase && at - FlashBase < FlashSize) {
            byte = quint8(m_flash.at(int(at - FlashBase)));
        } else if (at < FlashBase) {
            // The boot memory: the flash bank GPNVM2 picks once GPNVM1 boots from flash, else the
            // ROM, whose contents this board does not have.
            if (m_gpnvm & 0x2)
                byte = quint8(m_flash.at(int(((m_gpnvm & 0x4) ? BankSize : 0) + at % BankSize)));
        } else {
            event(QStringLiteral("read of nothing at ") + hex(at));
        }
        value = (value << 8) | byte;
    }
    return value;
}

void SamBoardChip::write(quint32 address, quint32 value, int size)
{
    if (isPeripheral(address)) {
        // Registers take aligned words only. A write to a read-only register is reported in the
        // same way as one to an address without a register.
        if (size != 4 || (address & 3) || !registerAccess(address, nullptr, &value))
            event(QStringLiteral("write of nothing at ") + hex(address));
        return;
    }
    for (int i = 0; i < size; ++i, value >>= 8) {
        const quint32 at = address + quint32(i);
        if (quint8 *cell = memory(at)) {
            *cell = quint8(value);
        } else if (at >= FlashBase && at - FlashBase < FlashSize) {
            const quint32 offset = at - FlashBase;
            // Only the position within the page is kept; the page number comes later with the
            // command. Address 0xC0105 is flash offset 0x40105, so it sets byte 5 of bank 1's
            // latch.
            m_eefc[offset / BankSize].latch[int(offset % PageSize)] = char(value);
        } else {
            event(QStringLiteral("write of nothing at ") + hex(at));
        }
    }
}

QByteArray SamBoardChip::readBlock(quint32 address, quint32 length)
{
    QByteArray bytes;
    bytes.reserve(int(length));
    for (quint32 i = 0; i < length; ++i)
        bytes += char(read(address + i, 1));
    return bytes;
}

void SamBoardChip::writeBlock(quint32 address, const QByteArray &bytes)
{
    for (int i = 0; i < bytes.size(); ++i)
        write(address + quint32(i), quint8(bytes.at(i)), 1);
}

// Serves one register. Exactly one pointer is set: value for a read, written for a write. False
// means no such register or the wrong direction; write() reports that, while read() ignores it
// because its value then stays 0.
bool SamBoardChip::registerAccess(quint32 address, quint32 *value, const quint32 *written)
{
    if (address == CpuIdAddress || address == ChipIdAddress || address == ChipIdAddress + 4) {
        if (value)
            *value = address == CpuIdAddress ? CpuId : address == ChipIdAddress ? ChipId : 0;
        return value != nullptr;
    }
    for (int bank = 0; bank < Banks; ++bank) {
        if (address < EefcBase[bank] || address > EefcBase[bank] + Frr)
            continue;
        Eefc &eefc = m_eefc[bank];
        switch (address - EefcBase[bank]) {
        case Fmr:
            if (written)
                eefc.fmr = *written;
            else
                *value = eefc.fmr;
            return true;
        case Fcr:
            if (written)
                command(bank, *written);
            else
                *value = 0;
            return true;
        case Fsr:
            if (value)
                *value = eefc.fsr;
            return value != nullptr;
        case Frr:
            // Each read hands out the next word of the last command's result.
            if (value)
                *value = eefc.results.isEmpty() ? 0 : eefc.results.takeFirst();
            return value != nullptr;
        default:
            return false;
        }
    }
    return false;
}

void SamBoardChip::command(int bank, quint32 value)
{
    Eefc &eefc = m_eefc[bank];
    // Every command starts with a fresh status and no results, and is finished when this method
    // returns, so Frdy stays set. Error bits last until the bank's next command.
    eefc.fsr = Frdy;
    eefc.results.clear();
    const quint32 code = value & 0xFF;
    // 0x5A000303 splits into key 0x5A, argument 3 and code 3: erase and write page 3.
    const quint32 argument = (value >> 8) & 0xFFFF;
    if ((value >> 24) != 0x5A) {
        eefc.fsr |= Fcmde;
        event(QStringLiteral("bank %1: command without key: %2").arg(bank).arg(hex(value)));
        return;
    }
    // Page 200 lies in region 3, whose lock bit is 0x8.
    const quint32 region = argument / LockRegionPages;
    const bool pageArgument = argument < PagesPerBank;
    switch (code) {
    case Getd:
        // Six words, followed by one size per lock region: 16 entries of 16384 bytes.
        eefc.results = {0, BankSize, PageSize, 1, BankSize, LockRegionsPerBank};
        for (quint32 i = 0; i < LockRegionsPerBank; ++i)
            eefc.results << LockRegionPages * PageSize;
        return;
    case Wp:
    case Wpl:
    case Ewp:
    case Ewpl:
        if (!pageArgument)
            break;
        program(bank, argument, code == Ewp || code == Ewpl);
        // The status was reset above, so Flocke can only come from this program() call; a refused
        // page leaves the lock bits alone.
        if ((code == Wpl || code == Ewpl) && !(eefc.fsr & Flocke))
            eefc.locks |= 1u << region;
        return;
    case Ea:
        // A single locked region refuses the erase of the whole bank.
        if (eefc.locks) {
            eefc.fsr |= Flocke;
            event(QStringLiteral("bank %1: erase refused, regions locked").arg(bank));
            return;
        }
        m_flash.replace(int(bank * BankSize), int(BankSize), QByteArray(int(BankSize), char(0xFF)));
        event(QStringLiteral("bank %1 erased").arg(bank));
        return;
    case Slb:
    case Clb:
        if (!pageArgument)
            break;
        if (code == Slb)
            eefc.locks |= 1u << region;
        else
            eefc.locks &= ~(1u << region);
        event(QStringLiteral("bank %1: lock bits %2").arg(bank).arg(hex(eefc.locks)));
        return;
    case Glb:
        eefc.results = {eefc.locks};
        return;
    case Sgpb:
    case Cgpb:
        // The GPNVM bits belong to the first controller.
        if (bank != 0 || argument >= GpnvmBits)
            break;
        if (code == Sgpb)
            m_gpnvm |= 1u << argument;
        else
            m_gpnvm &= ~(1u << argument);
        event(QStringLiteral("gpnvm %1").arg(hex(m_gpnvm)));
        return;
    case Ggpb:
        if (bank != 0)
            break;
        eefc.results = {m_gpnvm};
        return;
    default:
        break;
    }
    // Reached through break: an unknown code, an argument out of range, or a GPNVM command given
    // to the second bank.
    eefc.fsr |= Fcmde;
    event(QStringLiteral("bank %1: command refused: %2").arg(bank).arg(hex(value)));
}

// Moves the bank's latch into one page. The caller has checked the page number. A locked region
// sets Flocke and leaves the cells, the latch and the page count as they were.
void SamBoardChip::program(int bank, quint32 page, bool erase)
{
    Eefc &eefc = m_eefc[bank];
    if (eefc.locks & (1u << (page / LockRegionPages))) {
        eefc.fsr |= Flocke;
        event(QStringLiteral("bank %1: page %2 is locked").arg(bank).arg(page));
        return;
    }
    const int offset = int(bank * BankSize + page * PageSize);
    char *cells = m_flash.data() + offset;
    // Without erase a cell can only lose ones: 0xF0 with 0x3C in the latch becomes 0x30. With
    // erase it becomes 0x3C.
    for (int i = 0; i < int(PageSize); ++i)
        cells[i] = char((erase ? 0xFF : quint8(cells[i])) & quint8(eefc.latch.at(i)));
    // The initial -1 is below every page offset, so without a set offset nothing is inverted.
    if (m_corruptOffset >= offset && m_corruptOffset < offset + qint64(PageSize))
        cells[m_corruptOffset - offset] = char(~cells[m_corruptOffset - offset]);
    // Back to all ones, so that bytes not written before the next command do not carry this page's
    // data into another one.
    eefc.latch.fill(char(0xFF));
    ++m_pagesProgrammed;
    event(QStringLiteral("bank %1: page %2 written").arg(bank).arg(page));
}

void SamBoardChip::go(quint32 address)
{
    // Bit 0 of a vector marks Thumb code and is not part of the address.
    const quint32 entry = read(address + 4, 4) & ~1u;
    // load r0, r1, r2 from PC-relative literals, then: b test; loop: ldmia r1!,{r3};
    // stmia r0!,{r3}; subs r2,#1; test: cmp r2,#0; bne loop
    static const quint16 loop[] = {0xE002, 0xC908, 0xC008, 0x3A01, 0x2A00, 0xD1FA};
    quint32 literals[3];
    bool copy = true;
    for (quint32 i = 0; i < 3 && copy; ++i) {
        const quint32 at = entry + 2 * i;
        // Each load must target the register of its own position. 0x4903 has 0x09 in its top five
        // bits and register 1 below them, so it passes as the second load; its literal lies 3
        // words past the instruction's address plus 4, rounded down to a word.
        const quint32 insn = read(at, 2);
        copy = (insn >> 11) == 0x09 && ((insn >> 8) & 7) == i;
        literals[i] = read(((at + 4) & ~3u) + (insn & 0xFF) * 4, 4);
    }
    // The loop follows the three 2-byte loads, hence the 6.
    for (quint32 i = 0; i < sizeof loop / sizeof *loop && copy; ++i)
        copy = read(entry + 6 + 2 * i, 2) == loop[i];
    if (!copy) {
        event(QStringLiteral("go to unknown code at ") + hex(entry));
        return;
    }
    const quint32 destination = literals[0], source = literals[1], words = literals[2];
    // Bounds the work: a stray literal could ask for billions of writes. The limit, 131072 words,
    // is the whole flash.
    if (words > FlashSize / 4) {
        event(QStringLiteral("copy of %1 words refused").arg(words));
        return;
    }
    // Going through write() means that a destination in flash fills the latch, and the page still
    // needs its command.
    for (quint32 i = 0; i < words; ++i)
        write(destination + 4 * i, read(source + 4 * i, 4), 4);
}

void SamBoardChip::event(const QString &text) const
{
    if (m_events)
        m_events(text);
}
