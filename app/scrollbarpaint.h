#ifndef SCROLLBARPAINT_H
#define SCROLLBARPAINT_H

#include <QAbstractScrollArea>
#include <QScrollBar>

// The program's style paints a scroll bar's whole rectangle: marked so, a bar that moves is
// repainted alone, without the scroll area, the dock and the window behind it.
inline void paintScrollBarsOpaque(QAbstractScrollArea *area)
{
    area->verticalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent);
    area->horizontalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent);
}

#endif // SCROLLBARPAINT_H
