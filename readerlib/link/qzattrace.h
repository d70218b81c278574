#ifndef QZATTRACE_H
#define QZATTRACE_H

#include <QObject>
#include <QString>

class QzatRingFile;

// Sink bits of QzatTrace::init.
enum QzatTraceSink { TRACE_CONSOLE = 1, TRACE_FILE = 2, TRACE_SIGNAL = 4, TRACE_HTML = 8 };

// The process-wide trace sink. Lines reach a sink when their level is 0 or more and no higher
// than that sink's level. All sink output is serialised by one non-recursive lock, which is
// held while the signals are emitted: a receiver connected directly must not trace.
class QzatTrace : public QObject
{
    Q_OBJECT
public:
    static QzatTrace *instance();
    static QzatRingFile *traceFile();

    static void init(int level, int sinks);
    static void trace(int level, const QString &line);
    static void error(const QString &line);
    static QString toHtml(const QString &text);
    // The bytes the console, file and error-stream sinks write for a line: Latin-1 ("?" for
    // what it cannot hold), control characters but the tab written as "\x1b" and the like, so
    // that texts from a reader cannot act on the terminal or split the line.
    static QByteArray lineBytes(const QString &line);

    // Cheap test done before any line is built.
    static bool isEnabled();
    // As cheap: some sink takes a line of this level, so it is worth building.
    static bool wants(int level);
    // The level of one sink (TRACE_CONSOLE, ...), -1 when off.
    static int sinkLevel(int sink);

signals:
    void traceSignal(QString str);
    void traceSignalHTML(QString str);
    void warningSignal(QString str);
    void errorSignal(QString str);

private:
    QzatTrace();
    void traceToSinks(int level, const QString &line);
};

#endif // QZATTRACE_H
