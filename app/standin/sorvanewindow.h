/*
 * Declares a main window that shows a list of steps and leaves the work to others. State comes in
 * through the setters and the graph started and stopped calls; the operator's wishes are declared
 * as signals, some with a step index.
 */
#ifndef SORVANEWINDOW_H
#define SORVANEWINDOW_H

// Temporary stand-in until the main window is merged.
#include <QList>
#include <QMainWindow>

// Declarations are enough while this header only handles pointers; code that uses their members
// needs the full headers.
class Controller;
class QLabel;
class QPushButton;
class QToolButton;

class SorvaneWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit SorvaneWindow(QWidget *parent = nullptr);
    void setTasks(const QList<Controller *> &steps);
    void clearTasks();
    void setStartAllEnabled(bool on);
    void setSaveEnabled(bool on);
    void setEditEnabled(bool on);
    void setSettingsEnabled(bool on);
    void setStartAllMode(bool startAll);
    void setGraphStarted();
    void setGraphStopped(bool ok);
    void addDock(const QString &title, QWidget *widget);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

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

private:
    void setStrip(const QColor &colour);
    // These pointers have no initialiser, unlike rows, so they must be set before anything reads
    // them.
    QPushButton *startAll;
    QToolButton *save;
    QToolButton *edit;
    QToolButton *settings;
    QLabel *status;
    int rows = 0;
};

#endif
