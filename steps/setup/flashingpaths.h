#ifndef FLASHINGPATHS_H
#define FLASHINGPATHS_H

#include <QString>

class QLineEdit;
class QWidget;

// The files of the flashing steps: where their program is when the graph names none, whether a
// path names a file, and how their dialogs choose one. (How the graph file keeps the paths, the
// program's relative to this program's folder and the image's relative to the graph, the
// steps' fields say.)
class FlashingPaths
{
public:
    // The program's place when the graph names none: folder/file in this program's folder.
    static QString defaultProgram(const QString &folder, const QString &file);
    static bool isFile(const QString &path);

    // Lets the user pick a file for edit, starting in the folder of its path (startFolder
    // when it is empty); filter comes first among the filters.
    static void chooseFile(QWidget *dialog, QLineEdit *edit, const QString &title,
                           const QString &filter, const QString &startFolder);
};

#endif // FLASHINGPATHS_H
