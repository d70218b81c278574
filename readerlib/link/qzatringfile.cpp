/*
 * Writes a byte stream into numbered files, moving to the next number once the current file has
 * reached the size limit. open() picks the starting number, and each write then goes through
 * writeData(), which switches files when needed. Old data goes by reusing the numbers from 1 or,
 * with growing numbers, by deleting the file that falls out of the window. One non-recursive mutex
 * guards the file, the index and the settings, so code that already holds it calls openLocked(),
 * not open().
 */
#include "qzatringfile.h"

#include <QDir>
#include <QMutexLocker>

QzatRingFile::QzatRingFile(const QString &path, const QString &baseName, const QString &extension,
                           int maxFileCount, int maxFileSize, QObject *parent)
    : QIODevice(parent)
    , m_file(new QFile(this))
    , m_path(path)
    , m_baseName(baseName)
    , m_extension(extension)
    , m_maxFileCount(maxFileCount == 0 ? 1 : maxFileCount)
    , m_maxFileSize(maxFileSize == 0 ? 1 : maxFileSize)
{ }

QzatRingFile::~QzatRingFile()
{
    if (isOpen())
        close();
}

// Takes no lock, because openLocked() and writeData() call it with m_lock held.
QString QzatRingFile::fileName(int index) const
{
    const QString name = QStringLiteral("%1%2.%3").arg(m_baseName).arg(index).arg(m_extension);
    return QStringLiteral("%1%2%3").arg(m_path, QDir::separator(), name);
}

int QzatRingFile::highestExistingNumber() const
{
    const QStringList names = QDir(m_path).entryList(
            QStringList(QStringLiteral("%1*.%2").arg(m_baseName, m_extension)), QDir::Files);
    uint highest = 0;
    // What is left without base name and extension must be a plain number: with base "log",
    // "log7.txt" counts as 7 and "logold.txt" is skipped.
    for (QString name : names) {
        name.remove(m_baseName);
        name.remove(QLatin1Char('.') + m_extension);
        bool ok = false;
        const uint number = name.toUInt(&ok);
        if (ok && number > highest)
            highest = number;
    }
    return highest == 0 ? 1 : int(highest);
}

bool QzatRingFile::open(OpenMode mode)
{
    QMutexLocker locker(&m_lock);
    return openLocked(mode);
}

bool QzatRingFile::openLocked(OpenMode mode)
{
    mode &= ~(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Truncate);
    if (m_resumeLastFile) {
        m_index = highestExistingNumber();
        mode |= QIODevice::WriteOnly | QIODevice::Append;
    } else {
        m_index = 1;
        mode |= QIODevice::WriteOnly | QIODevice::Truncate;
    }
    m_file->close();
    m_file->setFileName(fileName(m_index));
    // A reopen closes the device first, so a file that fails to open leaves it closed.
    if (isOpen())
        QIODevice::close();
    if (!m_file->open(mode))
        return false;
    return QIODevice::open(mode);
}

void QzatRingFile::close()
{
    QMutexLocker locker(&m_lock);
    m_file->close();
    QIODevice::close();
}

qint64 QzatRingFile::readData(char *, qint64)
{
    return -1;
}

qint64 QzatRingFile::writeData(const char *data, qint64 len)
{
    QMutexLocker locker(&m_lock);
    // Checked before writing, so a block is not split between files: with a limit of 1000, a file
    // of 990 bytes still takes 50 and ends at 1040.
    if (m_file->size() >= m_maxFileSize) {
        m_file->close();
        ++m_index;
        if (m_growingNumbers) {
            // With a count of 3, moving to number 4 deletes file 1 and leaves 2 to 4.
            QFile::remove(fileName(m_index - m_maxFileCount));
        } else if (m_index > m_maxFileCount) {
            m_index = 1;
        }
        m_file->setFileName(fileName(m_index));
        // Append, left over from a resumed start, is dropped so that a reused number starts empty.
        OpenMode mode = openMode() & ~(QIODevice::ReadOnly | QIODevice::Append);
        m_file->open(mode | QIODevice::WriteOnly | QIODevice::Truncate);
    }
    return m_file->write(data, len);
}

void QzatRingFile::writeAsciiString(const QString &str)
{
    write(str.toLatin1());
}

bool QzatRingFile::setPath(const QString &path)
{
    QMutexLocker locker(&m_lock);
    if (path == m_path)
        return true;
    if (!QDir(path).exists())
        return false;
    m_path = path;
    if (isOpen()) {
        // Read before closing, which resets it to NotOpen.
        const OpenMode mode = openMode();
        m_file->close();
        QIODevice::close();
        return openLocked(mode);
    }
    return true;
}

QString QzatRingFile::path() const
{
    QMutexLocker locker(&m_lock);
    return m_path;
}

void QzatRingFile::setResumeLastFile(bool on)
{
    QMutexLocker locker(&m_lock);
    m_resumeLastFile = on;
}

void QzatRingFile::setGrowingNumbers(bool on)
{
    QMutexLocker locker(&m_lock);
    m_growingNumbers = on;
}

int QzatRingFile::currentIndex() const
{
    QMutexLocker locker(&m_lock);
    return m_index;
}
