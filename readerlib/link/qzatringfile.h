#ifndef QZATRINGFILE_H
#define QZATRINGFILE_H

#include <QFile>
#include <QIODevice>
#include <QMutex>

// Write-only device that spreads what is written over numbered files base<N>.ext in one
// folder: at most a fixed count of files of at most a fixed size each.
class QzatRingFile : public QIODevice
{
    Q_OBJECT
public:
    QzatRingFile(const QString &path, const QString &baseName, const QString &extension,
                 int maxFileCount, int maxFileSize, QObject *parent = nullptr);
    ~QzatRingFile() override;

    bool open(OpenMode mode) override;
    void close() override;

    bool setPath(const QString &path);
    QString path() const;
    void setResumeLastFile(bool on);
    void setGrowingNumbers(bool on);

    // Number and full path of the file written now.
    int currentIndex() const;
    QString fileName(int index) const;

public slots:
    virtual void writeAsciiString(const QString &str);

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    bool openLocked(OpenMode mode);
    int highestExistingNumber() const;

    mutable QMutex m_lock;
    QFile *m_file;
    int m_index = 1;
    QString m_path;
    QString m_baseName;
    QString m_extension;
    bool m_resumeLastFile = true;
    bool m_growingNumbers = false;
    int m_maxFileCount;
    int m_maxFileSize;
};

#endif // QZATRINGFILE_H
