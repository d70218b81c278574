// libFuzzer target: a graph file as the program reads it. The input is written to a file;
// the program's check decides whether the settings reader may see it, and when it may, every
// key of every group is read the way the application and its steps read them. The same file
// then goes through the settings cache's check: when it lets the file through, every value
// is read as the cache reads its own file.
#include "graphfilevalues.h"
#include "qzatsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_graphfile";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    // A new name for each input: the settings reader keeps files it has read by name.
    static quint64 inputs = 0;
    const QString path = dir.filePath(QStringLiteral("graph%1.ini").arg(++inputs));

    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    if (QzatSettings::inspect(path, QzatSettings::TextOnly) == QzatSettings::Sound) {
        QSettings settings(path, QSettings::IniFormat);
        const QStringList names = GraphFileValues::taskNames(&settings);
        (void)names;
        for (const QString &key : settings.allKeys()) {
            QVariant kept;
            GraphFileValues::readNumber(&settings, key, 0, UINT_MAX,
                                        GraphFileValues::BadValue::Keep, &kept);
            GraphFileValues::readBool(&settings, key, false);
            GraphFileValues::readText(&settings, key, QString(), GraphFileValues::Empty::Written);
        }
    }
    if (QzatSettings::inspect(path, QzatSettings::PlainValues) == QzatSettings::Sound) {
        QSettings cache(path, QSettings::IniFormat);
        for (const QString &key : cache.allKeys())
            (void)cache.value(key);
    }
    QFile::remove(path);
    return 0;
}
