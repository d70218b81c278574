#ifndef FLASHINGPATHS_H
#define FLASHINGPATHS_H

#include <QDir>
#include <QString>

class QLineEdit;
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

    // Lets the user pick a file for edit, starting in the folder of its path (startFolder
    // when it is empty); filter comes first among the filters.
    static void chooseFile(QWidget *dialog, QLineEdit *edit, const QString &title,
                           const QString &filter, const QString &startFolder);
};

#endif // FLASHINGPATHS_H
