#ifndef GRAPHACCEPTANCEDIALOG_H
#define GRAPHACCEPTANCEDIALOG_H

#include <QDialog>
#include <QString>
#include <QVector>

class QwtPlot;
class QwtPlotCurve;
class QwtPlotMarker;
class QwtPlotPicker;
class Ui_GraphAcceptanceDialogClass;

// Shows one measured curve, optionally with a vertical marker, for the operator to judge:
// "Test OK" accepts, "Error" (or Escape, or closing) rejects. The caller gives the visible
// ranges; the plot never autoscales.
class GraphAcceptanceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GraphAcceptanceDialog(QWidget *parent = nullptr);
    ~GraphAcceptanceDialog() override;

    // For inspection by tests and owners: the plot and its items.
    QwtPlot *plot() const { return m_plot; }
    QwtPlotCurve *curve() const { return m_curve; }
    QwtPlotMarker *marker() const { return m_marker; }

public slots:
    // markerName may hold "%1", which stands for the marker position (six significant digits).
    // Returns true when the operator pressed "Test OK".
    bool exec(QString title, QString xName, QString yName, double xMin, double xMax, double yMin,
              double yMax, QVector<double> xVals, QVector<double> yVals, bool showMarker = false,
              double marker = 0.0, QString markerName = QString());

private:
    using QDialog::exec;

    QwtPlot *m_plot = nullptr;
    QwtPlotCurve *m_curve = nullptr;
    QwtPlotMarker *m_marker = nullptr;
    QwtPlotPicker *m_picker = nullptr;
    Ui_GraphAcceptanceDialogClass *ui;
};

#endif // GRAPHACCEPTANCEDIALOG_H
