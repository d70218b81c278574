// The simulated board's monitor and flash controller, byte by byte; bossac itself drives the
// board in tests/steps/tst_bossacontrolleronboard.cpp.
#include "samboardchip.h"
#include "samboardmonitor.h"

#include <QtTest>

namespace {

// Low byte first, the order in which the monitor's answers are expected: 0x12345678 becomes 78 56
// 34 12.
QByteArray word(quint32 value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes += char(value >> (8 * i));
    return bytes;
}

// An XMODEM-CRC packet of 133 bytes: SOH, the number and its complement, 128 bytes of data, then
// the CRC with its high byte first. The CRC covers the padding too, so data must be padded before
// it is taken. Data may have at most 128 bytes.
QByteArray block(quint8 number, const QByteArray &data)
{
    QByteArray padded = data;
    padded.append(128 - padded.size(), '\x1a');
    const quint16 crc = SamBoardMonitor::crc16(padded);
    return QByteArray(1, '\x01') + char(number) + char(~number) + padded + char(crc >> 8)
            + char(crc);
}

// "W" commands that run a flash controller command on a bank.
QByteArray eefc(int bank, quint32 command, quint32 argument = 0, quint32 key = 0x5A)
{
    // The key fills the top byte, the argument starts at bit 8 and the command is the low byte, so
    // argument 70 with the default key gives 0x5A004600 | command. An argument above 0xFFFF would
    // run into the key.
    return QStringLiteral("W%1,%2#")
            .arg(SamBoardChip::EefcBase[bank] + SamBoardChip::Fcr, 8, 16, QLatin1Char('0'))
            .arg(key << 24 | argument << 8 | command, 8, 16, QLatin1Char('0'))
            .toLatin1();
}

QByteArray readWord(quint32 address)
{
    return QStringLiteral("w%1,4#").arg(address, 8, 16, QLatin1Char('0')).toLatin1();
}

} // namespace

