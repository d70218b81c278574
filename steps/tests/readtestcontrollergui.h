#ifndef READTESTCONTROLLERGUI_H
#define READTESTCONTROLLERGUI_H

#include "qzattagreadevent.h"

#include <QDialog>
#include <QMap>
#include <QStandardItemModel>
#include <QString>

#include <functional>

class QzatZatReader;
class Ui_ReadTestControllerGuiClass;

// Operator window of the read test: while shown the reader runs a cyclic inventory; every
// tag report adds the tag as a row or raises its count and plays the read sound. Stop/Start
// and Clear are the operator's; "Test OK" or "Error" ends the test.
class ReadTestControllerGui : public QDialog
{
    Q_OBJECT
public:
    explicit ReadTestControllerGui(QWidget *parent = nullptr);
    ~ReadTestControllerGui() override;

    Ui_ReadTestControllerGuiClass *form() const { return ui; }
    const QStandardItemModel &model() const { return tagModel; }
    // After exec: tag id text -> read count (only the reads after the last Clear).
    QMap<QString, qint32> readResult() const { return tagRows; }
    // Asked once the inventory has started, right before the window shows; false: it is not
    // shown, the inventory stops and exec returns 0. None: always shown.
    std::function<bool()> mayShow;

public slots:
    // One read test with the step's open reader: 1 when accepted ("Test OK" or the first
    // read), 0 when rejected ("Error", Esc, the close button).
    int exec(QzatZatReader *reader, uint soundIndex, bool proceedOnFirstRead);

private slots:
    void startStop();
    void clear();
    void cyclicInventorySlot(QzatGlobal::TagReadEvent tag);

private:
    using QDialog::exec;
    void resetTable();

    Ui_ReadTestControllerGuiClass *ui;
    QzatZatReader *reader = nullptr;
    uint soundIndex = 0;
    bool proceedOnFirstRead = false;
    bool running = false;
    QStandardItemModel tagModel;
    // While exec runs: the row of each tag; afterwards: its read count.
    QMap<QString, qint32> tagRows;
    // Tells the accepts posted by reads of one test from those of the next.
    quint64 testSerial = 0;
};

#endif // READTESTCONTROLLERGUI_H
