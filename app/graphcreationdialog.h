#ifndef GRAPHCREATIONDIALOG_H
#define GRAPHCREATIONDIALOG_H

#include <QDialog>
#include <QStringList>

class QListWidgetItem;

namespace Ui {
class GraphCreationDialogClass;
}

// Chooses the steps of a graph and their order: the selection on the left, the entries
// offered on the right. It moves, copies and orders texts only.
class GraphCreationDialog : public QDialog
{
    Q_OBJECT
public:
    GraphCreationDialog(const QStringList &available, QWidget *parent = nullptr);
    GraphCreationDialog(const QStringList &available, const QStringList &selected,
                        QWidget *parent = nullptr);
    ~GraphCreationDialog() override;

    // The selection as it stood when OK was pressed; empty unless accepted.
    QStringList selectedTasks() const { return m_selected; }

public slots:
    void accept() override;

private slots:
    void leftPressed();
    void rightPressed();
    void upPressed();
    void downPressed();
    void currentRowChanged(int row);
    void focusChanged(QWidget *old, QWidget *now);
    void itemSelected(QListWidgetItem *item);
    void itemDeselected(QListWidgetItem *item);

private:
    void addEntry(const QString &text);

    Ui::GraphCreationDialogClass *ui;
    QStringList m_selected;
};

#endif // GRAPHCREATIONDIALOG_H
