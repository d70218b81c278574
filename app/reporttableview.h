#ifndef REPORTTABLEVIEW_H
#define REPORTTABLEVIEW_H

#include <QTableView>

// The report dock's table. A table view lays its items out again after every change of the
// row count and then repaints its whole viewport: on every step of a run, for the one result
// row that a run appends, mostly below what the dock shows. Rows that were only added change
// the picture from the first of them down to the last row, so while nothing else moved (no
// scrolling, no reset, no removal) only that part is repainted: for a row appended, that row.
//
// Column 0 names the rows (a step's "#4 key", an item of the reader's identification): it is
// as wide as its widest name, so that each can be read, as far as the dock leaves column 1 the
// room its own widest text needs. Only the rows added are measured. A run's rows outgrow the
// dock's height, and the vertical scroll bar then comes: the table asks for its room beside
// the columns, so that names that fit before it came still fit.
class ReportTableView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

    QSize sizeHint() const override;
    void doItemsLayout() override;
    void reset() override;

protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Lays the items out; from firstAdded on only rows were added (noRow: anything changed).
    void layOutItems(int firstAdded);
    // The widest texts of both columns in the rows from firstRow on, bands left out.
    void measureRows(int firstRow);
    void fitNameColumn();

    // The first row added since the last layout; none: nothing but rows was added.
    static constexpr int noRow = -1;
    int m_firstAddedRow = noRow;
    // Something other than added rows changed since the last layout.
    bool m_otherChange = true;
    // The widest text of each column, as the cell needs it to be drawn whole.
    int m_nameWidth = 0;
    int m_valueWidth = 0;
};

#endif // REPORTTABLEVIEW_H
