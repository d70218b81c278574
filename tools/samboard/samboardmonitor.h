#ifndef SAMBOARDMONITOR_H
#define SAMBOARDMONITOR_H

#include <QByteArray>
#include <QString>

#include <functional>

class SamBoardChip;

// The chip's boot monitor on its serial line, in binary mode. Commands are ASCII, end in '#'
// and carry hexadecimal numbers: "N" (binary mode) and "T" (terminal mode) answer "\n\r",
// "V" the version line; "o", "h", "w" address "," ... read a byte, half-word or word (sent
// little-endian); "O", "H", "W" address "," value write one; "S" address "," size takes that
// many bytes by XMODEM-CRC, the board receiving; "R" address "," size sends them by XMODEM-CRC;
// "G" address runs the code the vector there names. Anything else is ignored.
class SamBoardMonitor
{
public:
    explicit SamBoardMonitor(SamBoardChip *chip);

    // Feeds bytes from the line; returns what the board sends back.
    QByteArray receive(const QByteArray &bytes);

    // A command line for each command, for a log.
    void setCommandSink(std::function<void(const QByteArray &)> sink)
    {
        m_commands = std::move(sink);
    }

    static quint16 crc16(const QByteArray &bytes);

private:
    enum class State { Command, Receiving, SendWaitingStart, SendWaitingAck, SendWaitingEndAck };

    void command(const QByteArray &text, QByteArray &out);
    bool receiveBlock(QByteArray &out);
    void sendBlock(QByteArray &out);

    SamBoardChip *m_chip;
    std::function<void(const QByteArray &)> m_commands;
    State m_state = State::Command;
    QByteArray m_input;
    quint32 m_address = 0;
    quint32 m_size = 0;
    quint32 m_done = 0;
    quint8 m_block = 1;
};

#endif // SAMBOARDMONITOR_H
