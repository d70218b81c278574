/*
 * Creates the port and its analyzer inside run, so both belong to the new thread and its event
 * loop serves them. startAndWait blocks on m_started, which run releases whether the port opens or
 * not; stop ends the loop and joins the thread.
 */
#include "simanalyzerthread.h"

#include "simanalyzer.h"

#include <QSerialPort>

SimAnalyzerThread::SimAnalyzerThread(const QString &portName, QObject *parent)
    : QThread(parent)
    , m_portName(portName)
{ }

SimAnalyzerThread::~SimAnalyzerThread()
{
    stop();
}

bool SimAnalyzerThread::startAndWait(int timeoutMs)
{
    start();
    if (!m_started.tryAcquire(1, timeoutMs)) {
        m_error = QStringLiteral("simulator thread did not start");
        return false;
    }
    return m_opened;
}

void SimAnalyzerThread::stop()
{
    if (!isRunning())
        return;
    quit();
    wait();
}

void SimAnalyzerThread::run()
{
    QSerialPort port(m_portName);
    port.setBaudRate(QSerialPort::Baud9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite)) {
        m_error = port.errorString();
        m_started.release();
        return;
    }
    SimAnalyzer analyzer(&port);
    // Both fields are set before the release, which is what lets the waiting caller read them.
    m_analyzer = &analyzer;
    m_opened = true;
    m_started.release();
    exec();
    // Cleared before the analyzer, which lives on this stack, goes away.
    m_analyzer = nullptr;
}
