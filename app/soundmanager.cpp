/*
 * Keeps the list of known sound files and hands it to the player, which plays by position in that
 * list. rescan() rebuilds the list from the resource repository and passes the paths on, so it
 * must run after each change of the files. addFileRequest() checks a new file, asks before
 * replacing one of the same name, has the repository copy it and then rescans.
 */
#include "soundmanager.h"

#include "resource.h"
#include "soundplayer.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QMessageBox>

namespace {

SoundManager *g_instance = nullptr;

void stopPlayerThread()
{
    // The instance may already be gone by then: its destructor clears the pointer, and this does
    // nothing.
    if (g_instance)
        g_instance->player()->stop();
}

} // namespace

SoundManager::SoundManager(QObject *parent)
    : QObject(parent)
    , m_player(new SoundPlayer(this))
{
    // Direct, because the slot answers through references to the sender's variables: they must be
    // filled in before the signal returns.
    if (Resource::instance())
        connect(Resource::instance(), &Resource::addFileRequest, this,
                &SoundManager::addFileRequest, Qt::DirectConnection);
}

SoundManager::~SoundManager()
{
    if (g_instance == this)
        g_instance = nullptr;
}

SoundManager *SoundManager::create(QObject *parent)
{
    g_instance = new SoundManager(parent);
    g_instance->rescan();
    qAddPostRoutine(stopPlayerThread);
    return g_instance;
}

SoundManager *SoundManager::instance()
{
    return g_instance;
}

QStringList SoundManager::soundNames() const
{
    return m_sounds.keys();
}

bool SoundManager::rescan()
{
    m_sounds.clear();
    if (Resource::instance()) {
        const QList<QFileInfo> files = Resource::instance()->soundFiles();
        // Keyed by file name, so of two files with the same name the later one in the list stays.
        for (const QFileInfo &file : files)
            m_sounds.insert(file.fileName(), file);
    }
    // The map's order is used here and in soundNames(), so a name's position there is the index
    // playSound() takes. Sorted names a.wav and b.wav get 0 and 1, and adding aa.wav moves b.wav
    // to 2.
    QStringList paths;
    for (const QFileInfo &file : qAsConst(m_sounds))
        paths.append(file.absoluteFilePath());
    return m_player->setFiles(paths);
}

void SoundManager::playSound(int index)
{
    m_player->play(index);
}

void SoundManager::addFileRequest(QFileInfo file, bool &yesToAll, bool &result, QString &errMsg)
{
    // A request already answered with success keeps its result and message.
    if (result)
        return;
    file.refresh();
    QString refused;
    if (!file.exists())
        refused = tr("The file does not exist.");
    else if (!file.isFile())
        refused = tr("The data type is not a file.");
    else if (!file.isReadable())
        refused = tr("The file is not readable.");
    else if (file.suffix() != QLatin1String("wav"))
        refused = tr("Unkown file type.");
    if (!refused.isEmpty()) {
        errMsg = refused;
        result = false;
        return;
    }

    QString replaced;
    const auto known = m_sounds.constFind(file.fileName());
    if (known != m_sounds.constEnd()) {
        if (!yesToAll) {
            const auto answer = QMessageBox::question(
                    QApplication::activeWindow(), tr("Add Sound File"),
                    tr("The sound repository already contains this sound file.\n\nOld file "
                       "from: %1\nNew file from: %2\n\nDo you want to replace the firmware "
                       "file?")
                            .arg(known->lastModified().toString(Qt::TextDate),
                                 file.lastModified().toString(Qt::TextDate)),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll, QMessageBox::Yes);
            if (answer == QMessageBox::No) {
                errMsg = tr("File should not be replaced.");
                result = false;
                return;
            }
            // Written to the caller's variable, so passing the same one with the next file skips
            // the question there too.
            if (answer == QMessageBox::YesToAll)
                yesToAll = true;
        }
        // Left empty for a new name; otherwise it tells addFile() that a file is being replaced.
        replaced = known->absoluteFilePath();
    }

    // The old file goes only once the new one is in place.
    QFileInfo added;
    if (!Resource::instance()
        || !Resource::instance()->addFile(file, Resource::Sound, QString(), added,
                                          !replaced.isEmpty())) {
        errMsg = tr("The sound file could not be copied.");
        result = false;
        return;
    }
    // When the new file has taken the old one's place, both are the same file and removing the old
    // would delete the new.
    if (!replaced.isEmpty() && QFileInfo(replaced) != added) {
        QFile::remove(replaced);
        Resource::instance()->initRepositories();
    }
    rescan();
    errMsg = tr("The sound file was successfully added to the repository.");
    result = true;
}
