#ifndef QZATPROGRESSDIALOG_H
#define QZATPROGRESSDIALOG_H

#include <QDialog>
#include <QString>

class QTimer;
class Ui_QzatProgressDialogClass;

// Modal window for a wait that the caller polls itself. It never blocks and never closes
// itself: the caller shows it, keeps the event loop running, reads wasStopped() and hides it.
// Mode 0 counts steps of a total; mode 1 is busy: a timer sweeps the bar to and fro.
class QzatProgressDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { CountedMode = 0, BusyMode = 1 };

    explicit QzatProgressDialog(const QString &text, int mode, QWidget *parent = nullptr);
    ~QzatProgressDialog() override;

    // Takes effect the next time the dialog is shown.
    void setSelfIncrement(bool selfIncrement);
    void setStopButtonVisible(bool visible);
    bool wasStopped() const;

public slots:
    void setVisible(bool visible) override;
    void resetPorgressBar();
    void increasePorgressBar();
    void progressChanged(int steps, int overall);

private slots:
    void doSelfIncrement();
    void stopButtonClicked();

private:
    static const int BusyStep = 2;
    static const int TimerInterval = 25;

    Ui_QzatProgressDialogClass *ui;
    int m_mode;
    bool m_stopButtonVisible = false;
    QString m_text;
    int m_countedMaximum = 1;
    bool m_stopped = false;
    bool m_selfIncrement = false;
    QTimer *m_timer;
};

#endif // QZATPROGRESSDIALOG_H
