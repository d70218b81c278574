#ifndef ROWPROGRESSBAR_H
#define ROWPROGRESSBAR_H

#include <QProgressBar>

// The task row's progress bar. The style's drawing of a bar (rounded groove, gradient, text)
// was the largest part of a row's repaint at every step; a bar shows only a few looks during a
// run (empty, full, a percentage), the same in every row, so each look is drawn once into a
// kept picture and copied. A bar on a parent that fills itself with one opaque colour takes
// that colour into its picture and paints its whole rectangle: the parent is not painted
// beneath it.
class RowProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent *event) override;
};

#endif // ROWPROGRESSBAR_H
