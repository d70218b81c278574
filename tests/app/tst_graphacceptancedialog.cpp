/*
 * Opens a graph dialog modally and checks what it draws, which marker it shows and whether it
 * returns true or false for each way of closing it. exec() blocks until the dialog closes, so the
 * tests hand their checks and the closing action to runOpen(), which has a timer run them inside
 * the dialog's own event loop. Values needed afterwards are copied into local variables of the
 * test and compared once exec() has returned. The last test reaches the same slot by name through
 * the meta-object, which fixes the argument lists that can be invoked that way.
 */
#include "graphacceptancedialog.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>
#include <qwt_text.h>

#include <functional>

class tst_GraphAcceptanceDialog : public QObject
{
    Q_OBJECT

private slots:
    void drawsTitlesScalesAndCurve();
    // Qt Test calls the function with the _data suffix first and then runs the test of the same
    // name once per row.
    void markerLabel_data();
    void markerLabel();
    void markerOfAnEarlierCallDisappears();
    void verdict_data();
    void verdict();
    void callableThroughMetaObject();

private:
    // Runs exec() of the dialog; while it is open, inspect() looks at it and act() ends it.
    static bool runOpen(GraphAcceptanceDialog &dialog, const std::function<bool()> &call,
                        const std::function<void(GraphAcceptanceDialog *)> &inspect,
                        const std::function<void(GraphAcceptanceDialog *)> &act);
    static QVector<double> ramp(int count, double start, double step);
};

bool tst_GraphAcceptanceDialog::runOpen(GraphAcceptanceDialog &dialog,
                                        const std::function<bool()> &call,
                                        const std::function<void(GraphAcceptanceDialog *)> &inspect,
                                        const std::function<void(GraphAcceptanceDialog *)> &act)
{
    bool seen = false;
    // The timer must be queued before call(), because call() does not return until the dialog is
    // closed. Capturing by reference works since the lambda runs while call() is still on the
    // stack.
    QTimer::singleShot(0, &dialog, [&] {
        auto *open = qobject_cast<GraphAcceptanceDialog *>(QApplication::activeModalWidget());
        // Without an active modal dialog of this type, neither inspect() nor act() runs; reject()
        // ends a dialog that is open but not active, so that the test does not hang.
        if (!open) {
            dialog.reject();
            return;
        }
        seen = true;
        // inspect may be passed as nullptr, which gives an empty function that must not be called;
        // act has no such check and is required.
        if (inspect)
            inspect(open);
        act(open);
    });
    const bool result = call();
    if (!seen)
        qWarning("the dialog was not open as the active modal widget");
    return result;
}

QVector<double> tst_GraphAcceptanceDialog::ramp(int count, double start, double step)
{
    QVector<double> values;
    // Each value is computed from the start rather than from its predecessor, so rounding errors
    // do not add up. ramp(3, 0, 1) gives 0, 1, 2, and a count of 0 gives an empty vector.
    for (int i = 0; i < count; ++i)
        values.append(start + step * i);
    return values;
}

static void clickOk(GraphAcceptanceDialog *d)
{
    // The button is found by its object name, so renaming it in the dialog breaks the tests that
    // close it this way.
    d->findChild<QPushButton *>("okPushButton")->click();
}