// Each test, and each row of commands(), starts with a new chip and monitor, so no memory, lock
// bit or half-read command carries over. Effects show in the monitor's answers or by reading the
// chip directly.
class TstSamBoard : public QObject
{
    Q_OBJECT

private slots:
    // Writes answer nothing, so a row that tests one ends with reads that bring its effect into
    // the output.
    void commands_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("auto-baud, binary mode") << QByteArray("\x80\x80#N#") << QByteArray("\n\r");
        QTest::newRow("chip id") << QByteArray("w400E0940,4#") << word(SamBoardChip::ChipId);
        // The half-word comes low byte first as well: 2f 41 stands for 0x412F.
        QTest::newRow("byte and half-word of the cpu id")
                << QByteArray("oE000ED00,#hE000ED02,#") << QByteArray::fromHex("302f41");
        QTest::newRow("sram write and read")
                << QByteArray("W20000004,12345678#H20080000,beef#w20000004,4#w20080000,4#")
                << word(0x12345678) + word(0xBEEF);
        QTest::newRow("nothing there reads 0") << QByteArray("w30000000,4#") << word(0);
        // The bytes from 2000FFFC are 44 33 22 11. The read gets the last two, 22 11, and zeros
        // for the two past the end: 0x00001122.
        QTest::newRow("a word across the end of the sram")
                << QByteArray("W2000FFFC,11223344#w2000FFFE,4#") << word(0x1122);
        QTest::newRow("unknown and malformed commands are ignored")
                << QByteArray("Z1,2#w#wxyz,4#W20000000#N#") << QByteArray("\n\r");
        QTest::newRow("noise ends at the next end")
                << QByteArray(200, 'x') + "#N#" << QByteArray("\n\r");
        QTest::newRow("controller without key") << eefc(0, SamBoardChip::Ggpb, 0, 0x00)
                        + readWord(0x400E0A08) << word(SamBoardChip::Frdy | SamBoardChip::Fcmde);
        // The second controller refuses the command and flags it. On the first, argument 1 sets
        // bit 1, hence the 2; reading the result takes it, so the second read gives 0.
        QTest::newRow("gpnvm set on the first controller only")
                << eefc(1, SamBoardChip::Sgpb, 1) + readWord(0x400E0C08)
                        + eefc(0, SamBoardChip::Sgpb, 1) + eefc(0, SamBoardChip::Ggpb)
                        + readWord(0x400E0A0C) + readWord(0x400E0A0C)
                << word(SamBoardChip::Frdy | SamBoardChip::Fcmde) + word(2) + word(0);
        // Repeated reads of the one result address step through the descriptor, a word at a time.
        QTest::newRow("flash descriptor")
                << eefc(1, SamBoardChip::Getd) + readWord(0x400E0C0C) + readWord(0x400E0C0C)
                        + readWord(0x400E0C0C)
                << word(0) + word(SamBoardChip::BankSize) + word(SamBoardChip::PageSize);
    }

    void commands()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        SamBoardChip chip;
        SamBoardMonitor monitor(&chip);
        QByteArray answer;
        // Byte by byte: a command split over reads must come out the same.
        for (char byte : input)
            answer += monitor.receive(QByteArray(1, byte));
        QCOMPARE(answer.toHex(), output.toHex());
    }

    // The board as receiver: a bad block is refused, a repeated one stored once, and only the
    // announced size reaches memory.
    void xmodemReceive()
    {
        SamBoardChip chip;
        SamBoardMonitor monitor(&chip);
        const QByteArray first(128, 'a');
        // 0x90 is 144 bytes: one whole block and 16 bytes of a second.
        QCOMPARE(monitor.receive("S20000100,00000090#"), QByteArray("C"));
        // Index 10 lies in the data, behind the three header bytes, so the CRC no longer fits.
        // After the refusal block 1 is still the one expected.
        QByteArray damaged = block(1, first);
        damaged[10] = 'b';
        QCOMPARE(monitor.receive(damaged), QByteArray("\x15"));
        QCOMPARE(monitor.receive(block(1, first)), QByteArray("\x06"));
        // A sender repeats a block when the acknowledgement got lost, so it must be acknowledged
        // again. The different data would show below if it were stored.
        QCOMPARE(monitor.receive(block(1, QByteArray(128, 'z'))), QByteArray("\x06"));
        QCOMPARE(monitor.receive(block(2, QByteArray(128, 'c'))), QByteArray("\x06"));
        // The command right behind the EOT is answered, so the monitor is out of the transfer
        // within the same input.
        QCOMPARE(monitor.receive("\x04N#"), QByteArray("\x06\n\r"));
        // 0xA0 is 16 bytes more than announced: 128 of 'a', 16 of 'c', and 16 that must still be
        // zero although block 2 carried 128.
        QCOMPARE(chip.readBlock(0x20000100, 0xA0),
                 first + QByteArray(0x10, 'c') + QByteArray(0x10, '\0'));

        // A block out of order ends the transfer.
        QCOMPARE(monitor.receive("S20000000,100#"), QByteArray("C"));
        QCOMPARE(monitor.receive(block(3, first)), QByteArray("\x18"));
        QCOMPARE(monitor.receive("N#"), QByteArray("\n\r"));
    }

    // The board as sender: blocks on request, a NAK repeats one, EOT closes.
    void xmodemSend()
    {
        SamBoardChip chip;
        chip.writeBlock(0x20000000, QByteArray(100, 'q'));
        SamBoardMonitor monitor(&chip);
        // Nothing is sent until the receiver asks with "C".
        QCOMPARE(monitor.receive("R20000000,64#"), QByteArray());
        const QByteArray expected = block(1, QByteArray(100, 'q')).replace('\x1a', '\0');
        QByteArray sent = monitor.receive("C");
        QCOMPARE(sent.size(), 133);
        // Three header bytes and 100 of data. The comparison stops before the padding, which may
        // differ from block()'s; the CRC is therefore checked over the bytes really sent.
        QCOMPARE(sent.mid(0, 103), expected.mid(0, 103));
        QCOMPARE(quint16(quint8(sent.at(131)) << 8 | quint8(sent.at(132))),
                 SamBoardMonitor::crc16(sent.mid(3, 128)));
        QCOMPARE(monitor.receive("\x15"), sent);
        QCOMPARE(monitor.receive("\x06"), QByteArray("\x04"));
        QCOMPARE(monitor.receive("\x06N#"), QByteArray("\n\r"));
    }

    // Programming clears bits only, a locked region keeps its pages and refuses the erase, the
    // corrupt offset spoils its page's byte.
    void flashRules()
    {
        SamBoardChip chip;
        SamBoardMonitor monitor(&chip);
        const quint32 bank1 = SamBoardChip::FlashBase + SamBoardChip::BankSize;
        // A write to a flash address changes the flash when a page command follows; Wp takes the
        // page number within its bank.
        monitor.receive(QStringLiteral("W%1,0000F0F0#").arg(bank1 + 4, 0, 16).toLatin1()
                        + eefc(1, SamBoardChip::Wp, 0));
        monitor.receive(QStringLiteral("W%1,00FF0FFF#").arg(bank1 + 4, 0, 16).toLatin1()
                        + eefc(1, SamBoardChip::Wp, 0));
        QCOMPARE(chip.read(bank1, 4), 0xFFFFFFFFu);
        // The second pass can't set bits again: 0x0000F0F0 & 0x00FF0FFF leaves 0x000000F0. The
        // word before it was not written and stays erased.
        QCOMPARE(chip.read(bank1 + 4, 4), 0x0000F0F0u & 0x00FF0FFFu);
        QCOMPARE(chip.pagesProgrammed(), 2);

        // Pages 70 and 64 share the lock region of bit 1, so locking by one protects the other.
        // Page 64 starts at 0x84000.
        monitor.receive(eefc(0, SamBoardChip::Slb, 70) + "W00084000,0#"
                        + eefc(0, SamBoardChip::Wp, 64));
        QCOMPARE(monitor.receive(readWord(0x400E0A08)),
                 word(SamBoardChip::Frdy | SamBoardChip::Flocke));
        QCOMPARE(chip.lockBits(0), 0x2u);
        QCOMPARE(chip.read(0x84000, 4), 0xFFFFFFFFu);
        QCOMPARE(chip.pagesProgrammed(), 2);
        monitor.receive(eefc(0, SamBoardChip::Ea));
        QCOMPARE(monitor.receive(readWord(0x400E0A08)),
                 word(SamBoardChip::Frdy | SamBoardChip::Flocke));
        // Any page of the region names its lock: set through page 70, it is cleared through page
        // 64. Each bank needs its own erase before the whole flash reads 0xFF.
        monitor.receive(eefc(0, SamBoardChip::Clb, 64) + eefc(0, SamBoardChip::Ea)
                        + eefc(1, SamBoardChip::Ea));
        QCOMPARE(chip.flash(), QByteArray(int(SamBoardChip::FlashSize), char(0xFF)));

        // Offset 0x105 counts from the start of the flash and is the second byte of the word at
        // 0x80104: 0x22 comes out inverted as 0xDD.
        chip.setCorruptOffset(0x105);
        monitor.receive("W00080104,44332211#" + eefc(0, SamBoardChip::Ewp, 1));
        QCOMPARE(chip.read(0x80104, 4), 0x4433DD11u);
    }

    // The go command performs the copy routine bossac loads and nothing else.
    void goRunsTheCopyRoutine()
    {
        const QByteArray routine = QByteArray::fromHex(
                "09480a490a4a02e008c908c0013a002afad10448002801d1014885467047c046");
        SamBoardChip chip;
        SamBoardMonitor monitor(&chip);
        chip.writeBlock(0x20001000, routine);
        chip.writeBlock(0x20002000, QByteArray::fromHex("0102030405060708090a0b0c"));
        // The routine's 32 bytes end where its parameters begin, at 0x20001020. Among them are the
        // destination at +8, the source at +12 and the count in words at +16. The copy goes to
        // flash addresses, so Wp must follow to program it; 2 words are 8 of the 12 bytes, and the
        // rest stays ff.
        monitor.receive("W20001020,20010000#W20001024,20001001#W20001028,00080000#"
                        "W2000102C,20002000#W20001030,2#G20001020#"
                        + eefc(0, SamBoardChip::Wp, 0));
        QCOMPARE(chip.flash().left(12), QByteArray::fromHex("0102030405060708ffffffff"));

        // Other code, or an absurd count, copies nothing.
        chip.write(0x20001006, 0xE003, 2);
        // The destination is now in the SRAM, where a copy would show without programming.
        monitor.receive("W20001028,20003000#G20001020#");
        chip.write(0x20001006, 0xE002, 2);
        monitor.receive("W20001030,FFFFFFFF#G20001020#");
        QCOMPARE(chip.readBlock(0x20003000, 8), QByteArray(8, '\0'));
        // The same destination with the routine restored and a sane count does copy, so the zeros
        // above came from the refusals.
        monitor.receive("W20001030,2#G20001020#");
        QCOMPARE(chip.readBlock(0x20003000, 8), QByteArray::fromHex("0102030405060708"));
    }
};

QTEST_GUILESS_MAIN(TstSamBoard)
#include "tst_samboard.moc"
