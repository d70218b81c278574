#ifndef SORVANEWINDOW_H
#define SORVANEWINDOW_H

#include <QIcon>
#include <QList>
#include <QMainWindow>

class Controller;
class ProductionTask;

namespace Ui {
class SorvaneWindowClass;
}

// The program's main window: graph tool buttons, Start All, one row per step and the run's
// colour strip. It holds no graph logic: every button becomes a request signal, and the
// application object drives it through the operations below.
class SorvaneWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit SorvaneWindow(QWidget *parent = nullptr);
    ~SorvaneWindow() override;

    // One new row per step, in order, replacing the rows of the previous graph.
    void setTasks(const QList<Controller *> &tasks);
    void clearTasks();
    // Nested pairs: while held, the rows' list is hidden, so that rows are created, filled
    // with their steps' first messages and removed without a layout pass or a text layout
    // each; the last release shows the list again, laid out once.
    void holdRows(bool hold);
    QList<ProductionTask *> tasks() const { return m_tasks; }

    void setStartAllEnabled(bool enabled);
    void setSaveEnabled(bool enabled);
    void setEditEnabled(bool enabled);
    void setSettingsEnabled(bool enabled);
    // true: "Start All"; false: "Stop Report" while a report record is open.
    void setStartAllMode(bool startAll);
    void setGraphStarted();
    void setGraphStopped(bool ok);
    void addDock(const QString &title, QWidget *widget);

signals:
    void aboutToClose();
    void createGraphRequest();
    void loadGraphRequest();
    void saveGraphRequest();
    void editGraphRequest();
    void settingsRequest();
    void startAllRequest();
    void startFromHereRequest(uint index);
    void startOnlyRequest(uint index);
    void graphStarted();
    void graphStopped();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void controllerWorking();

private:
    void colourStrip(const QColor &colour);

    Ui::SorvaneWindowClass *ui;
    // Made once: a new icon at every run would add its pictures to the pixmap cache again.
    const QIcon m_startIcon{QStringLiteral(":/button/start")};
    const QIcon m_stopIcon{QStringLiteral(":/button/stop")};
    QList<ProductionTask *> m_tasks;
    int m_rowHolds = 0;
    bool m_listShownBeforeHold = true;
};

#endif // SORVANEWINDOW_H
