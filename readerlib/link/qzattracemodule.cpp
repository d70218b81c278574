/*
 * Builds trace lines that carry the time, a padded module name and the thread id, and hands them
 * to the shared QzatTrace sinks. Levels given to trace and traceBytes are shifted by the module's
 * offset before the sinks are asked, while warnings, errors and fatals go out at level 0 whatever
 * the offset. The name lock is held just long enough to copy or assign the string, so it is free
 * again before a line reaches the sinks. QzatFunctionTrace takes the same path to bracket a scope
 * with an entry and an exit line.
 */
#include "qzattracemodule.h"

#include "qzattrace.h"

#include <QByteArray>
#include <QMutexLocker>
#include <QThread>
#include <QTime>

#ifdef Q_OS_WIN
#    include <qt_windows.h>
#else
#    include <pthread.h>
#    ifdef Q_OS_LINUX
#        include <sys/syscall.h>
#        include <unistd.h>
#    endif
#endif

namespace {

// The system's own identifier of the calling thread, as a debugger shows it.
quint64 systemThreadId()
{
#if defined(Q_OS_WIN)
    return quint64(GetCurrentThreadId());
#elif defined(Q_OS_LINUX)
    return quint64(syscall(SYS_gettid));
#else
    return quint64(quintptr(QThread::currentThreadId()));
#endif
}

// Thread 0x2b gives "[09:05:07.042] name|0x002b| - ": the id is filled to four hexadecimal digits,
// and a longer one is not cut.
QString linePrefix(const QString &paddedName)
{
    return QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))
            + QLatin1String("] ") + paddedName + QLatin1String("|0x")
            + QStringLiteral("%1").arg(systemThreadId(), 4, 16, QLatin1Char('0'))
            + QLatin1String("| - ");
}

} // namespace

QzatTraceModule::QzatTraceModule(const QString &name, int levelOffset)
    : m_moduleName(padName(name))
    , m_levelOffset(levelOffset)
{ }

QzatTraceModule::~QzatTraceModule() = default;

QString QzatTraceModule::padName(const QString &name)
{
    // A 10-character name gets 15 spaces so that the columns line up; one of 25 or more stays
    // whole and pushes the rest to the right.
    if (name.size() < 25)
        return name + QString(25 - name.size(), QLatin1Char(' '));
    return name;
}

QString QzatTraceModule::moduleName() const
{
    QMutexLocker locker(&m_nameLock);
    return m_moduleName;
}

void QzatTraceModule::setModuleName(const QString &name)
{
    const QString padded = padName(name);
    QMutexLocker locker(&m_nameLock);
    m_moduleName = padded;
}

QString QzatTraceModule::line(const QString &text) const
{
    return linePrefix(moduleName()) + text;
}

void QzatTraceModule::trace(int level, const QString &text) const
{
    // The prefix (clock, thread, name) is built only for a line some sink takes.
    if (!QzatTrace::wants(level + m_levelOffset))
        return;
    QzatTrace::trace(level + m_levelOffset, line(text));
}

void QzatTraceModule::traceBytes(int level, const QString &text, const QByteArray &data,
                                 const QString &byteFormat) const
{
    if (!QzatTrace::wants(level + m_levelOffset))
        return;
    QString bytes;
    bytes.reserve(data.size() * byteFormat.size());
    // The quint8 step stops sign extension: where char is signed, 0xF0 would otherwise print as
    // fffffff0.
    for (char c : data)
        bytes += byteFormat.arg(uint(quint8(c)), 2, 16, QLatin1Char('0'));
    // The level goes on without the offset, because trace adds it; adding it here too would count
    // it twice.
    trace(level,
          text + QLatin1Char(' ') + QString::number(data.size()) + QLatin1String(" Bytes: ")
                  + bytes);
}

void QzatTraceModule::warning(const QString &text) const
{
    if (!QzatTrace::isEnabled())
        return;
    QzatTrace::trace(0, line(QLatin1String("WARNING: ") + text));
}

void QzatTraceModule::error(const QString &text) const
{
    if (!QzatTrace::isEnabled())
        return;
    // Built once, so the trace sinks and the error path show the same time for it.
    const QString l = line(QLatin1String("ERROR: ") + text);
    QzatTrace::trace(0, l);
    QzatTrace::error(l);
}

void QzatTraceModule::fatal(const QString &text) const
{
    if (!QzatTrace::isEnabled())
        return;
    const QString l = line(QLatin1String("FATAL: ") + text);
    QzatTrace::trace(0, l);
    QzatTrace::error(l);
    // Ends the process, so the sinks must have had the line before. Passing it through "%s" keeps
    // percent signs in the text from being read as formats.
    qFatal("%s\n", QzatTrace::lineBytes(l).constData());
}

void QzatTraceModule::traceStatic(const QString &moduleName, int level, const QString &text)
{
    if (!QzatTrace::wants(level))
        return;
    QzatTrace::trace(level, linePrefix(padName(moduleName)) + text);
}

void QzatTraceModule::warningStatic(const QString &moduleName, const QString &text)
{
    if (!QzatTrace::isEnabled())
        return;
    QzatTrace::trace(0, linePrefix(padName(moduleName)) + QLatin1String("WARNING: ") + text);
}

QzatFunctionTrace::QzatFunctionTrace(const QzatTraceModule *module, const QString &function,
                                     const QStringList &args)
    : m_module(module)
    , m_function(function)
{
    m_module->trace(m_module->functionTraceLevel(),
                    QLatin1String(">>>>[ ") + function + QLatin1String(" ( ")
                            + args.join(QLatin1String(", ")) + QLatin1String(" ) ]"));
}

QzatFunctionTrace::~QzatFunctionTrace()
{
    // Runs however the scope is left, early returns included. The module is not owned and must
    // outlive this object.
    m_module->trace(m_module->functionTraceLevel(),
                    QLatin1String("<<<<[ ") + m_function + QLatin1String(" ]"));
}
