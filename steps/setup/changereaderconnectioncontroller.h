#ifndef CHANGEREADERCONNECTIONCONTROLLER_H
#define CHANGEREADERCONNECTIONCONTROLLER_H

#include "controller.h"
#include "qzattracemodule.h"
#include "readerconnection.h"

#include <QString>

class ChangeReaderConnectionControllerSettings;
template<class Record>
class GraphFields;

// "Change Reader Connection": gives its own position and the later ones, up to the next
// change step, another reader connection. It does this when the graph is loaded and when its
// dialog is accepted; running it only succeeds.
class ChangeReaderConnectionController : public Controller, public QzatTraceModule
{
    Q_OBJECT
public:
    // One reader connection, copied by value.
    using Settings = ReaderConnection;
    // The keys of the step's graph group.
    static const GraphFields<Settings> &settingsFields();

    ChangeReaderConnectionController(uint index, uint count, QWidget *parentWidget,
                                     QObject *parent);
    ~ChangeReaderConnectionController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

    Settings currentSettings() const { return settings; }
    ChangeReaderConnectionControllerSettings *dialog();

public slots:
    void showSettings() override;

protected:
    void run() override;

private:
    void handOn();

    Settings settings;
    StepWindow<ChangeReaderConnectionControllerSettings> settingsDialog;
};

#endif // CHANGEREADERCONNECTIONCONTROLLER_H
