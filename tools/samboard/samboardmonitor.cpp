/*
 * Runs the serial side as a state machine over one input buffer. receive() appends what arrives
 * and loops until the input is used up or incomplete, handing whole commands to command(), blocks
 * to receiveBlock() and single answer bytes to the sending states. The S and R commands leave the
 * command state and set the address, size, progress and block number that the transfer then
 * shares. The end of a transfer or a CAN leads back to commands. Replies collect in one array that
 * the caller must send.
 */
#include "samboardmonitor.h"

#include "samboardchip.h"

#include <QList>

namespace {

const char Soh = 0x01;
const char Eot = 0x04;
const char Ack = 0x06;
const char Nak = 0x15;
const char Can = 0x18;
const int BlockData = 128;
// 133 bytes: SOH, block number, its complement, 128 data bytes and the CRC, high byte first.
const int BlockSize = 3 + BlockData + 2;
// A line without '#' this long is noise, not a command.
const int MaxCommand = 64;

} // namespace

SamBoardMonitor::SamBoardMonitor(SamBoardChip *chip)
    : m_chip(chip)
{ }

// Bitwise CRC with polynomial 0x1021, start value 0 and the high bit first. The single byte 0x01
// enters as 0x0100, is shifted to 0x8000 in seven steps, and the eighth shifts the top bit out and
// gives 0x1021.
quint16 SamBoardMonitor::crc16(const QByteArray &bytes)
{
    quint16 crc = 0;
    for (char byte : bytes) {
        crc ^= quint16(quint8(byte)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QByteArray SamBoardMonitor::receive(const QByteArray &bytes)
{
    // Incomplete input stays here between calls, so a command or block may arrive in pieces, and
    // one call may handle several.
    m_input += bytes;
    QByteArray out;
    for (;;) {
        if (m_state == State::Command) {
            const int end = m_input.indexOf('#');
            if (end < 0) {
                if (m_input.size() > MaxCommand)
                    m_input.clear();
                return out;
            }
            const QByteArray text = m_input.left(end);
            m_input.remove(0, end + 1);
            command(text, out);
        } else if (m_state == State::Receiving) {
            if (!receiveBlock(out))
                return out;
        } else {
            if (m_input.isEmpty())
                return out;
            // The sending states take one byte at a time. CAN aborts in each of them, and a byte
            // the state does not expect is dropped.
            const char byte = m_input.at(0);
            m_input.remove(0, 1);
            if (byte == Can) {
                m_state = State::Command;
            } else if (m_state == State::SendWaitingStart) {
                if (byte == 'C')
                    sendBlock(out);
            } else if (m_state == State::SendWaitingAck) {
                if (byte == Ack) {
                    // Progress moves only on an ACK. For 200 bytes m_done goes 0, 128, 200, and
                    // the next sendBlock() then sends EOT.
                    m_done = qMin(m_size, m_done + BlockData);
                    ++m_block;
                }
                // A NAK repeats the block.
                if (byte == Ack || byte == Nak)
                    sendBlock(out);
            } else if (byte == Ack || byte == Nak) {
                if (byte == Ack)
                    m_state = State::Command;
                else
                    out += Eot;
            }
        }
    }
}

void SamBoardMonitor::command(const QByteArray &text, QByteArray &out)
{
    if (text.isEmpty())
        return;
    if (m_commands)
        m_commands(text);
    const char code = text.at(0);
    // "w400E0940,4" gives address 0x400E0940 and value 4. Reads ignore the second field, as the
    // letter sets the size.
    const QList<QByteArray> fields = text.mid(1).split(',');
    bool addressOk = false;
    bool valueOk = false;
    const quint32 address = fields.value(0).toUInt(&addressOk, 16);
    const quint32 value = fields.value(1).toUInt(&valueOk, 16);
    switch (code) {
    case 'N':
    case 'T':
        out += "\n\r";
        return;
    case 'V':
        out += "v1.1 Apr 18 2012 10:09:58\n\r";
        return;
    default:
        break;
    }
    if (!addressOk)
        return;
    const int size = code == 'o' || code == 'O' ? 1 : code == 'h' || code == 'H' ? 2 : 4;
    switch (code) {
    case 'o':
    case 'h':
    case 'w': {
        const quint32 word = m_chip->read(address, size);
        // Low byte first: the chip identification 0x285E0A60 goes out as 60 0A 5E 28.
        for (int i = 0; i < size; ++i)
            out += char(word >> (8 * i));
        return;
    }
    case 'O':
    case 'H':
    case 'W':
        if (valueOk)
            m_chip->write(address, value, size);
        return;
    case 'S':
    case 'R':
        if (!valueOk)
            return;
        m_address = address;
        m_size = value;
        m_done = 0;
        m_block = 1;
        if (code == 'S') {
            m_state = State::Receiving;
            // 'C' asks the sender for blocks with a CRC. For R the roles are swapped, and the
            // board waits for the other side's 'C'.
            out += 'C';
        } else {
            m_state = State::SendWaitingStart;
        }
        return;
    case 'G':
        m_chip->go(address);
        return;
    default:
        return;
    }
}

// One step of an XMODEM-CRC reception; false when more bytes are needed.
bool SamBoardMonitor::receiveBlock(QByteArray &out)
{
    if (m_input.isEmpty())
        return false;
    const char lead = m_input.at(0);
    if (lead == Eot || lead == Can) {
        m_input.remove(0, 1);
        if (lead == Eot)
            out += Ack;
        m_state = State::Command;
        return true;
    }
    if (lead != Soh) {
        // Skips one byte and lets the loop call again, so reception finds the next SOH after
        // noise.
        m_input.remove(0, 1);
        return true;
    }
    if (m_input.size() < BlockSize)
        return false;
    const QByteArray block = m_input.left(BlockSize);
    m_input.remove(0, BlockSize);
    const QByteArray data = block.mid(3, BlockData);
    const quint16 sum
            = quint16(quint8(block.at(BlockSize - 2)) << 8 | quint8(block.at(BlockSize - 1)));
    const quint8 number = quint8(block.at(1));
    // The complement is computed as an int, so it is cut to 8 bits before the comparison. A
    // damaged block is dropped whole, and the NAK asks for it again.
    if (quint8(~number) != quint8(block.at(2)) || sum != crc16(data)) {
        out += Nak;
        return true;
    }
    // A repeated block (our ACK was lost) is acknowledged again, not stored twice.
    if (number == m_block) {
        // The last block is padded: of 200 bytes, the second block stores 72 and its other 56 are
        // left out.
        const quint32 take = qMin<quint32>(BlockData, m_size - m_done);
        m_chip->writeBlock(m_address + m_done, data.left(int(take)));
        m_done += take;
        ++m_block;
    } else if (number != quint8(m_block - 1)) {
        // Neither the expected block nor the one before it, so the two sides are out of step and
        // the transfer is given up. The cast in the test makes 255 the predecessor of block 0
        // after the number wraps.
        out += Can;
        m_state = State::Command;
        return true;
    }
    out += Ack;
    return true;
}

// Sends the block at m_done, or EOT when nothing is left, which for size 0 is at once. It does not
// advance m_done, so calling it again after a NAK repeats the same block.
void SamBoardMonitor::sendBlock(QByteArray &out)
{
    if (m_done >= m_size) {
        out += Eot;
        m_state = State::SendWaitingEndAck;
        return;
    }
    QByteArray data
            = m_chip->readBlock(m_address + m_done, qMin<quint32>(BlockData, m_size - m_done));
    // Short data is filled with zeros to 128 bytes, and the CRC below covers the filling too.
    data.append(BlockData - data.size(), '\0');
    out += Soh;
    out += char(m_block);
    out += char(~m_block);
    out += data;
    const quint16 sum = crc16(data);
    out += char(sum >> 8);
    out += char(sum);
    m_state = State::SendWaitingAck;
}
