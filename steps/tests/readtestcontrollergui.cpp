/*
 * Counts tag reads during one test and returns the operator's verdict. exec empties the table,
 * connects the reader's signal, starts the inventory and blocks in the dialog; a read then arrives
 * in cyclicInventorySlot, which finds the tag's row through tagRows and raises its count. During a
 * test tagRows and tagModel must change together, since the map holds row numbers of the model.
 */
#include "readtestcontrollergui.h"
#include "ui_readtestcontrollergui.h"

#include "qzatzatreader.h"
#include "sorvaneresources.h"
#include "soundmanager.h"

#include <QHeaderView>
#include <QIcon>
#include <QMetaType>
#include <QTimer>

namespace {

const int CountRole = Qt::UserRole; // 256: the count the window reports, never the text

} // namespace

ReadTestControllerGui::ReadTestControllerGui(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_ReadTestControllerGuiClass)
{
    SorvaneResources::init();
    qRegisterMetaType<QzatZatReader *>("QzatZatReader*");
    qRegisterMetaType<QzatGlobal::TagReadEvent>("QzatGlobal::TagReadEvent");
    ui->setupUi(this);
    connect(ui->startButton, &QPushButton::clicked, this, &ReadTestControllerGui::startStop);
    connect(ui->clearButton, &QPushButton::clicked, this, &ReadTestControllerGui::clear);
    connect(ui->okPushButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->errorPushButton, &QPushButton::clicked, this, &QDialog::reject);
    ui->okPushButton->setDefault(true);
    ui->tagTableView->setModel(&tagModel);
}

ReadTestControllerGui::~ReadTestControllerGui()
{
    // The view goes before the model it shows.
    delete ui->tagTableView;
    delete ui;
}

void ReadTestControllerGui::resetTable()
{
    tagRows.clear();
    // This drops the columns and header labels along with the rows, so they are set up again
    // before the widths.
    tagModel.clear();
    tagModel.setColumnCount(2);
    tagModel.setHorizontalHeaderLabels({tr("TagId"), tr("Count")});
    ui->tagTableView->setColumnWidth(0, 250);
    ui->tagTableView->setColumnWidth(1, 25);
    ui->tagTableView->horizontalHeader()->setStretchLastSection(true);
}

void ReadTestControllerGui::clear()
{
    resetTable();
}

int ReadTestControllerGui::exec(QzatZatReader *reader, uint soundIndex, bool proceedOnFirstRead)
{
    ++testSerial;
    // startStop is a toggle: with this flag left true it would stop the inventory instead of
    // starting it.
    running = false;
    resetTable();
    this->soundIndex = soundIndex;
    this->reader = reader;
    this->proceedOnFirstRead = proceedOnFirstRead;
    if (reader)
        connect(reader, &QzatReaderInterface::cyclicInventory, this,
                &ReadTestControllerGui::cyclicInventorySlot);
    startStop();

    // Without a mayShow the window is shown. When it refuses, the inventory already runs and is
    // stopped by the same steps as after a normal close.
    const int r = !mayShow || mayShow() ? QDialog::exec() : int(QDialog::Rejected);

    // Skipped when the operator has already pressed Stop, as the toggle would start the inventory
    // again.
    if (running)
        startStop();
    if (reader)
        disconnect(reader, &QzatReaderInterface::cyclicInventory, this,
                   &ReadTestControllerGui::cyclicInventorySlot);
    // Reads still on their way belong to this test only.
    ++testSerial;
    // From here the map holds counts instead of row numbers: a tag in row 2 that was read 5 times
    // changes from 2 to 5. The slot must therefore be disconnected first, and resetTable must run
    // before the next read.
    for (auto it = tagRows.begin(); it != tagRows.end(); ++it) {
        const QStandardItem *count = tagModel.item(it.value(), 1);
        it.value() = count ? qint32(count->data(CountRole).toUInt()) : 0;
    }
    this->reader = nullptr;
    return r;
}

void ReadTestControllerGui::startStop()
{
    // The reply is not judged: the button follows the operator's wish.
    if (running) {
        if (reader)
            reader->stopCyclicInventory();
        ui->startButton->setText(tr("Start"));
        ui->startButton->setIcon(QIcon(QStringLiteral(":/button/start")));
        running = false;
    } else {
        if (reader)
            reader->startCyclicInventory(0);
        ui->startButton->setText(tr("Stop"));
        ui->startButton->setIcon(QIcon(QStringLiteral(":/button/stop")));
        running = true;
    }
}

void ReadTestControllerGui::cyclicInventorySlot(QzatGlobal::TagReadEvent tag)
{
    const QString id = tag.tagIdText;
    auto row = tagRows.constFind(id);
    if (row == tagRows.constEnd()) {
        auto *idItem = new QStandardItem(id);
        auto *countItem = new QStandardItem(QStringLiteral("0"));
        countItem->setData(QVariant(uint(0)), CountRole);
        // The row number is taken before the append: with three rows present the new tag gets row
        // 3. Sorting the model or removing single rows would make the stored numbers wrong.
        row = tagRows.insert(id, tagModel.rowCount());
        tagModel.appendRow({idItem, countItem});
    }
    QStandardItem *countItem = tagModel.item(row.value(), 1);
    const uint n = countItem->data(CountRole).toUInt() + 1;
    countItem->setData(QVariant(n), CountRole);
    countItem->setText(QString::number(n));

    if (SoundManager::instance())
        SoundManager::instance()->playSound(int(soundIndex));

    if (proceedOnFirstRead) {
        // The close waits for the event loop, so this slot returns first. Several reads may queue
        // several closes; the serial and the visibility check keep a late one from accepting a
        // later test or a closed window.
        const quint64 serial = testSerial;
        QTimer::singleShot(0, this, [this, serial] {
            if (serial == testSerial && isVisible())
                accept();
        });
    }
}
