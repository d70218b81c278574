#ifndef QZATTRACEMODULE_H
#define QZATTRACEMODULE_H

#include <QMutex>
#include <QString>
#include <QStringList>

class QByteArray;

// Mix-in of every class that traces: a named source with a level offset. Not a QObject;
// QObject classes derive from their Qt base first and from this second.
class QzatTraceModule
{
public:
    explicit QzatTraceModule(const QString &name, int levelOffset = 0);
    virtual ~QzatTraceModule();

    virtual void warning(const QString &text) const;
    virtual void error(const QString &text) const;
    virtual void fatal(const QString &text) const;
    virtual void trace(int level, const QString &text) const;
    virtual void traceBytes(int level, const QString &text, const QByteArray &data,
                            const QString &byteFormat = QStringLiteral("0x%1 ")) const;

    static void traceStatic(const QString &moduleName, int level, const QString &text);
    static void warningStatic(const QString &moduleName, const QString &text);
    static QString padName(const QString &name);

    // The padded name. Renaming is safe while other threads trace through this module.
    QString moduleName() const;
    void setModuleName(const QString &name);

    int levelOffset() const { return m_levelOffset; }
    int functionTraceLevel() const { return m_functionTraceLevel; }

private:
    QString line(const QString &text) const;

    mutable QMutex m_nameLock;
    QString m_moduleName;
    int m_levelOffset;
    int m_functionTraceLevel = 0;
};

// Traces the entry and the exit of one function through a module.
class QzatFunctionTrace
{
public:
    QzatFunctionTrace(const QzatTraceModule *module, const QString &function,
                      const QStringList &args = QStringList());
    ~QzatFunctionTrace();

private:
    Q_DISABLE_COPY(QzatFunctionTrace)
    const QzatTraceModule *m_module;
    QString m_function;
};

#endif // QZATTRACEMODULE_H
