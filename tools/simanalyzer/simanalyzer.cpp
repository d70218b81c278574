/*
 * Answers carriage-return-ended commands from a device with scripted or default reactions.
 * readCommands() cuts lines out of the input, handle() picks a reaction and builds the reply, and
 * enqueueReply() queues it for writeSome(), which sends it at once or paced by a timer. The
 * reactions, the pace, the command list and the reply count are guarded by m_lock, so other
 * threads can set or wait for them. The input, output queue and pacing state have no lock and
 * belong to the object's own thread.
 */
#include "simanalyzer.h"

#include "simanalyzerdump.h"

#include <QDeadlineTimer>
#include <QIODevice>
#include <QMutexLocker>
#include <QSerialPort>
#include <QTimer>

namespace {

const QByteArray acknowledgement = QByteArrayLiteral("RD\r");
// A line that long without its carriage return is noise, not a command.
const int maxLineLength = 256;
// At 960 bytes a second, one tick is worth 9.6 bytes.
const int paceTickMs = 10;

// A '#' and two lower-case letters: "#bm1" passes, "#B1" does not. The size test comes first and
// protects the accesses by index.
bool isCommand(const QByteArray &line)
{
    return line.size() >= 3 && line.at(0) == '#' && line.at(1) >= 'a' && line.at(1) <= 'z'
            && line.at(2) >= 'a' && line.at(2) <= 'z';
}

} // namespace

SimAnalyzer::SimAnalyzer(QIODevice *device, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_paceTimer(new QTimer(this))
{
    m_paceTimer->setInterval(paceTickMs);
    connect(m_paceTimer, &QTimer::timeout, this, &SimAnalyzer::writeSome);
    connect(m_device, &QIODevice::readyRead, this, &SimAnalyzer::readCommands);
    // Commands that were waiting before the simulator started.
    QTimer::singleShot(0, this, &SimAnalyzer::readCommands);
}

SimAnalyzer::~SimAnalyzer() = default;

void SimAnalyzer::queueReactions(const QList<SimAnalyzerReaction> &reactions)
{
    QMutexLocker locker(&m_lock);
    for (const SimAnalyzerReaction &r : reactions)
        m_script.enqueue(r);
}

void SimAnalyzer::setDefaultReaction(const SimAnalyzerReaction &reaction)
{
    QMutexLocker locker(&m_lock);
    m_default = reaction;
}

void SimAnalyzer::setBytesPerSecond(int bytesPerSecond)
{
    QMutexLocker locker(&m_lock);
    m_bytesPerSecond = qMax(0, bytesPerSecond);
}

// The queued call moves the work to the object's own thread, which makes this usable from others;
// the bytes travel in the lambda as a copy.
void SimAnalyzer::sendUnsolicited(const QByteArray &bytes)
{
    QMetaObject::invokeMethod(
            this, [this, bytes] { enqueueReply(bytes); }, Qt::QueuedConnection);
}

QList<QByteArray> SimAnalyzer::commands() const
{
    QMutexLocker locker(&m_lock);
    return m_commands;
}

// Must be called from a thread other than the object's, whose event loop brings in the commands
// and would be blocked. The count is the total since construction. Each wake-up checks it again,
// because m_changed also signals sent replies.
bool SimAnalyzer::waitForCommands(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_lock);
    while (m_commands.size() < count) {
        if (!m_changed.wait(&m_lock, deadline))
            return m_commands.size() >= count;
    }
    return true;
}

int SimAnalyzer::repliesSent() const
{
    QMutexLocker locker(&m_lock);
    return m_repliesSent;
}

bool SimAnalyzer::waitForRepliesSent(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_lock);
    while (m_repliesSent < count) {
        if (!m_changed.wait(&m_lock, deadline))
            return m_repliesSent >= count;
    }
    return true;
}

void SimAnalyzer::readCommands()
{
    m_input += m_device->readAll();
    for (int end = m_input.indexOf('\r'); end >= 0; end = m_input.indexOf('\r')) {
        const QByteArray line = m_input.left(end);
        m_input.remove(0, end + 1);
        handle(line);
    }
    // Checked after the complete lines are taken out, so only an unfinished rest can be thrown
    // away.
    if (m_input.size() > maxLineLength)
        m_input.clear();
}

