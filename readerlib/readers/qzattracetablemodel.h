#ifndef QZATTRACETABLEMODEL_H
#define QZATTRACETABLEMODEL_H

#include <QAbstractTableModel>
#include <QStandardItemModel>
#include <QStringList>

#include <memory>
#include <vector>

// The table behind the trace view model: one row of items per line, the newest line in row 0.
// Lines are held in the order they came and row r is mapped onto them, so putting a line on
// top costs the same however many lines are held.
class QzatTraceTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit QzatTraceTableModel(const QStringList &headers, QObject *parent = nullptr);
    ~QzatTraceTableModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The item of a cell (row 0 is the newest line); null outside the table.
    QStandardItem *item(int row, int column = 0) const;
    QStandardItem *horizontalHeaderItem(int column) const;

    // Puts a line on top as row 0; takes the items, one per column.
    void prependRow(const QList<QStandardItem *> &items);
    // Drops every line; the headers stay.
    void clear();

private:
    std::vector<std::unique_ptr<QStandardItem>> m_headers;
    // Oldest line first, columnCount() items per line.
    std::vector<std::unique_ptr<QStandardItem>> m_items;
};

#endif // QZATTRACETABLEMODEL_H
