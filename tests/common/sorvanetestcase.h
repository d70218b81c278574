#ifndef SORVANETESTCASE_H
#define SORVANETESTCASE_H

#include "answeringdialogs.h"
#include "ptypair.h"
#include "simreader.h"
#include "sorvane.h"

#include <QColor>
#include <QMap>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

// The reader's EEPROM port: answers the clear command as the reader's firmware does.
class EepromEnd : public QObject
{
public:
    bool open();
    // What the step opens.
    QString stepPort() const { return pair.first(); }

private:
    PtyPair pair;
    QSerialPort port;
};

// Keys of a flashing step at index that passes its check and runs the stand-in programmer
// (its image is written into graphFolder).
QMap<QString, QVariant> sambaKeys(const QString &graphFolder, int index);
// Keys of the graph "Flash with SamBa,Clear EEPROM": the flashing step as sambaKeys() makes
// it, the EEPROM step on eeprom's port.
QMap<QString, QVariant> flashThenClearKeys(const QString &graphFolder, const EepromEnd &eeprom);
// The simulated reader's TCP address.
QString tcp(quint16 port);

// Base of the tests of the application object: each test function gets a folder of its own
// with a report folder in it, the application object is made on demand and answers through
// AnsweringDialogs, and one simulated reader listens on TCP for the whole test.
class SorvaneTestCase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

protected:
    // A new application object answering through the script.
    Sorvane *makeApp();
    // Writes a graph file; tasks and groups as given, [Graph] keys from graph.
    QString writeGraph(const QString &name, const QString &tasks,
                       const QMap<QString, QVariant> &graph,
                       const QMap<QString, QVariant> &extra = {});
    bool waitForRunEnd(Sorvane *app, int timeoutMs = 30000);
    QStringList reportFiles() const;
    QColor stripColour(Sorvane *app) const;
    QString startAllText(Sorvane *app) const;

    QTemporaryDir tmp;
    QString dir;
    QString reports;
    AnsweringDialogs *dialogs = nullptr;
    Sorvane *app = nullptr;
    SimReader sim;
    quint16 simPort = 0;
};

#endif // SORVANETESTCASE_H