void SimAnalyzer::handle(const QByteArray &command)
{
    SimAnalyzerReaction reaction;
    {
        QMutexLocker locker(&m_lock);
        m_commands.append(command);
        // Every line uses up one scripted reaction, even a line that is no command.
        reaction = m_script.isEmpty() ? m_default : m_script.dequeue();
        m_changed.wakeAll();
    }
    // Emitted after the lock is released, so a slot may call commands() without blocking on it.
    emit commandReceived(command);
    // Keeps at most 8 characters: "#cf123456789" leaves "12345678". This happens whatever the
    // reaction is and before the reply is built, so a dump sent in answer already carries the new
    // text.
    if (command.startsWith("#cf") && command.size() > 3)
        m_centerText = command.mid(3, 8);

    const QByteArray reply = replyFor(command, reaction);
    if (reply.isEmpty())
        return;
    // A delay holds back this reply only; an undelayed answer to a later command can overtake it.
    if (reaction.delayMs > 0)
        QTimer::singleShot(reaction.delayMs, this, [this, reply] { enqueueReply(reply); });
    else
        enqueueReply(reply);
}

QByteArray SimAnalyzer::replyFor(const QByteArray &command,
                                 const SimAnalyzerReaction &reaction) const
{
    switch (reaction.kind) {
    case SimAnalyzerReaction::Normal:
        if (command == "#bm1")
            return dump(SimAnalyzerReaction::Normal);
        // The instrument ignores lines that are no command.
        return isCommand(command) ? acknowledgement : QByteArray();
    case SimAnalyzerReaction::Raw:
        return reaction.bytes;
    case SimAnalyzerReaction::Silence:
        return QByteArray();
    default:
        return dump(reaction.kind);
    }
}

// Builds an intact dump and then spoils it in the one way the kind asks for; Normal leaves it
// whole. "XX" is as long as "CF", so the text keeps its length.
QByteArray SimAnalyzer::dump(SimAnalyzerReaction::Kind kind) const
{
    const QByteArray text = kind == SimAnalyzerReaction::NoCfDump
            ? QByteArrayLiteral("XX") + m_centerText
            : QByteArrayLiteral("CF") + m_centerText;
    QByteArray d = SimAnalyzerDump::build(SimAnalyzerDump::carrierTrace(), text);
    switch (kind) {
    case SimAnalyzerReaction::ShortDump:
        d.chop(1);
        break;
    case SimAnalyzerReaction::BadChecksumDump:
        // Adding one changes the byte whatever it holds, with 0xFF becoming 0x00.
        d[2046] = char(quint8(d.at(2046)) + 1);
        break;
    case SimAnalyzerReaction::LongDump:
        d += QByteArray(64, '\x55');
        break;
    default:
        break;
    }
    return d;
}

void SimAnalyzer::enqueueReply(const QByteArray &reply)
{
    m_output.enqueue(reply);
    writeSome();
}

// Returns how many bytes may go out now, or -1 for no limit. The first call grants one byte, later
// ones add credit for the time passed. At 960 bytes a second, 10 ms after that first byte the
// credit is 9.6, so 9 go out and 0.6 is carried on; the next 10 ms give 10.2, so 10.
int SimAnalyzer::paceBudget()
{
    int bytesPerSecond;
    {
        QMutexLocker locker(&m_lock);
        bytesPerSecond = m_bytesPerSecond;
    }
    if (bytesPerSecond <= 0)
        return -1;
    if (!m_paceClock.isValid()) {
        m_paceClock.start();
        m_paceCredit = 1;
    } else {
        m_paceCredit += double(m_paceClock.restart()) * bytesPerSecond / 1000.0;
    }
    return int(m_paceCredit);
}

void SimAnalyzer::writeSome()
{
    int budget = paceBudget();
    while (!m_output.isEmpty() && budget != 0) {
        const QByteArray &reply = m_output.head();
        const int left = reply.size() - m_outputOffset;
        const int chunk = budget < 0 ? left : qMin(left, budget);
        m_device->write(reply.constData() + m_outputOffset, chunk);
        // QSerialPort buffers writes until the event loop runs; flush() hands the bytes on now.
        if (QSerialPort *serial = qobject_cast<QSerialPort *>(m_device))
            serial->flush();
        if (budget > 0) {
            budget -= chunk;
            m_paceCredit -= chunk;
        }
        m_outputOffset += chunk;
        // The budget is used up in the middle of a reply. m_outputOffset marks where the next tick
        // goes on.
        if (m_outputOffset < reply.size())
            break;
        const QByteArray sent = m_output.dequeue();
        m_outputOffset = 0;
        {
            QMutexLocker locker(&m_lock);
            // Counts replies handed over completely to the device, not bytes that have reached the
            // other end.
            ++m_repliesSent;
            m_changed.wakeAll();
        }
        emit replySent(sent);
    }
    if (m_output.isEmpty()) {
        m_paceTimer->stop();
        // Stopping the clock keeps idle time from earning credit, which would let the next reply
        // burst out.
        m_paceClock.invalidate();
    } else if (!m_paceTimer->isActive()) {
        m_paceTimer->start();
    }
}
