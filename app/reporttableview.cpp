#include "reporttableview.h"

#include <QHeaderView>
#include <QScrollBar>

QSize ReportTableView::sizeHint() const
{
    QSize hint = QTableView::sizeHint();
    hint.rwidth() += verticalScrollBar()->sizeHint().width();
    return hint;
}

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

void ReportTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // Also the viewport's: a vertical scroll bar that comes or goes changes the room.
    fitNameColumn();
}

void ReportTableView::doItemsLayout()
{
    const int firstAdded = !m_otherChange ? m_firstAddedRow : noRow;
    m_firstAddedRow = noRow;
    m_otherChange = false;
    if (firstAdded == noRow)
        m_nameWidth = m_valueWidth = 0;
    measureRows(firstAdded == noRow ? 0 : firstAdded);
    layOutItems(firstAdded);
    // A wider name repaints the table (the column's resize does); one no wider, nothing.
    fitNameColumn();
}

void ReportTableView::measureRows(int firstRow)
{
    const QAbstractItemModel *items = model();
    if (!items)
        return;
    // What the cell needs to draw its text whole; the grid line takes its share of the column.
    const int grid = showGrid() ? 1 : 0;
    const auto needed = [&](int row, int column) {
        return sizeHintForIndex(items->index(row, column, rootIndex())).width() + grid;
    };
    const int rows = items->rowCount(rootIndex());
    for (int row = firstRow; row < rows; ++row) {
        if (columnSpan(row, 0) > 1)
            continue;
        m_nameWidth = qMax(m_nameWidth, needed(row, 0));
        m_valueWidth = qMax(m_valueWidth, needed(row, 1));
    }
}

void ReportTableView::fitNameColumn()
{
    QHeaderView *header = horizontalHeader();
    if (!model() || header->count() < 2)
        return;
    const int width = qMax(header->minimumSectionSize(),
                           qMin(m_nameWidth, viewport()->width() - m_valueWidth));
    if (header->sectionSize(0) != width)
        header->resizeSection(0, width);
}

void ReportTableView::layOutItems(int firstAdded)
{
    QWidget *area = viewport();
    if (firstAdded == noRow || !area->updatesEnabled()) {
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
