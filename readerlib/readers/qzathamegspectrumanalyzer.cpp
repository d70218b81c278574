/*
 * Controls a spectrum analyzer with short text commands over a serial port or another QIODevice.
 * Each setter formats its value through setInteger or setFixed, or picks a mode digit, and ends in
 * sendCommand, which clears old input, sends the line and polls for the acknowledgement. getValues
 * sends its command directly and checks the answer's length, text mark and checksum before handing
 * out any value. Both ways share waitForReply, whose slices move incoming bytes along while the
 * caller is blocked.
 */
#include "qzathamegspectrumanalyzer.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QSerialPort>
#include <QThread>

#include "qzatbytefield.h"

namespace {

// sendCommand waits for exactly these three bytes, so its minimum count must change together with
// this text.
const QByteArray acknowledgement = QByteArrayLiteral("RD\r");
const QString dumpCommand = QStringLiteral("#bm1");

// Offsets inside the value dump.
enum : int { CfFieldOffset = 2016, CfFieldLength = 10, ChecksumOffset = 2044 };

// The instrument reads a point whatever the locale; a minus sign goes before the padding
// zeros and counts towards the width. Longer texts are not cut.
QString fixedText(double value, int decimals, int width)
{
    // The sign is taken off first so that the zeros go between it and the digits. With one decimal
    // and width 5, 7.5 becomes 007.5 and -7.5 becomes -07.5.
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value, 'f', decimals);
    const int digitWidth = width - (negative ? 1 : 0);
    if (digits.size() < digitWidth)
        digits.prepend(QString(digitWidth - digits.size(), QLatin1Char('0')));
    return negative ? QLatin1Char('-') + digits : digits;
}

// The parts are joined without a separator, so reason has to bring its own leading punctuation.
QString unexpectedReply(const QString &command, const QString &reason)
{
    return QStringLiteral("Unerwartete Antwort auf das Kommando ") + command + reason;
}

// The text field ends at its first zero byte.
bool hasCfMark(const QByteArray &dump)
{
    // The field covers bytes 2016 to 2025. The mark may stand anywhere before the zero byte and in
    // either case; text left over behind the zero byte does not count.
    QByteArray field = dump.mid(CfFieldOffset, CfFieldLength);
    const int end = field.indexOf('\0');
    if (end >= 0)
        field.truncate(end);
    return field.toUpper().contains("CF");
}

} // namespace

QzatHamegSpectrumAnalyzer::QzatHamegSpectrumAnalyzer(QIODevice *port, QObject *parent)
    : QObject(parent)
    , QzatTraceModule(QStringLiteral("Analyzer"), 0)
    , port(port)
{ }

QzatHamegSpectrumAnalyzer::~QzatHamegSpectrumAnalyzer()
{
    // The driver is the port's sole owner, so nothing else may delete it. Only this destructor
    // copes with a null port; the commands need a real one.
    if (port) {
        port->close();
        delete port;
    }
}

// Typical of the integer setters: 1 goes out as #kl1 and a carriage return. The value's range is
// not checked here; an instrument that answers with something other than the acknowledgement
// yields RESULT_NOK.
int QzatHamegSpectrumAnalyzer::setRemoteControl(const quint8 &remote)
{
    return setInteger(QStringLiteral("Set RemotControl "), QStringLiteral("#kl%1"), remote);
}

int QzatHamegSpectrumAnalyzer::setUnit(const quint8 &unit)
{
    return setInteger(QStringLiteral("Set Unit "), QStringLiteral("#du%1"), unit);
}

int QzatHamegSpectrumAnalyzer::setRefLevelAutoOn(const quint8 &on)
{
    return setInteger(QStringLiteral("Set RefLevelAutoOn "), QStringLiteral("#ra%1"), on);
}

int QzatHamegSpectrumAnalyzer::setAttenuator(const quint8 &attenuator)
{
    return setInteger(QStringLiteral("Set Attenuator "), QStringLiteral("#at%1"), attenuator);
}

int QzatHamegSpectrumAnalyzer::setDivision(const quint8 &division)
{
    return setInteger(QStringLiteral("Set Division "), QStringLiteral("#db%1"), division);
}

int QzatHamegSpectrumAnalyzer::setRefLevel(const double &refLevel)
{
    // Width 5 includes the sign and the point: -20 is sent as #rl-20.0.
    return setFixed(QStringLiteral("Set RefLevel "), QStringLiteral("#rl%1"), refLevel, 1, 5);
}

int QzatHamegSpectrumAnalyzer::setCenterFreq(const double &centerFreq)
{
    // The frequency setters share three decimals and width 8: 868.3 is sent as #cf0868.300.
    return setFixed(QStringLiteral("Set CenterFreq "), QStringLiteral("#cf%1"), centerFreq, 3, 8);
}

int QzatHamegSpectrumAnalyzer::setSpanFreq(const double &spanFreq)
{
    return setFixed(QStringLiteral("Set SpanFreq "), QStringLiteral("#sp%1"), spanFreq, 3, 8);
}

