/*
 * Runs one serial exchange without blocking: run() opens the port, sends the command byte and
 * returns, and slots do the rest. The answer text in readyRead(), the timeout or a stop request
 * ends the wait, whichever comes first. Each of them stops both timers and gives up the port
 * before it reports the outcome. The received text and its decoder last until the next run renews
 * them, so a failure message can still quote the text.
 */
#include "cleareepromcontroller.h"

#include "cleareepromcontrollersettings.h"
#include "qzatserialline.h"

#include <QSerialPort>
#include <QTextCodec>
#include <QTextDecoder>
#include <QTimer>

namespace {

const char AnswerText[] = "Cleared the EEPROM";

} // namespace

ClearEepromController::ClearEepromController(uint index, uint count, QWidget *parentWidget,
                                             QObject *parent)
    : SettingsStep(QStringLiteral("ClearEeprom"), QStringLiteral("Clear EEPROM"), false, false,
                   index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("ClearEepromController"))
    , progressTimer(new QTimer(this))
    , timeoutTimer(new QTimer(this))
{
    progressTimer->setInterval(25);
    connect(progressTimer, &QTimer::timeout, this, &Controller::progressFloating);
    timeoutTimer->setInterval(AnswerTimeoutMs);
    connect(timeoutTimer, &QTimer::timeout, this, &ClearEepromController::timeout);
}

ClearEepromController::~ClearEepromController()
{
    // A run still waiting lets go of its port, so it can be opened again.
    if (port) {
        port->disconnect(this);
        port->close();
        delete port;
    }
}

const GraphFields<ClearEepromController::Settings> &ClearEepromController::settingsFields() const
{
    using Fields = GraphFields<Settings>;
    using Empty = GraphFileValues::Empty;
    static const Fields fields{
            Fields::text(QStringLiteral("ReaderPort"), &Settings::readerPort, Empty::Removed,
                         QStringLiteral(" Reader Port:   ")),
    };
    return fields;
}

QStringList ClearEepromController::problems() const
{
    if (settings.readerPort.isEmpty())
        return {tr("Reader Port is not set. \n")};
    return {};
}

void ClearEepromController::run()
{
    setState(Running);
    // A port left over from an earlier run (the engine never starts a running step) goes first.
    delete port;
    port = QzatSerialLine::open8N1(settings.readerPort);
    if (!port) {
        fail(tr("Could not open Reader port"));
        return;
    }

    received.clear();
    // A fresh decoder, so half a character left from an earlier run cannot spoil the first one of
    // this run.
    decoder.reset(QTextCodec::codecForName("UTF-8")->makeDecoder());
    connect(port, &QSerialPort::readyRead, this, &ClearEepromController::readyRead);
    port->write("C", 1);
    showMessage(tr("Clear EEPROM started\n"));
    progressTimer->start();
    timeoutTimer->start();
}

void ClearEepromController::stopTimers()
{
    // Neither timer is single-shot: left running, the timeout would come again every 4000 ms after
    // the run has ended.
    timeoutTimer->stop();
    progressTimer->stop();
}

void ClearEepromController::readyRead()
{
    // Data after the run has ended are never judged.
    if (state != Running || !port)
        return;
    // The search covers all text so far, because one read may bring only part of the answer:
    // "Cleared the" finds nothing, and " EEPROM" in the next read completes the match.
    received += decoder->toUnicode(port->readAll());
    if (!received.contains(QLatin1String(AnswerText)))
        return;

    stopTimers();
    // Closed now, not when the deferred delete comes: the next step may open it at once.
    QSerialPort *done = port;
    // Null before setResult(), so neither the destructor nor a new run deletes an object that
    // deleteLater() will delete. It is not deleted directly because this slot runs inside the
    // port's own signal.
    port = nullptr;
    done->disconnect(this);
    done->close();
    done->deleteLater();
    setResult(true);
}

void ClearEepromController::releasePort()
{
    stopTimers();
    if (port) {
        port->disconnect(this);
        // Deleting a QSerialPort also closes it. This can happen at once, since the callers are
        // not reached from a signal of the port.
        delete port;
        port = nullptr;
    }
}

void ClearEepromController::timeout()
{
    releasePort();
    fail(tr("Clear EEPROM did not receive desired string.\nReceived: ") + received);
}

StopAnswer ClearEepromController::answerStop()
{
    releasePort();
    setResult(false);
    return {};
}
