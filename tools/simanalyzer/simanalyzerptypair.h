#ifndef SIMANALYZERPTYPAIR_H
#define SIMANALYZERPTYPAIR_H

#include <QProcess>
#include <QString>

// Two connected pseudo-terminals made by socat: what goes into one comes out of the other,
// like the two ends of a serial cable.
class SimAnalyzerPtyPair
{
public:
    SimAnalyzerPtyPair() = default;
    ~SimAnalyzerPtyPair();

    // linkForSecond, when given, becomes a symbolic link to the second end.
    bool start(const QString &linkForSecond = QString(), int timeoutMs = 10000);
    void stop();

    QString first() const { return m_first; }
    QString second() const { return m_second; }
    QString errorString() const { return m_error; }

private:
    Q_DISABLE_COPY(SimAnalyzerPtyPair)
    QProcess m_socat;
    QString m_first;
    QString m_second;
    QString m_error;
};

#endif // SIMANALYZERPTYPAIR_H
