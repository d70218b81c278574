#include "simwirewriter.h"

#include <QAbstractSocket>
#include <QIODevice>
#include <QLocalSocket>
#include <QSerialPort>

SimWireWriter::SimWireWriter(QObject *parent)
    : QObject(parent)
{
    // Precise: a coarse timer may fire early, and a late reply must never come too soon.
    m_gapTimer.setTimerType(Qt::PreciseTimer);
    m_gapTimer.setSingleShot(true);
    connect(&m_gapTimer, &QTimer::timeout, this, &SimWireWriter::pump);
}

void SimWireWriter::setDevice(QIODevice *device)
{
    m_device = device;
    ++m_generation;
    m_jobs.clear();
    m_gapTimer.stop();
}

void SimWireWriter::schedule(const QList<QByteArray> &pieces, int delayMs, int gapMs)
{
    if (pieces.isEmpty())
        return;
    const Job job{pieces, qMax(0, gapMs)};
    if (delayMs <= 0) {
        enqueue(job); // at once, so that outputs without delay keep their order
        return;
    }
    const quint64 generation = m_generation;
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, job, generation] {
        if (generation == m_generation)
            enqueue(job);
    });
}

void SimWireWriter::enqueue(const Job &job)
{
    m_jobs.enqueue(job);
    if (!m_gapTimer.isActive())
        pump();
}

void SimWireWriter::pump()
{
    while (!m_jobs.isEmpty()) {
        const QByteArray piece = m_jobs.head().pieces.takeFirst();
        const quint64 generation = m_generation;
        // A write can lose the client on the spot, which drops every job; look again after it.
        writePiece(piece);
        if (generation != m_generation || m_jobs.isEmpty())
            return;
        const Job &job = m_jobs.head();
        if (!job.pieces.isEmpty()) {
            m_gapTimer.start(job.gapMs);
            return;
        }
        m_jobs.dequeue();
    }
}

void SimWireWriter::writePiece(const QByteArray &piece)
{
    if (piece.isEmpty() || !m_device || !m_device->isOpen())
        return;
    m_device->write(piece);
    // Hand each piece to the system at once, so that pieces do not merge in our own buffer.
    if (auto socket = qobject_cast<QAbstractSocket *>(m_device.data()))
        socket->flush();
    else if (auto local = qobject_cast<QLocalSocket *>(m_device.data()))
        local->flush();
    else if (auto port = qobject_cast<QSerialPort *>(m_device.data()))
        port->flush();
}
