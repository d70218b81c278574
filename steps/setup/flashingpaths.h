#ifndef FLASHINGPATHS_H
#define FLASHINGPATHS_H

#include <QDir>
#include <QString>

class QLineEdit;
class QSettings;
class QWidget;

// The files of the flashing steps: the program (stored relative to this program's folder),
// the image (stored relative to the graph), how they are kept in the graph file and how their
// dialogs choose them.
class FlashingPaths
{
public:
    static QDir programDir();
    // The program's place when the graph names none: folder/file in this program's folder.
    static QString defaultProgram(const QString &folder, const QString &file);
    static bool isFile(const QString &path);

    // The value under key in the open group; fallback when missing or empty.
    static QString loadText(QSettings *graph, const QString &key, const QString &fallback);
    // The same for a path stored relative to base, made absolute and clean.
    static QString loadPath(QSettings *graph, const QString &key, const QDir &base,
                            const QString &fallback);
    // An empty value leaves no key, so that loading gives the default.
    static void storeText(QSettings *graph, const QString &key, const QString &value);
    static void storePath(QSettings *graph, const QString &key, const QString &path,
                          const QDir &base);

    // Lets the user pick a file for edit, starting in the folder of its path (startFolder
    // when it is empty); filter comes first among the filters.
    static void chooseFile(QWidget *dialog, QLineEdit *edit, const QString &title,
                           const QString &filter, const QString &startFolder);
};

#endif // FLASHINGPATHS_H
