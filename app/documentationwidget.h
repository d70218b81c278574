#ifndef DOCUMENTATIONWIDGET_H
#define DOCUMENTATIONWIDGET_H

#include <QMap>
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
    // The reader's identification starts below the report's header and its "Common" band.
    static const int ReaderInformationRow = 2;
    QMap<QString, int> m_readerInformationIndex;
};

#endif // DOCUMENTATIONWIDGET_H
