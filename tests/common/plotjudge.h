#ifndef PLOTJUDGE_H
#define PLOTJUDGE_H

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// Runs check on the next modal widget as soon as one is shown (polled by a zero-delay timer).
// The watcher is a child of owner, so one that never saw a dialog goes with the test's fixture.
void whenModal(QObject *owner, const std::function<void(QWidget *)> &check);

// What the operator saw in a GraphAcceptanceDialog.
struct PlotSeen
{
    bool shown = false;
    QString windowTitle;
    QString title;
    QString xTitle;
    QString yTitle;
    QString curveTitle;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int samples = -1;
    double firstX = 0, lastX = 0;
    bool markerShown = false;
    double markerX = 0;
    QString markerLabel;
};

// Judges the next GraphAcceptanceDialog: records what it shows, saves a picture of it in the
// test's build folder (when pngName is given) and presses "Test OK" or "Error". Any other
// modal widget is closed.
void judgePlot(QObject *owner, PlotSeen *seen, bool accept, const QString &pngName = QString());

#endif // PLOTJUDGE_H
