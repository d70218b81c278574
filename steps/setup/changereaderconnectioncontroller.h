#ifndef CHANGEREADERCONNECTIONCONTROLLER_H
#define CHANGEREADERCONNECTIONCONTROLLER_H

#include "controller.h"
#include "graphfilereader.h"
#include "qzattracemodule.h"

#include <QString>

// Some platform headers define "interface" as a macro; the record's field bears that name.
#ifdef interface
#    undef interface
#endif

class ChangeReaderConnectionControllerSettings;

// "Change Reader Connection": gives its own position and the later ones, up to the next
// change step, another reader connection. It does this when the graph is loaded and when its
// dialog is accepted; running it only succeeds.
class ChangeReaderConnectionController : public Controller, public QzatTraceModule
{
    Q_OBJECT
public:
    // One reader connection, copied by value.
    struct Settings
    {
        uint interface = 0; // 0 serial port, 1 TCP
        QString port; // serial port name, "COM" and a number
        QString address; // four dotted decimal octets, ":" and the port
    };
    // The keys of the step's graph group.
    static const GraphFields<Settings> &settingsFields();

    ChangeReaderConnectionController(uint index, uint count, QWidget *parentWidget,
                                     QObject *parent);
    ~ChangeReaderConnectionController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

    Settings connectionSettings() const { return settings; }
    ChangeReaderConnectionControllerSettings *settingsDialog() const { return dialog; }

public slots:
    void showSettings() override;

protected:
    void run() override;

private:
    void handOn();

    Settings settings;
    ChangeReaderConnectionControllerSettings *dialog;
};

#endif // CHANGEREADERCONNECTIONCONTROLLER_H
