#include "reporttableview.h"

void ReportTableView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (parent.isValid())
        m_otherChange = true;
    else if (m_firstAddedRow == noRow || start < m_firstAddedRow)
        m_firstAddedRow = start;
    QTableView::rowsInserted(parent, start, end);
}

void ReportTableView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    m_otherChange = true;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void ReportTableView::reset()
{
    m_otherChange = true;
    QTableView::reset();
}

void ReportTableView::doItemsLayout()
{
    const int firstAdded = m_firstAddedRow;
    const bool narrow = !m_otherChange && firstAdded != noRow;
    m_firstAddedRow = noRow;
    m_otherChange = false;
    QWidget *area = viewport();
    if (!narrow || !area->updatesEnabled()) {
        QTableView::doItemsLayout();
        return;
    }
    const int top = verticalOffset();
    const int left = horizontalOffset();
    const QSize size = area->size();
    // The layout's own repaint of the whole viewport is held back; whatever else it changes
    // (the scroll bars' ranges) paints itself.
    area->setAttribute(Qt::WA_UpdatesDisabled, true);
    QTableView::doItemsLayout();
    area->setAttribute(Qt::WA_UpdatesDisabled, false);
    const int y = rowViewportPosition(firstAdded);
    if (verticalOffset() != top || horizontalOffset() != left || area->size() != size || y < 0) {
        // Scrolled or resized meanwhile (a scroll bar came), or rows added above what is
        // shown: everything shown moved.
        area->update();
        return;
    }
    // Below the last row the table shows its bare background, which rows added above it
    // leave as it was.
    const int last = model() ? model()->rowCount(rootIndex()) - 1 : -1;
    const int end = last >= 0 ? qMin(area->height(), rowViewportPosition(last) + rowHeight(last))
                              : area->height();
    if (y < end)
        area->update(0, y, area->width(), end - y);
}
