/*
 * Builds a plot once and refills it for each question put to the operator. The constructor sets up
 * the canvas, grid, picker and buttons; exec() then sets titles and ranges, swaps in the new
 * samples and the optional marker, and blocks until a button or closing ends the dialog. Curve and
 * marker move between attached and detached, and their ownership moves with them, which the
 * destructor has to follow.
 */
#include "graphacceptancedialog.h"
#include "ui_graphacceptancedialog.h"

#include <QHBoxLayout>
#include <QMetaType>
#include <QPen>

#include <qwt_legend.h>
#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>
#include <qwt_text.h>

GraphAcceptanceDialog::GraphAcceptanceDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_GraphAcceptanceDialogClass)
{
    // The vectors are slot arguments: queued or meta-object calls need the type known.
    qRegisterMetaType<QVector<double>>("QVector<double>");

    ui->setupUi(this);

    m_plot = new QwtPlot(ui->drawWidget);
    auto *layout = new QHBoxLayout(ui->drawWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);

    m_plot->setCanvasBackground(QBrush(Qt::white));
    m_plot->insertLegend(new QwtLegend, QwtPlot::BottomLegend);

    m_curve = new QwtPlotCurve(QStringLiteral("Data"));
    m_curve->setPen(QPen(Qt::red, 2.0));

    m_marker = new QwtPlotMarker;
    m_marker->setLineStyle(QwtPlotMarker::VLine);
    m_marker->setLinePen(QPen(Qt::red));
    m_marker->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    m_marker->attach(m_plot);

    // The tracker text shows only while a selection is active, and the drag machine keeps one
    // active from mouse press to release.
    m_picker = new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::CrossRubberBand,
                                 QwtPicker::ActiveOnly, m_plot->canvas());
    m_picker->setStateMachine(new QwtPickerDragPointMachine);
    m_picker->setRubberBandPen(QPen(Qt::darkGreen));
    m_picker->setTrackerPen(QPen(Qt::black));

    auto *grid = new QwtPlotGrid;
    grid->enableXMin(true);
    grid->enableYMin(true);
    // Width 0 makes a cosmetic pen, one pixel wide at any scale.
    grid->setMajorPen(QPen(Qt::black, 0, Qt::DotLine));
    grid->setMinorPen(QPen(Qt::gray, 0, Qt::DotLine));
    grid->attach(m_plot);

    ui->okPushButton->setDefault(true);
    connect(ui->okPushButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->errorPushButton, &QPushButton::clicked, this, &QDialog::reject);
}

GraphAcceptanceDialog::~GraphAcceptanceDialog()
{
    // The curve is owned by the plot only while attached.
    if (!m_curve->plot())
        delete m_curve;
    // The marker is attached on construction but left detached by an exec() that shows none, so
    // either state can be met here. The plot still exists at this point, as child widgets go only
    // after this body.
    if (!m_marker->plot())
        delete m_marker;
    delete ui;
}

bool GraphAcceptanceDialog::exec(QString title, QString xName, QString yName, double xMin,
                                 double xMax, double yMin, double yMax, QVector<double> xVals,
                                 QVector<double> yVals, bool showMarker, double marker,
                                 QString markerName)
{
    m_plot->setTitle(title);
    m_plot->setAxisTitle(QwtPlot::xBottom, xName);
    m_plot->setAxisTitle(QwtPlot::yLeft, yName);
    m_plot->setAxisScale(QwtPlot::xBottom, xMin, xMax);
    m_plot->setAxisScale(QwtPlot::yLeft, yMin, yMax);

    // Detaching first removes the marker of an earlier call when this one wants none.
    m_marker->detach();
    // A name of "Limit %1" with a marker at 12.3456789 gives the label "Limit 12.3457".
    if (showMarker) {
        // Without a placeholder the name is the label as it stands.
        const QString label = markerName.contains(QLatin1String("%1"))
                ? markerName.arg(marker, 0, 'g', 6)
                : markerName;
        m_marker->setLabel(QwtText(label));
        m_marker->setXValue(marker);
        m_marker->attach(m_plot);
    }

    m_curve->detach();
    // The legend entry thus shows the dialog's window title, while the title argument stands above
    // the plot.
    m_curve->setTitle(windowTitle());
    m_curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    // Lists of unequal length are cut to the shorter one: five x and four y values draw four
    // points, and an empty list draws none. setSamples() copies the values.
    const int points = qMin(xVals.size(), yVals.size());
    m_curve->setSamples(xVals.constData(), yVals.constData(), points);
    m_curve->attach(m_plot);

    // Qwt does not redraw by itself on item changes unless auto-replot is switched on.
    m_plot->replot();

    // Set on every call, since an earlier run may have left the focus on the other button.
    ui->okPushButton->setDefault(true);
    ui->okPushButton->setFocus();
    return QDialog::exec() == QDialog::Accepted;
}
