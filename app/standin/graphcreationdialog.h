/*
 * A dialog without content of its own: selectedTasks() returns the preselection given at
 * construction unchanged, or an empty list if none was given. The catalogue is ignored, so the
 * preselected names are not checked against it.
 */
#ifndef GRAPHCREATIONDIALOG_H
#define GRAPHCREATIONDIALOG_H

// Temporary stand-in until the graph creation dialog is merged.
#include <QDialog>
#include <QStringList>

class GraphCreationDialog : public QDialog
{
    Q_OBJECT
public:
    GraphCreationDialog(const QStringList &catalogue, QWidget *parent = nullptr)
        : QDialog(parent)
    {
        Q_UNUSED(catalogue)
    }
    GraphCreationDialog(const QStringList &catalogue, const QStringList &preselection,
                        QWidget *parent = nullptr)
        : QDialog(parent)
        , selection(preselection)
    {
        Q_UNUSED(catalogue)
    }
    QStringList selectedTasks() const { return selection; }

private:
    QStringList selection;
};

#endif