int QzatHamegSpectrumAnalyzer::setBandwidth(const quint32 &bandwidth)
{
    return setInteger(QStringLiteral("Set Bandwidth "), QStringLiteral("#bw%1"), bandwidth);
}

int QzatHamegSpectrumAnalyzer::setBandwidthAutoOn(const quint8 &on)
{
    return setInteger(QStringLiteral("Set BandwidthAutoOn "), QStringLiteral("#ba%1"), on);
}

int QzatHamegSpectrumAnalyzer::setVideoFilterOn(const quint8 &on)
{
    return setInteger(QStringLiteral("Set VideoFilterOn "), QStringLiteral("#vf%1"), on);
}

int QzatHamegSpectrumAnalyzer::setMarkerFreq(const double &markerFreq)
{
    return setFixed(QStringLiteral("Set MarkerFreq "), QStringLiteral("#mf%1"), markerFreq, 3, 8);
}

int QzatHamegSpectrumAnalyzer::setDeltaFreq(const double &deltaFreq)
{
    return setFixed(QStringLiteral("Set DeltaFreq "), QStringLiteral("#df%1"), deltaFreq, 3, 8);
}

int QzatHamegSpectrumAnalyzer::setMarkerOn(const bool &marker, const bool &delta)
{
    // Asking for the delta marker without the marker sends #mk0, so both are off.
    trace(1, QStringLiteral("Set MarkerOn marker(%1) delta(%2)").arg(int(marker)).arg(int(delta)));
    // The delta marker exists only beside the marker.
    const char *mode = !marker ? "0" : (delta ? "2" : "1");
    return sendCommand(QStringLiteral("#mk") + QLatin1String(mode));
}

int QzatHamegSpectrumAnalyzer::setViewMode(const quint8 &viewMode)
{
    return setInteger(QStringLiteral("Set ViewMode "), QStringLiteral("#vm%1"), viewMode);
}

int QzatHamegSpectrumAnalyzer::setExtTriggerOn(const quint8 &on)
{
    return setInteger(QStringLiteral("Set ExtTriggerOn "), QStringLiteral("#et%1"), on);
}

int QzatHamegSpectrumAnalyzer::setTestSigGenOn(const quint8 &on)
{
    return setInteger(QStringLiteral("Set TestSigGenOn "), QStringLiteral("#tg%1"), on);
}

int QzatHamegSpectrumAnalyzer::setTestSigLevel(const double &level)
{
    // The plus sign comes from the template, not from fixedText: 5.5 at width 4 gives 05.5 and the
    // line #tl+05.5.
    return setFixed(QStringLiteral("Set TestSigLevel "), QStringLiteral("#tl+%1"), level, 1, 4);
}

int QzatHamegSpectrumAnalyzer::setSingleShotOn(const quint8 &on)
{
    return setInteger(QStringLiteral("Set SingleShotOn "), QStringLiteral("#es%1"), on);
}

int QzatHamegSpectrumAnalyzer::getValues(QByteArray &values)
{
    trace(1, QStringLiteral("Get Values"));
    // The dump follows at once; there is no acknowledgement to wait for.
    send(dumpCommand.toUtf8());
    QByteArray dump;
    // The wait ends as soon as 2048 bytes are available, or fails after 5000 slices.
    if (!waitForReply(DumpSize, DumpTimeoutMs, dump)) {
        error(unexpectedReply(dumpCommand, QStringLiteral(". Keine Antwort erhalten.")));
        return RESULT_NO_RESPONSE;
    }
    // A device may deliver less than it announced; never look past what arrived.
    if (dump.size() < DumpSize) {
        error(unexpectedReply(dumpCommand,
                              QStringLiteral(". Antwort zu kurz: %1 Bytes.").arg(dump.size())));
        return RESULT_NOK;
    }
    // The mark is tested separately because the checksum below covers only the trace values, not
    // this field.
    if (!hasCfMark(dump)) {
        error(unexpectedReply(dumpCommand, QStringLiteral(". Falsche CF.")));
        return RESULT_NOK;
    }
    // The sum of 2001 bytes is at most 510255, or 0x07C92F, so the three checksum bytes hold it
    // without loss.
    quint32 sum = 0;
    for (int i = 0; i < ValueCount; ++i)
        sum += quint8(dump.at(i));
    // The highest byte comes first: if every value is 100, the sum is 200100 and the bytes are 03
    // 0D A4.
    const quint8 expected[3] = {quint8(sum >> 16), quint8(sum >> 8), quint8(sum)};
    const quint8 received[3]
            = {quint8(dump.at(ChecksumOffset)), quint8(dump.at(ChecksumOffset + 1)),
               quint8(dump.at(ChecksumOffset + 2))};
    if (received[0] == expected[0] && received[1] == expected[1] && received[2] == expected[2]) {
        // This is the only place that writes the caller's array, after all checks have passed. The
        // mark, the checksum and the other bytes behind the values are cut off.
        values = dump.left(ValueCount);
        trace(1, QStringLiteral(" Values -> ") + QzatByteField::hex(values));
        return RESULT_OK;
    }
    // The text names the received bytes first and the calculated ones second.
    error(unexpectedReply(dumpCommand,
                          QStringLiteral(". Falsche Prüfsumme. ")
                                  + QStringLiteral("0x%1 0x%2 0x%3 != 0x%4 0x%5 0x%6")
                                            .arg(QzatByteField::hex(received[0], 2),
                                                 QzatByteField::hex(received[1], 2),
                                                 QzatByteField::hex(received[2], 2),
                                                 QzatByteField::hex(expected[0], 2),
                                                 QzatByteField::hex(expected[1], 2),
                                                 QzatByteField::hex(expected[2], 2))));
    return RESULT_NOK;
}

