#ifndef ROWPROGRESSBAR_H
#define ROWPROGRESSBAR_H

#include <QProgressBar>

// The task row's progress bar. The style's drawing of a bar (rounded groove, gradient, text)
// was the largest part of a row's repaint at every step; a bar shows only a few looks during a
// run (empty, full, a percentage), the same in every row, so each look is drawn once into a
// kept picture and copied. The picture holds the colour the parent fills itself with, and the
// bar paints its whole rectangle: the parent is not painted beneath it. On a parent without one
// opaque colour the style draws the bar as a plain bar.
class RowProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent *event) override;
};

#endif // ROWPROGRESSBAR_H
