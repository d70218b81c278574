#ifndef SOUNDMANAGER_H
#define SOUNDMANAGER_H

#include <QFileInfo>
#include <QMap>
#include <QObject>
#include <QStringList>

class SoundPlayer;

// The sounds of the sound repository, by file name, played without blocking the caller.
class SoundManager : public QObject
{
    Q_OBJECT
public:
    explicit SoundManager(QObject *parent = nullptr);
    ~SoundManager() override;

    // Creates the one instance; the repositories must exist. Its player thread is stopped
    // when the application object goes away, before the process tears down its statics.
    static SoundManager *create(QObject *parent = nullptr);
    static SoundManager *instance();

    QStringList soundNames() const;
    bool rescan();
    SoundPlayer *player() const { return m_player; }

public slots:
    void playSound(int index);
    void addFileRequest(QFileInfo file, bool &yesToAll, bool &result, QString &errMsg);

private:
    QMap<QString, QFileInfo> m_sounds;
    SoundPlayer *m_player;
};

#endif // SOUNDMANAGER_H
