/*
 * Watches for a modal window from the event loop, copies what a plot dialog shows into the
 * caller's record and then presses one of its buttons. judgePlot only arms the watcher and
 * returns, so it has to be called before the code that opens the dialog. The record is held by
 * bare pointer and must live until the dialog has been judged.
 */
#include "plotjudge.h"

#include "graphacceptancedialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>
#include <qwt_text.h>

void whenModal(QObject *owner, const std::function<void(QWidget *)> &check)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // One watcher serves one window, so it stops before check runs. It is deleted later
        // because the running lambda belongs to the timer's own connection.
        timer->stop();
        timer->deleteLater();
        check(modal);
    });
    timer->start();
}

void judgePlot(QObject *owner, PlotSeen *seen, bool accept, const QString &pngName)
{
    whenModal(owner, [seen, accept, pngName](QWidget *modal) {
        auto *dialog = qobject_cast<GraphAcceptanceDialog *>(modal);
        if (!dialog) {
            // Any other window uses up the watcher too and leaves the record untouched, so shown
            // keeps its false.
            modal->close();
            return;
        }
        seen->shown = true;
        seen->windowTitle = dialog->windowTitle();
        QwtPlot *plot = dialog->plot();
        seen->title = plot->title().text();
        seen->xTitle = plot->axisTitle(QwtPlot::xBottom).text();
        seen->yTitle = plot->axisTitle(QwtPlot::yLeft).text();
        seen->curveTitle = dialog->curve()->title().text();
        seen->xMin = plot->axisScaleDiv(QwtPlot::xBottom).lowerBound();
        seen->xMax = plot->axisScaleDiv(QwtPlot::xBottom).upperBound();
        seen->yMin = plot->axisScaleDiv(QwtPlot::yLeft).lowerBound();
        seen->yMax = plot->axisScaleDiv(QwtPlot::yLeft).upperBound();
        const QwtPlotCurve *curve = dialog->curve();
        seen->samples = int(curve->dataSize());
        // An empty curve has no sample to ask for. With 5 samples the last index is 4.
        if (curve->dataSize() > 0) {
            seen->firstX = curve->sample(0).x();
            seen->lastX = curve->sample(int(curve->dataSize()) - 1).x();
        }
        // A marker that is not attached to a plot has a null plot().
        seen->markerShown = dialog->marker()->plot() != nullptr;
        seen->markerX = dialog->marker()->xValue();
        seen->markerLabel = dialog->marker()->label().text();
        if (!pngName.isEmpty())
            dialog->grab().save(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                + pngName);
        // Pressed last, after all reading, since the click may close the dialog. Without the
        // button, reject() still ends it, so a caller blocked in exec() gets on.
        auto *button = dialog->findChild<QPushButton *>(accept ? QStringLiteral("okPushButton")
                                                               : QStringLiteral("errorPushButton"));
        if (button)
            button->click();
        else
            dialog->reject();
    });
}
