#ifndef PRIVATERUNTIMEFOLDER_H
#define PRIVATERUNTIMEFOLDER_H

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// A Qt GUI application asks for the session's runtime folder as it starts; where the
// environment names none (a plain root shell) Qt warns and leaves a folder of its own in /tmp.
// Made before the application and held until it is gone, this names a private one there
// instead, removed with it.
class PrivateRuntimeFolder
{
public:
    PrivateRuntimeFolder()
    {
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return;
        m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                   + QStringLiteral("/runtime-XXXXXX"));
        if (m_folder->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder->path()));
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

#endif // PRIVATERUNTIMEFOLDER_H