void tst_GraphAcceptanceDialog::drawsTitlesScalesAndCurve()
{
    GraphAcceptanceDialog dialog;
    dialog.setWindowTitle("Spectrum Analyzer Measurement");
    dialog.resize(983, 701);

    // More x values than y values: only the pairs are drawn. Some y values lie far outside
    // the range, which must not widen the axes.
    QVector<double> xs = ramp(2001, 865.0, 0.001);
    // The last y value is -90 + 0.05 * 1999 = 9.95, so apart from the two outliers set below the
    // curve stays within -100 to 10.
    QVector<double> ys = ramp(2000, -90.0, 0.05);
    ys[10] = 500.0;
    ys[20] = -500.0;

    bool result = runOpen(
            dialog,
            [&] {
                return dialog.exec("Peak -12.5 dBm", "Frequency (MHz)", "Spectrum (dBm)", 865.0,
                                   867.0, -100.0, 10.0, xs, ys, true, 866.3, "Marker at %1");
            },
            [&](GraphAcceptanceDialog *d) {
                QwtPlot *plot = d->plot();
                // A failing check returns from this lambda only; runOpen() then still calls act(),
                // so the dialog closes and the test ends with the failure recorded.
                QCOMPARE(plot->title().text(), QString("Peak -12.5 dBm"));
                QCOMPARE(plot->axisTitle(QwtPlot::xBottom).text(), QString("Frequency (MHz)"));
                QCOMPARE(plot->axisTitle(QwtPlot::yLeft).text(), QString("Spectrum (dBm)"));
                QCOMPARE(plot->axisScaleDiv(QwtPlot::xBottom).lowerBound(), 865.0);
                QCOMPARE(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 867.0);
                QCOMPARE(plot->axisScaleDiv(QwtPlot::yLeft).lowerBound(), -100.0);
                QCOMPARE(plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 10.0);
                QVERIFY(!plot->axisAutoScale(QwtPlot::yLeft));

                QwtPlotCurve *curve = d->curve();
                QCOMPARE(curve->plot(), plot);
                // 2001 x values and 2000 y values make 2000 points; the last x value, 867.0, has
                // no partner and is dropped.
                QCOMPARE(int(curve->dataSize()), 2000);
                QCOMPARE(curve->sample(0), QPointF(865.0, -90.0));
                QCOMPARE(curve->sample(1999).x(), xs[1999]);
                QCOMPARE(curve->sample(1999).y(), ys[1999]);
                // The curve takes its title from the window title set before exec(), not from the
                // plot title passed to it.
                QCOMPARE(curve->title().text(), QString("Spectrum Analyzer Measurement"));
                QCOMPARE(curve->pen().color(), QColor(Qt::red));
                QVERIFY(curve->testRenderHint(QwtPlotItem::RenderAntialiased));

                QCOMPARE(d->marker()->plot(), plot);
                QCOMPARE(d->marker()->xValue(), 866.3);
                QCOMPARE(d->marker()->lineStyle(), QwtPlotMarker::VLine);
                QCOMPARE(d->marker()->label().text(), QString("Marker at 866.3"));

                auto *ok = d->findChild<QPushButton *>("okPushButton");
                QVERIFY(ok->isDefault());
                QCOMPARE(ok->text(), QString("Test OK"));
                QCOMPARE(d->findChild<QPushButton *>("errorPushButton")->text(), QString("Error"));

                // The picture is written next to the test executable and replaces the one from the
                // previous run.
                const QString path = QDir(QCoreApplication::applicationDirPath())
                                             .filePath("graphacceptancedialog.png");
                QVERIFY(d->grab().save(path, "PNG"));
            },
            clickOk);
    QVERIFY(result);
}

void tst_GraphAcceptanceDialog::markerLabel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("position");
    QTest::addColumn<QString>("label");
    QTest::newRow("short") << "Marker at %1" << 866.3 << "Marker at 866.3";
    // The position is shortened to six significant digits: 866.123456 becomes 866.123.
    QTest::newRow("six significant digits") << "Marker at %1" << 866.123456 << "Marker at 866.123";
    // Six digits cannot write out 866300000, so the number switches to exponent form, 8.663e+08.
    QTest::newRow("exponent when shorter") << "%1 Hz" << 866300000.0 << "8.663e+08 Hz";
    QTest::newRow("no placeholder") << "Carrier" << 1.0 << "Carrier";
    QTest::newRow("empty") << "" << 2.0 << "";
}

void tst_GraphAcceptanceDialog::markerLabel()
{
    QFETCH(QString, name);
    QFETCH(double, position);
    QFETCH(QString, label);

    GraphAcceptanceDialog dialog;
    QString seen;
    runOpen(
            dialog,
            [&] { return dialog.exec("t", "x", "y", 0, 1, 0, 1, {}, {}, true, position, name); },
            [&](GraphAcceptanceDialog *d) { seen = d->marker()->label().text(); }, clickOk);
    QCOMPARE(seen, label);
}

