/*
 * Sends trace lines to up to four sinks: console, ring file, plain signal and HTML signal.
 * Initialisation sets a level per sink and derives two atomics from them, which let callers skip
 * unwanted lines without taking the lock. Sink levels and output are guarded by one mutex, held
 * while the signals are emitted too. Errors go to stderr and their own signal whatever the levels
 * are.
 */
#include "qzattrace.h"

#include "qzatglobal.h"
#include "qzatringfile.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>

namespace {

struct TraceState
{
    QMutex lock; // not recursive: a directly connected receiver must not trace
    const QString lineEnd = QStringLiteral("\r\n");
    int sinkMask = 0;
    int console = -1;
    int file = -1;
    int signal = -1;
    int html = -1;
    std::atomic<bool> enabled{false};
    std::atomic<int> top{-1}; // the highest level a sink takes; -1: none
};

// Built on first use, so tracing also works from code that runs before main.
TraceState &state()
{
    static TraceState s;
    return s;
}

// A character that would act on a terminal rather than be shown: C0 controls but the tab, DEL,
// and the C1 controls, which Latin-1 bytes carry as they are.
bool isControl(uint c)
{
    return (c < 0x20 && c != '\t') || (c >= 0x7f && c <= 0x9f);
}

void writeLine(FILE *stream, const QString &line, const QString &lineEnd)
{
    const QByteArray bytes = QzatTrace::lineBytes(line) + lineEnd.toLatin1();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

QzatTrace::QzatTrace()
    : QObject(nullptr)
{ }

QzatTrace *QzatTrace::instance()
{
    static QzatTrace trace;
    return &trace;
}

QzatRingFile *QzatTrace::traceFile()
{
    static QzatRingFile file(QString(), QStringLiteral("trcFile"), QStringLiteral("txt"), 4,
                             1048576);
    return &file;
}

void QzatTrace::init(int level, int sinks)
{
    TraceState &s = state();
    QMutexLocker locker(&s.lock);
    s.sinkMask = sinks;
    // A sink outside the mask keeps the level of an earlier call; a negative level turns the named
    // ones off.
    if (sinks & TRACE_CONSOLE)
        s.console = level;
    if (sinks & TRACE_FILE) {
        s.file = level;
        if (level >= 0) {
            QzatRingFile *file = traceFile();
            file->setResumeLastFile(false);
            file->setGrowingNumbers(false);
            // A path set beforehand is kept; the application's directory is only the fallback.
            if (file->path().isEmpty())
                file->setPath(QCoreApplication::applicationDirPath());
            file->open(QIODevice::WriteOnly);
        }
    }
    if (sinks & TRACE_SIGNAL)
        s.signal = level;
    if (sinks & TRACE_HTML)
        s.html = level;
    // A level of 0 does not enable tracing by itself. With console 1 and file 3 the top becomes 3,
    // so a line of level 2 is wanted although only the file takes it.
    s.enabled = s.console > 0 || s.file > 0 || s.signal > 0 || s.html > 0;
    s.top = s.enabled ? qMax(qMax(s.console, s.file), qMax(s.signal, s.html)) : -1;
}

bool QzatTrace::isEnabled()
{
    return state().enabled.load(std::memory_order_relaxed);
}

bool QzatTrace::wants(int level)
{
    return level >= 0 && level <= state().top.load(std::memory_order_relaxed);
}

int QzatTrace::sinkLevel(int sink)
{
    TraceState &s = state();
    QMutexLocker locker(&s.lock);
    switch (sink) {
    case TRACE_CONSOLE:
        return s.console;
    case TRACE_FILE:
        return s.file;
    case TRACE_SIGNAL:
        return s.signal;
    case TRACE_HTML:
        return s.html;
    }
    return -1;
}

void QzatTrace::trace(int level, const QString &line)
{
    instance()->traceToSinks(level, line);
}

void QzatTrace::traceToSinks(int level, const QString &line)
{
    TraceState &s = state();
    // Tested before locking, so switched-off tracing costs one atomic read.
    if (!s.enabled || level < 0)
        return;
    QMutexLocker locker(&s.lock);
    // Signal receivers get the line with its control characters; only file and console output is
    // escaped.
    if (s.signal >= level)
        emit traceSignal(line);
    if (s.html >= level)
        emit traceSignalHTML(toHtml(line));
    if (s.file >= level)
        traceFile()->write(lineBytes(line) + s.lineEnd.toLatin1());
    if (s.console >= level)
        writeLine(stdout, line, s.lineEnd);
}

void QzatTrace::error(const QString &line)
{
    TraceState &s = state();
    QMutexLocker locker(&s.lock);
    writeLine(stderr, line, s.lineEnd);
    // Emitted under the lock, so a directly connected receiver that traces or reports an error
    // would deadlock.
    emit instance()->errorSignal(line);
}

QByteArray QzatTrace::lineBytes(const QString &line)
{
    // Only characters up to 0xFF are picked, so the rest still become "?" as Latin-1.
    return QzatGlobal::escapeCharacters(line, isControl).toLatin1();
}

QString QzatTrace::toHtml(const QString &text)
{
    QString html = text;
    // The ampersand must go first, or the "&lt;" made from "<" would turn into "&amp;lt;".
    html.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    html.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    html.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    html.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return QLatin1String("<html>") + html + QLatin1String("</html>");
}
