#ifndef PRODUCTIONTASK_H
#define PRODUCTIONTASK_H

#include "controller.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTextOption>
#include <QWidget>

namespace Ui {
class ProductionTaskClass;
}

// The main window's row for one step: its key, state image, terminal, progress bar and the
// buttons Settings, Start From Here and Start Only This. It follows the step through the
// step's signals and asks for runs through its own, which the window forwards.
class ProductionTask : public QWidget
{
    Q_OBJECT
public:
    ProductionTask(Controller *controller, QWidget *parent = nullptr);
    ~ProductionTask() override;

    Controller *controller() const { return m_controller; }
    // Settings enabled by the step's flag; both start buttons exactly when ok.
    void setInitOk(bool ok);
    void showState(Controller::STATE state);

signals:
    void startFromHereRequest(uint index);
    void startOnlyRequest(uint index);
    void working();

public slots:
    void startFromHereClicked();
    void startOnlyClicked();
    void initStateChanged(bool initOk);
    void cleared();
    void errorMsg(QString msg);
    void message(QString msg);
    void stateChanged(Controller::STATE state);
    void progressExact(int percent);
    void progressFloating();
    void graphStarted();
    void graphStopped();

private:
    void clearTerminal();
    void appendToTerminal(const QString &text);
    void setBarValue(int value);

    Ui::ProductionTaskClass *ui;
    QPointer<Controller> m_controller; // not owned
    bool m_initOk = false;
    // How the terminal wraps lines unless a message holds a stretch too long to wrap by words.
    QTextOption::WrapMode m_wordWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    bool m_terminalWritten = false;
    // The terminal's font, and the same without shaping, which Latin-1 text needs none of.
    QFont m_shapedFont;
    QFont m_unshapedFont;
    QColor m_background; // the terminal's state colour; none before the first state
};

#endif // PRODUCTIONTASK_H
