#ifndef QZATTRACECOLORS_H
#define QZATTRACECOLORS_H

#include <QColor>
#include <QPair>
#include <QVector>

// Background colour of the n-th thread of a trace view; the seven colours repeat.
QColor traceColor(int n);

// Light (colour, the same made darker by 110) pairs for trace views.
const QVector<QPair<QColor, QColor>> &traceLightColorPairs();

#endif // QZATTRACECOLORS_H