// The setters' quint8 values arrive here widened to quint32, so they are printed as decimal
// numbers and not as characters.
int QzatHamegSpectrumAnalyzer::setInteger(const QString &traceText, const QString &commandTemplate,
                                          quint32 value)
{
    trace(1, traceText + QString::number(value));
    return sendCommand(commandTemplate.arg(QString::number(value)));
}

int QzatHamegSpectrumAnalyzer::setFixed(const QString &traceText, const QString &commandTemplate,
                                        double value, int decimals, int width)
{
    // The trace uses the default format with six significant digits and can be coarser than what
    // is sent: 2450.123 is traced as 2450.12. The full command appears in the level 4 trace of
    // send.
    trace(1, traceText + QString::number(value));
    return sendCommand(commandTemplate.arg(fixedText(value, decimals, width)));
}

void QzatHamegSpectrumAnalyzer::send(QByteArray command)
{
    command.append('\r');
    port->write(command);
    // A serial port buffers its output and normally sends it from the event loop, which does not
    // run during these calls; flush starts the transfer now. Other devices get the write alone.
    if (QSerialPort *serial = qobject_cast<QSerialPort *>(port))
        serial->flush();
    trace(4, QStringLiteral("   >> ") + QString::fromUtf8(command));
}

int QzatHamegSpectrumAnalyzer::sendCommand(QString command)
{
    // This must come before sending: a late acknowledgement of an earlier command that timed out
    // would otherwise be taken for the answer to this one.
    dropStaleInput();
    send(command.toUtf8());
    QByteArray reply;
    if (!waitForReply(3, SettingTimeoutMs, reply))
        return RESULT_NO_RESPONSE;
    // All bytes received are compared, so an acknowledgement with anything before or behind it
    // gives RESULT_NOK.
    return reply == acknowledgement ? RESULT_OK : RESULT_NOK;
}

// The counter counts slices, not elapsed time: a wait succeeds only while fewer than
// maxWaitMs slices were needed.
bool QzatHamegSpectrumAnalyzer::waitForReply(quint16 minBytes, quint16 maxWaitMs, QByteArray &reply)
{
    int counter = 0;
    // If enough bytes are already there, no slice is spent and the counter stays 0.
    if (port->bytesAvailable() < minBytes) {
        while (counter < maxWaitMs) {
            waitOneSlice();
            ++counter;
            if (port->bytesAvailable() >= minBytes)
                break;
        }
    }
    // The buffer is emptied before the outcome is decided, so a partial answer is discarded on a
    // timeout and reply keeps its old content. On success reply may hold more than minBytes.
    const QByteArray received = port->readAll();
    // With a limit of 4000, bytes noticed in slice 3999 are accepted, while those noticed in slice
    // 4000 count as a timeout.
    if (counter < maxWaitMs) {
        reply = received;
        trace(4, QStringLiteral("   << ") + QString::fromLatin1(received));
        return true;
    }
    trace(3, QStringLiteral("Timeout überschritten."));
    return false;
}

void QzatHamegSpectrumAnalyzer::dropStaleInput()
{
    // Clears what the port has already buffered; the loop then fetches what is still on its way.
    port->readAll();
    // Without an event loop, bytes still in the system reach the port's buffer only through
    // a wait. The bound keeps a chattering instrument from holding the caller here.
    for (int i = 0; i < 64 && port->waitForReadyRead(0); ++i)
        port->readAll();
}

// One polling slice of at least 1 ms. Waiting on the port rather than sleeping moves
// arriving bytes into its buffer, which nothing else does while the event loop is blocked.
void QzatHamegSpectrumAnalyzer::waitOneSlice()
{
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        const bool arrived = port->waitForReadyRead(1);
        // Arriving data ends the wait early. If it came after 300 µs, 700 µs are left and the loop
        // waits again; otherwise a reply trickling in would use up the slices of waitForReply much
        // faster than one per millisecond.
        const qint64 leftUs = 1000 - slice.nsecsElapsed() / 1000;
        if (leftUs <= 0)
            return;
        if (!arrived) {
            // Devices that cannot wait, and ports in error, return at once.
            QThread::usleep(static_cast<unsigned long>(leftUs));
            return;
        }
    }
}
