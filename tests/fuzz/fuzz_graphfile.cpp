// libFuzzer target: a graph file as the program reads it. The input is written to a file;
// the program's check decides whether the settings reader may see it, and when it may, every
// key of every group is read the way the application and its steps read them.
#include "graphfilereader.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_graphfile";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("graph.ini"));

    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    if (!GraphFileReader::isSafeToRead(path))
        return 0;

    QSettings settings(path, QSettings::IniFormat);
    const QStringList names = GraphFileReader::taskNames(&settings);
    (void)names;
    for (const QString &key : settings.allKeys()) {
        GraphFileReader::readUInt(&settings, key, 0);
        GraphFileReader::readBool(&settings, key, false);
        GraphFileReader::readText(&settings, key);
    }
    return 0;
}
