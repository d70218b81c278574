#ifndef DOCUMENTATIONWIDGET_H
#define DOCUMENTATIONWIDGET_H

#include <QList>
#include <QMap>
#include <QPair>
#include <QWidget>

class QStandardItem;
class QStandardItemModel;

namespace Ui {
class DocumentationWidgetClass;
}

// Shows the open or the last report record: its state, the reader's identification and the
// result of every step so far. A pure view fed by the record's signals.
class DocumentationWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DocumentationWidget(QWidget *parent = nullptr);
    ~DocumentationWidget() override;

    QStandardItemModel *model() const { return m_model; }

public slots:
    void recordStarted();
    void newHumanKeyInformation(QString name, QString value);
    void newTaskResult(QString name, bool result);
    void recordFinished();

private:
    enum Band { HeaderBand, SectionBand };
    void setRecordOpen(bool open);
    void appendBandRow(const QString &text, Band band);
    void styleBandRow(int row, Band band);

    Ui::DocumentationWidgetClass *ui;
    QStandardItemModel *m_model;
    int m_readerInformationOffset = 2;
    QMap<QString, int> m_readerInformationIndex;
    QList<QPair<QString, QString>> m_readerInformation;
};

#endif // DOCUMENTATIONWIDGET_H
