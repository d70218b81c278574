/*
 * Shows a modal progress bar that either counts up to a maximum or swings back and forth while
 * work goes on. The bar is moved by the caller, through the increase and progressChanged methods,
 * or in busy mode by a timer that runs only while the dialog is visible. In busy mode the bar's
 * inverted appearance doubles as the direction flag. The stop button merely sets a flag, which the
 * caller has to query.
 */
#include "qzatprogressdialog.h"
#include "ui_qzatprogressdialog.h"

#include <QTimer>
#include <QtGlobal>

QzatProgressDialog::QzatProgressDialog(const QString &text, int mode, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_QzatProgressDialogClass)
    , m_mode(mode)
    , m_text(text)
{
    ui->setupUi(this);
    setModal(true);
    setWindowTitle(tr("Progress"));

    ui->label->setText(m_text);
    ui->progressBar->setValue(0);
    ui->stopToolButton->setVisible(m_stopButtonVisible);
    connect(ui->stopToolButton, &QToolButton::clicked, this,
            &QzatProgressDialog::stopButtonClicked);

    if (m_mode == CountedMode) {
        ui->progressBar->setRange(0, m_countedMaximum);
        ui->progressBar->setTextVisible(true);
    } else if (m_mode == BusyMode) {
        ui->progressBar->setTextVisible(false);
        ui->progressBar->setRange(0, 100);
    }

    m_selfIncrement = false;
    m_timer = new QTimer(this);
    m_timer->setInterval(TimerInterval);
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, &QzatProgressDialog::doSelfIncrement);
}

QzatProgressDialog::~QzatProgressDialog()
{
    // The timer's slot uses ui, so the timer is stopped before ui is deleted.
    m_timer->stop();
    QDialog::setVisible(false);
    delete ui;
}

// Takes effect the next time the dialog is shown; a timer already running is neither started nor
// stopped here.
void QzatProgressDialog::setSelfIncrement(bool selfIncrement)
{
    m_selfIncrement = selfIncrement;
}

void QzatProgressDialog::setStopButtonVisible(bool visible)
{
    m_stopButtonVisible = visible;
    ui->stopToolButton->setVisible(visible);
    repaint();
}

bool QzatProgressDialog::wasStopped() const
{
    // Showing the dialog again does not clear the flag.
    return m_stopped;
}

void QzatProgressDialog::setVisible(bool visible)
{
    // Each showing starts again from 0 and in the rising direction, whatever state the bar was
    // left in.
    if (visible) {
        ui->progressBar->setValue(0);
        ui->progressBar->setInvertedAppearance(false);
        if (m_mode == BusyMode && m_selfIncrement)
            m_timer->start();
    } else {
        m_timer->stop();
    }
    QDialog::setVisible(visible);
}

void QzatProgressDialog::resetPorgressBar()
{
    ui->progressBar->setValue(0);
    ui->progressBar->repaint();
}

void QzatProgressDialog::increasePorgressBar()
{
    QProgressBar *bar = ui->progressBar;
    if (m_mode == CountedMode) {
        // At the maximum further calls do nothing, so extra steps neither wrap around nor leave
        // the range.
        if (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + 1);
            // Paints at once, so the step is visible even if the caller does not return to the
            // event loop.
            bar->repaint();
        }
    } else if (m_mode == BusyMode) {
        // Clamped to the range so that a range that is not a multiple of the step still
        // reaches its end and turns.
        if (!bar->invertedAppearance()) {
            bar->setValue(qMin(bar->value() + BusyStep, bar->maximum()));
            if (bar->value() == bar->maximum())
                bar->setInvertedAppearance(true);
        } else {
            bar->setValue(qMax(bar->value() - BusyStep, bar->minimum()));
            if (bar->value() == bar->minimum())
                bar->setInvertedAppearance(false);
        }
        bar->repaint();
    }
}

void QzatProgressDialog::progressChanged(int steps, int overall)
{
    // A negative total would drag the bar's minimum below 0 for good (the bar keeps
    // minimum <= maximum); an empty total is shown as a bar without range.
    ui->progressBar->setInvertedAppearance(false);
    // The range is set before the value because QProgressBar ignores a value outside its range:
    // for 30 of 200, the 30 would be lost if the old maximum were 20.
    ui->progressBar->setRange(0, qMax(overall, 0));
    ui->progressBar->setValue(steps);
}

void QzatProgressDialog::doSelfIncrement()
{
    QProgressBar *bar = ui->progressBar;
    if (!bar->invertedAppearance()) {
        // The bar moves before the ends are tested, so a fresh bar at 0 first rises by one step
        // and does not turn round at once.
        if (bar->value() < bar->maximum())
            bar->setValue(qMin(bar->value() + BusyStep, bar->maximum()));
    } else {
        if (bar->value() > 0)
            bar->setValue(qMax(bar->value() - BusyStep, 0));
    }
    // Reaching either end flips the direction for the next tick: a bar in the range 0 to 100 turns
    // at 100, falls to 0 and rises again.
    if (bar->value() == bar->maximum() || bar->value() == 0)
        bar->setInvertedAppearance(!bar->invertedAppearance());
}

void QzatProgressDialog::stopButtonClicked()
{
    // Neither closes the dialog nor ends the work. The click arrives only if events are processed
    // while the work runs.
    m_stopped = true;
}
