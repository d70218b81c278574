/*
 * Keeps the state that concrete HID devices share: the path, the two timeouts, the opened flag and
 * the input buffer, which is a child object and so goes with the device. Opening and transfers are
 * left to the derived class.
 */
#include "qzathidbase.h"

#include "qzatfifo.h"

QzatHidBase::QzatHidBase(const QString &devicePath, QObject *parent)
    : QIODevice(parent)
    , m_devicePath(devicePath)
    , m_inputBuffer(new QzatFifo(this))
{
    m_inputBuffer->open(QIODevice::ReadWrite);
}

QzatHidBase::~QzatHidBase() = default;

QString QzatHidBase::devicePath() const
{
    return m_devicePath;
}

void QzatHidBase::setDevicePath(const QString &devicePath)
{
    m_devicePath = devicePath;
}

bool QzatHidBase::reset()
{
    m_opened = false;
    m_readTimeout = 0;
    m_writeTimeout = 0;
    // Bytes already in an open buffer are left alone; only a closed one is opened again.
    if (!m_inputBuffer->isOpen())
        m_inputBuffer->open(QIODevice::ReadWrite);
    return true;
}
