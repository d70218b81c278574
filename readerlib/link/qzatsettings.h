#ifndef QZATSETTINGS_H
#define QZATSETTINGS_H

#include <QSettings>
#include <QString>

// The one way the program opens a settings file. The framework's settings object reads a file
// as soon as it is made and decodes its serialised values when a key of their section is first
// read or written, so a damaged file can make it allocate without bound or crash, and a path that
// is no regular file can hang it or, on save, be replaced by a regular file. This object looks
// at the path and at what the framework will decode first, and lets the framework read only a
// regular file (or a link to one) that passes:
// - a refused file is set aside (renamed, traced under the module given) and a new file starts
//   at the path; without a module, or when it cannot be set aside, nothing of it is read and the
//   values live in memory only (fileName() is then empty, nothing is ever written);
// - the scoped form reads the one file of that scope, organisation and application, never the
//   framework's fallback files of the organisation or of the system scope.
class QzatSettings : public QSettings
{
public:
    // What a file may hold besides texts and text lists.
    enum Values {
        TextOnly, // no serialised value at all
        PlainValues, // serialised values of the plain types only
    };
    enum Verdict { Absent, Sound, NotRegular, Damaged };

    QzatSettings(const QString &path, Format format, Values values,
                 const QString &module = QString());
    QzatSettings(Format format, Scope scope, const QString &organization,
                 const QString &application, Values values, const QString &module = QString());
    // The native format, as the framework's constructor of that form takes it.
    QzatSettings(Scope scope, const QString &organization, const QString &application,
                 Values values, const QString &module = QString());

    // The verdict when the object was made; Damaged and NotRegular mean the file was refused.
    Verdict verdict() const { return m_verdict; }

    // What the framework would make of path: absent, a regular file (or a link to one) whose
    // values pass, an entry that is no regular file (a dangling link too), or a damaged file.
    static Verdict inspect(const QString &path, Values values);

    // The file the framework's settings object for this scope, organisation and application
    // names first; nothing of that file is opened.
    static QString scopedPath(Format format, Scope scope, const QString &organization,
                              const QString &application = QString());

private:
    struct Admission
    {
        QString path; // empty when nothing of the file may be read
        Verdict verdict;
    };
    static Admission admit(const QString &path, Values values, const QString &module);
    QzatSettings(const Admission &admission, Format format);
    Verdict m_verdict;
};

#endif // QZATSETTINGS_H
