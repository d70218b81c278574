/*
 * Serves trace lines to Qt views from one flat vector that only grows at its end, while item()
 * turns row numbers around. Row and column counts follow from the vector sizes, and data(),
 * setData() and flags() reach their cell through item(). Unique pointers own the items, and
 * changes to the number of rows are announced to views by the begin and end calls.
 */
#include "qzattracetablemodel.h"

QzatTraceTableModel::QzatTraceTableModel(const QStringList &headers, QObject *parent)
    : QAbstractTableModel(parent)
{
    for (const QString &header : headers)
        m_headers.push_back(std::make_unique<QStandardItem>(header));
}

QzatTraceTableModel::~QzatTraceTableModel() = default;

int QzatTraceTableModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, hence 0 below a valid parent. The header count is the divisor, so
    // the model needs at least one header.
    return parent.isValid() ? 0 : int(m_items.size() / m_headers.size());
}

int QzatTraceTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QStandardItem *QzatTraceTableModel::item(int row, int column) const
{
    const int rows = rowCount();
    const int columns = columnCount();
    if (row < 0 || row >= rows || column < 0 || column >= columns)
        return nullptr;
    // With three lines of five columns, row 0, column 4 is at (3 - 1 - 0) * 5 + 4 = 14, the last
    // item stored.
    return m_items[size_t(rows - 1 - row) * size_t(columns) + size_t(column)].get();
}

QStandardItem *QzatTraceTableModel::horizontalHeaderItem(int column) const
{
    return column >= 0 && column < columnCount() ? m_headers[size_t(column)].get() : nullptr;
}

QVariant QzatTraceTableModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or one from another model gets no data.
    const QStandardItem *cell = index.model() == this ? item(index.row(), index.column()) : nullptr;
    return cell ? cell->data(role) : QVariant();
}

bool QzatTraceTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    QStandardItem *cell = index.model() == this ? item(index.row(), index.column()) : nullptr;
    if (!cell)
        return false;
    // The items belong to no item model and announce nothing themselves.
    cell->setData(value, role);
    const bool display = role == Qt::EditRole || role == Qt::DisplayRole;
    // QStandardItem keeps display and edit text as one value, so a change to either is announced
    // for both.
    emit dataChanged(index, index,
                     display ? QVector<int>{Qt::DisplayRole, Qt::EditRole} : QVector<int>{role});
    return true;
}

Qt::ItemFlags QzatTraceTableModel::flags(const QModelIndex &index) const
{
    const QStandardItem *cell = index.model() == this ? item(index.row(), index.column()) : nullptr;
    return cell ? cell->flags() : QAbstractTableModel::flags(index);
}

QVariant QzatTraceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        const QStandardItem *header = horizontalHeaderItem(section);
        return header ? header->data(role) : QVariant();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void QzatTraceTableModel::prependRow(const QList<QStandardItem *> &items)
{
    // Views are told of a new row 0 although the items go to the end of the vector; the mapping in
    // item() moves the older lines down.
    beginInsertRows(QModelIndex(), 0, 0);
    // Missing items are filled with blank ones, so the vector stays a multiple of the column
    // count.
    for (int column = 0; column < columnCount(); ++column)
        m_items.emplace_back(column < items.size() ? items.at(column) : new QStandardItem);
    endInsertRows();
    // Ownership of the whole list was taken, so surplus items are deleted here.
    for (int extra = columnCount(); extra < items.size(); ++extra)
        delete items.at(extra);
}

void QzatTraceTableModel::clear()
{
    beginResetModel();
    m_items.clear();
    m_items.shrink_to_fit();
    endResetModel();
}
