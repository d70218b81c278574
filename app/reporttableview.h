#ifndef REPORTTABLEVIEW_H
#define REPORTTABLEVIEW_H

#include <QTableView>

// The report dock's table. A table view lays its items out again after every change of the
// row count and then repaints its whole viewport: on every step of a run, for the one result
// row that a run appends, mostly below what the dock shows. Rows that were only added change
// the picture from the first of them down to the last row, so while nothing else moved (no
// scrolling, no reset, no removal) only that part is repainted: for a row appended, that row.
class ReportTableView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

    void doItemsLayout() override;
    void reset() override;

protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    // The first row added since the last layout; none: nothing but rows was added.
    static constexpr int noRow = -1;
    int m_firstAddedRow = noRow;
    // Something other than added rows changed since the last layout.
    bool m_otherChange = true;
};

#endif // REPORTTABLEVIEW_H
