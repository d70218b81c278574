#ifndef QUILLONCONTROLLER_H
#define QUILLONCONTROLLER_H

#include "controller.h"
#include "qzattracemodule.h"

// "Quillon Test": hands the reader to the configuration program.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class QuillonController : public Controller, public QzatTraceModule
{
    Q_OBJECT
public:
    QuillonController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~QuillonController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected:
    void run() override;
};

#endif // QUILLONCONTROLLER_H
