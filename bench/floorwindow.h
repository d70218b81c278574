#ifndef FLOORWINDOW_H
#define FLOORWINDOW_H

#include <QColor>
#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStyle;
class QTableWidget;
class QTextBrowser;
class Sorvane;

namespace Ui {
class SorvaneWindowClass;
}

// One thing the station's window was told during a run: a row's change, the report's, the
// run's start or end, or a repaint pass of the window (an event loop turn that painted).
struct FloorChange
{
    enum Kind {
        Cleared,
        Text,
        State, // number: the step's state
        Percent,
        Floating,
        RunStarted,
        RunStopped,
        ReportStarted,
        ReportKey, // name, text: a line of reader information, new or changed
        ReportResult, // name, number: whether the step passed
        ReportFinished,
        Turn,
    };
    FloorChange(Kind kind, int row = -1, int number = 0, QString name = {}, QString text = {})
        : kind(kind)
        , row(row)
        , number(number)
        , name(std::move(name))
        , text(std::move(text))
    { }

    Kind kind;
    int row;
    int number;
    QString name;
    QString text;
};

// What the station's window was told during one run: the changes before the first step
// started, then those of each step, from its start to the next one's.
struct FloorScript
{
    QVector<FloorChange> opening;
    QVector<QVector<FloorChange>> steps;

    // Records what app's window is told while run() runs; false when run() failed.
    bool record(Sorvane &app, const std::function<bool()> &run);
};

// The main window's row of plain widgets, as its form has it: a row of 160 pixels holding a
// framed panel in the form's colours, the state image, the three buttons with their icons,
// the bold title, a terminal in the form's font, a progress bar and the three separators.
struct FloorRow
{
    QWidget *widget = nullptr;
    QLabel *image = nullptr;
    QTextBrowser *terminal = nullptr;
    QProgressBar *bar = nullptr;
    QVector<QPushButton *> buttons;
    QColor background; // the terminal's state colour; none before the first state
};
FloorRow floorRow(const QString &title, const QStringList &lines);

// The station's window built of plain Qt widgets: its form's frame (tool buttons, Start All,
// the scrolled list, the colour strip), one plain row per step and a plain table for the
// report in a dock, shown the changes of a FloorScript as the station's window shows them,
// following the running row the same way. The yardstick for what the station's own drawing
// costs.
class FloorWindow
{
public:
    // The rows' titles and terminal lines, and the station window's size.
    FloorWindow(const QStringList &titles, const QList<QStringList> &lines, const QSize &size);
    ~FloorWindow();
    FloorWindow(const FloorWindow &) = delete;
    FloorWindow &operator=(const FloorWindow &) = delete;

    QMainWindow *window() { return &m_window; }
    void apply(const FloorChange &change);

private:
    void showState(FloorRow &row, int state);
    void setRunning(bool running);
    void appendBand(const QString &text, bool header);

    // The program's style without what it keeps: outlives the widgets that draw with it.
    std::unique_ptr<QStyle> m_plain;
    QMainWindow m_window;
    std::unique_ptr<Ui::SorvaneWindowClass> m_ui;
    QVector<FloorRow> m_rows;
    QTableWidget *m_report = nullptr;
    QLabel *m_reportIcon = nullptr;
    QLabel *m_reportState = nullptr;
    QStringList m_keys; // the report's lines of reader information, in order
    const QIcon m_startIcon{QStringLiteral(":/button/start")};
    const QIcon m_stopIcon{QStringLiteral(":/button/stop")};
};

#endif // FLOORWINDOW_H
