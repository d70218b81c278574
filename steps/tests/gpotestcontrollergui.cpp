#include "gpotestcontrollergui.h"
#include "ui_gpotestcontrollergui.h"

#include "qzatzatreader.h"
#include "sorvaneresources.h"

#include <QMetaType>
#include <QTimer>

#include <climits>

GpoTestControllerGui::GpoTestControllerGui(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_GpoTestControllerGuiClass)
    , cycleTimer(new QTimer(this))
{
    SorvaneResources::init();
    qRegisterMetaType<QzatZatReader *>("QzatZatReader*");
    ui->setupUi(this);
    connect(ui->okPushButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->errorPushButton, &QPushButton::clicked, this, &QDialog::reject);
    for (int i = 0; i < 32; ++i)
        levelBoxes.append(findChild<QCheckBox *>(QStringLiteral("gpio%1LevelBox").arg(i)));
    cycleTimer->setSingleShot(true);
    cycleTimer->setInterval(250);
    connect(cycleTimer, &QTimer::timeout, this, &GpoTestControllerGui::cyclicTest);
}

GpoTestControllerGui::~GpoTestControllerGui()
{
    delete ui;
}

int GpoTestControllerGui::exec(GpoTestController::Settings *set, QzatZatReader *reader)
{
    settings = set;
    this->reader = reader;
    for (int i = 0; i < 32; ++i) {
        levelBoxes.at(i)->setChecked(false);
        levelBoxes.at(i)->setEnabled(set->gpoMask & (quint32(1) << i));
    }
    // QTimer takes a signed interval: a longer time than it can hold waits as long as it can.
    cycleTimer->setInterval(int(qMin<quint32>(set->testTime, quint32(INT_MAX))));
    nextAllOn = true;
    running = true;
    chaserBit = 1;
    cycleTimer->start();

    // The exchanges block without processing events: no tick comes before the window shows.
    if (!reader || reader->setGPIODirection(set->gpoMask) != 0 || reader->setGPIO(0) != 0
        || (mayShow && !mayShow())) {
        cycleTimer->stop();
        running = false;
        this->reader = nullptr;
        return QDialog::Rejected;
    }
    const int r = QDialog::exec();
    // The step deletes the reader next.
    this->reader = nullptr;
    return r;
}

void GpoTestControllerGui::done(int r)
{
    // A close outside a test (no reader) has no outputs to switch off.
    if (running && reader && settings)
        reader->clearGPIO(settings->gpoMask);
    running = false;
    QDialog::done(r);
}

void GpoTestControllerGui::cyclicTest()
{
    // A tick left over from a closed window must not reach the reader, which may be gone.
    if (!running)
        return;

    quint32 shown = 0;
    const quint32 mask = settings->gpoMask;
    switch (settings->gpoMode) {
    case 0:
        if (nextAllOn) {
            reader->setGPIO(mask);
            shown = mask;
        } else {
            reader->clearGPIO(mask);
        }
        nextAllOn = !nextAllOn;
        break;
    case 1:
        reader->clearGPIO(chaserBit);
        for (int moves = 0; moves < 32; ++moves) {
            chaserBit = (chaserBit << 1) | (chaserBit >> 31);
            if (chaserBit & mask)
                break;
        }
        reader->setGPIO(chaserBit);
        shown = chaserBit;
        break;
    default:
        break;
    }

    for (int i = 0; i < 32; ++i)
        levelBoxes.at(i)->setChecked(shown & (quint32(1) << i));

    if (running)
        cycleTimer->start();
}
