/*
 * Supplies the fixed colours of trace views: a dark table looked up by number, and light pairs
 * computed from six base colours during static initialisation.
 */
#include "qzattracecolors.h"

namespace {

QVector<QPair<QColor, QColor>> makeLightColorPairs()
{
    const QColor colors[] = {QColor(255, 230, 191), QColor(255, 255, 191), QColor(191, 255, 191),
                             QColor(199, 255, 255), QColor(234, 191, 255), QColor(255, 191, 239)};
    QVector<QPair<QColor, QColor>> pairs;
    for (const QColor &color : colors)
        pairs.append(qMakePair(color, color.darker(110)));
    return pairs;
}

// Built once at start-up and never changed.
const QVector<QColor> threadColors
        = {QColor(Qt::darkGreen),   QColor(Qt::darkBlue), QColor(Qt::darkCyan),
           QColor(Qt::darkMagenta), QColor(Qt::darkRed),  QColor(Qt::darkYellow),
           QColor(Qt::darkGray)};
const QVector<QPair<QColor, QColor>> lightColorPairs = makeLightColorPairs();

} // namespace

QColor traceColor(int n)
{
    const int count = threadColors.size();
    // In C++ the remainder takes the sign of n: with seven colours, -1 gives -1, then 6, and 9
    // gives 2.
    return threadColors.at(((n % count) + count) % count); // a negative n stays in the table
}

const QVector<QPair<QColor, QColor>> &traceLightColorPairs()
{
    return lightColorPairs;
}
