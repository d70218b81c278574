#ifndef GPOTESTCONTROLLERGUI_H
#define GPOTESTCONTROLLERGUI_H

#include "gpotestcontroller.h"

#include <QDialog>
#include <QList>

#include <functional>

class QCheckBox;
class QTimer;
class QzatZatReader;
class Ui_GpoTestControllerGuiClass;

// Operator window of the GPO test: while shown, a single-shot timer drives the outputs under
// test in the step's pattern, one tick per test time, and 32 boxes show what the last tick
// switched on. Every way of closing switches the tested outputs off.
class GpoTestControllerGui : public QDialog
{
    Q_OBJECT
public:
    explicit GpoTestControllerGui(QWidget *parent = nullptr);
    ~GpoTestControllerGui() override;

    Ui_GpoTestControllerGuiClass *form() const { return ui; }
    QTimer *timer() const { return cycleTimer; }
    // Entry i is the indicator of GPIO i.
    QList<QCheckBox *> levelBoxes;
    // Asked once the outputs are prepared (all off), right before the window shows; false: it
    // is not shown and exec returns 0 with nothing more sent. None: always shown.
    std::function<bool()> mayShow;

public slots:
    // One test with the step's record and open reader: 1 for "Test OK", 0 for "Error" or any
    // other close, and 0 without showing the window when the reader refuses the set-up.
    int exec(GpoTestController::Settings *set, QzatZatReader *reader);
    void done(int r) override;

private slots:
    void cyclicTest();

private:
    using QDialog::exec;

    Ui_GpoTestControllerGuiClass *ui;
    GpoTestController::Settings *settings = nullptr;
    QzatZatReader *reader = nullptr;
    bool nextAllOn = true;
    bool running = false;
    quint32 chaserBit = 1;
    QTimer *cycleTimer;
};

#endif // GPOTESTCONTROLLERGUI_H