void tst_GraphAcceptanceDialog::markerOfAnEarlierCallDisappears()
{
    // Both calls must use the same dialog object, since the test is about state left over from the
    // first one.
    GraphAcceptanceDialog dialog;
    const QVector<double> xs = ramp(10, 0, 1);
    const QVector<double> ys = ramp(10, 0, 2);
    runOpen(
            dialog, [&] { return dialog.exec("a", "x", "y", 0, 10, 0, 20, xs, ys, true, 4.0); },
            nullptr, clickOk);
    // These start values fail both checks at the end, so the test cannot pass if the second
    // inspection never runs.
    bool markerShown = true;
    int points = -1;
    runOpen(
            dialog,
            [&] {
                // Leaving out the marker arguments means no marker is wanted. The three points
                // must also replace the ten of the first call, not be added to them.
                return dialog.exec("Reflected Power", "Frequency (MHz)", "Reflected Power (dBm)", 0,
                                   10, 0, 20, ramp(3, 0, 1), ramp(3, 0, 1));
            },
            [&](GraphAcceptanceDialog *d) {
                // The marker object outlives the first call; having no plot is what tells that it
                // is no longer shown.
                markerShown = d->marker()->plot() != nullptr;
                points = int(d->curve()->dataSize());
            },
            clickOk);
    QVERIFY(!markerShown);
    QCOMPARE(points, 3);
}

void tst_GraphAcceptanceDialog::verdict_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Test OK") << "ok" << true;
    QTest::newRow("Error") << "error" << false;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("Enter at once") << "enter" << true;
    QTest::newRow("window closed") << "close" << false;
}

void tst_GraphAcceptanceDialog::verdict()
{
    QFETCH(QString, how);
    QFETCH(bool, accepted);

    QWidget owner;
    // The dialog belongs to owner, whose destructor deletes it at the end of the test, so there is
    // no delete here.
    auto *dialog = new GraphAcceptanceDialog(&owner);
    const bool result = runOpen(
            *dialog, [&] { return dialog->exec("t", "x", "y", 0, 1, 0, 1, {0.5}, {0.5}); }, nullptr,
            [&](GraphAcceptanceDialog *d) {
                // Return goes to the widget that has the focus, as a real key press would, and to
                // the dialog itself if there is none. The final branch handles the "close" row.
                if (how == "ok")
                    d->findChild<QPushButton *>("okPushButton")->click();
                else if (how == "error")
                    d->findChild<QPushButton *>("errorPushButton")->click();
                else if (how == "escape")
                    QTest::keyClick(d, Qt::Key_Escape);
                else if (how == "enter")
                    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                                : static_cast<QWidget *>(d),
                                    Qt::Key_Return);
                else
                    d->close();
            });
    QCOMPARE(result, accepted);
}

void tst_GraphAcceptanceDialog::callableThroughMetaObject()
{
    // The measuring steps may invoke the slot by name, vectors included: the full form and
    // its three shorter ones, nothing else.
    GraphAcceptanceDialog dialog;
    const QMetaObject *meta = dialog.metaObject();
    QStringList own;
    // Starting at methodOffset() skips the methods inherited from the base classes. A slot with
    // default arguments is registered once in full and once for each argument left off the end,
    // hence 12, 11, 10 and 9 parameters. A new signal, slot or invokable method in the dialog
    // changes this list.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        own << QString::fromLatin1(meta->method(i).name()) + '/'
                        + QString::number(meta->method(i).parameterCount());
    QCOMPARE(own, (QStringList{"exec/12", "exec/11", "exec/10", "exec/9"}));
    bool result = false;
    int points = -1;
    runOpen(
            dialog,
            [&] {
                // The direct connection runs exec() in this call, so result is filled in when
                // invokeMethod() returns. The slot is matched by the type names given in Q_ARG; if
                // none fits, result stays false and the check below fails.
                QMetaObject::invokeMethod(
                        &dialog, "exec", Qt::DirectConnection, Q_RETURN_ARG(bool, result),
                        Q_ARG(QString, "t"), Q_ARG(QString, "x"), Q_ARG(QString, "y"),
                        Q_ARG(double, 0), Q_ARG(double, 1), Q_ARG(double, 0), Q_ARG(double, 1),
                        Q_ARG(QVector<double>, QVector<double>({0.1, 0.2})),
                        Q_ARG(QVector<double>, QVector<double>({0.3, 0.4})));
                return result;
            },
            [&](GraphAcceptanceDialog *d) { points = int(d->curve()->dataSize()); }, clickOk);
    QVERIFY(result);
    QCOMPARE(points, 2);
}

// QTEST_MAIN supplies main() with the application object that widgets need. The moc file is
// included because the class with Q_OBJECT is declared in this source file, not in a header.
QTEST_MAIN(tst_GraphAcceptanceDialog)
#include "tst_graphacceptancedialog.moc"
