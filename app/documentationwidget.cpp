/*
 * Fills a two-column table from the events of one report record and shows whether that record is
 * open. A start empties the table and lays down three full-width bands; reader values are then
 * inserted above the last band, and step results are appended after it. The start has to come
 * first, because later rows are placed by counting from these bands. The end only changes the
 * header and the state display, so the finished report stays readable until the next start.
 */
#include "documentationwidget.h"

#include "sliderscrollbar.h"
#include "sorvaneresources.h"
#include "ui_documentationwidget.h"

#include <QHeaderView>
#include <QLinearGradient>
#include <QStandardItemModel>

DocumentationWidget::DocumentationWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::DocumentationWidgetClass)
    , m_model(new QStandardItemModel(this))
{
    SorvaneResources::init();
    ui->setupUi(this);
    SliderScrollBar::install(ui->documentationTableView);
    // The stretched last section never narrows below the size its section began with: new
    // sections begin at the minimum, so that the name column may take all the results leave.
    QHeaderView *header = ui->documentationTableView->horizontalHeader();
    header->setDefaultSectionSize(header->minimumSectionSize());
    ui->documentationTableView->setModel(m_model);
    ui->documentationTableView->setAlternatingRowColors(true);
    setRecordOpen(false);
}

DocumentationWidget::~DocumentationWidget()
{
    // Only the form is deleted by hand; the model is a child of this widget and goes with it.
    delete ui;
}

void DocumentationWidget::setRecordOpen(bool open)
{
    ui->reportStateIconLabel->setPixmap(QPixmap(open ? QStringLiteral(":/button/circle_red")
                                                     : QStringLiteral(":/button/circle_green")));
    ui->reportStateTextLabel->setText(open ? tr("Open") : tr("Closed"));
}

void DocumentationWidget::appendBandRow(const QString &text, Band band)
{
    m_model->appendRow({new QStandardItem(text), new QStandardItem()});
    styleBandRow(m_model->rowCount() - 1, band);
}

// The row must already hold an item in column 0, which is why appendBandRow() appends first and
// styles afterwards.
void DocumentationWidget::styleBandRow(int row, Band band)
{
    QStandardItem *cell = m_model->item(row, 0);
    QFont font = cell->font();
    font.setBold(true);
    const bool header = band == HeaderBand;
    QLinearGradient gradient(0, 0, 0, header ? 60 : 45);
    gradient.setColorAt(0, header ? QColor(12, 8, 92) : QColor(150, 153, 162));
    gradient.setColorAt(1, Qt::white);
    cell->setBackground(QBrush(gradient));
    cell->setForeground(QBrush(header ? Qt::white : Qt::black));
    font.setPointSize(header ? 10 : 9);
    cell->setTextAlignment(header ? Qt::Alignment(Qt::AlignCenter)
                                  : Qt::AlignLeft | Qt::AlignVCenter);
    cell->setFont(font);
    ui->documentationTableView->setSpan(row, 0, 1, 2);
}

void DocumentationWidget::recordStarted()
{
    m_readerInformationIndex.clear();
    ui->documentationTableView->clearSpans();
    m_model->clear();
    // clear() drops the columns along with the rows, so the width is set again before the first
    // band.
    m_model->setColumnCount(2);
    appendBandRow(tr("Current Report"), HeaderBand);
    appendBandRow(tr("Common"), SectionBand);
    appendBandRow(tr("Tasks"), SectionBand);
    setRecordOpen(true);
}

// Names keep their order of arrival, as the index maps each one to its position. The second new
// name gets position 1 and so row 3, which pushes the "Tasks" band to row 4. A name seen before
// only has its value replaced.
void DocumentationWidget::newHumanKeyInformation(QString name, QString value)
{
    const auto known = m_readerInformationIndex.constFind(name);
    if (known != m_readerInformationIndex.constEnd()) {
        if (QStandardItem *cell = m_model->item(ReaderInformationRow + *known, 1))
            cell->setText(value);
        return;
    }
    const int position = m_readerInformationIndex.size();
    m_readerInformationIndex.insert(name, position);
    const int row = ReaderInformationRow + position;
    m_model->insertRow(row, {new QStandardItem(name), new QStandardItem(value)});
    // The bands below moved down with the new row; their spans go with them.
    ui->documentationTableView->clearSpans();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (r < ReaderInformationRow || r == row + 1)
            ui->documentationTableView->setSpan(r, 0, 1, 2);
    }
}

// Results go to the end of the table and so stay below the "Tasks" band. A repeated name gets
// another row.
void DocumentationWidget::newTaskResult(QString name, bool result)
{
    auto *state = new QStandardItem(result ? QStringLiteral("OK") : QStringLiteral("ERROR"));
    state->setForeground(QBrush(result ? QColor(Qt::green) : QColor(Qt::red)));
    m_model->appendRow({new QStandardItem(name), state});
}

void DocumentationWidget::recordFinished()
{
    // There is no header item until a first record has started.
    if (QStandardItem *header = m_model->item(0, 0))
        header->setText(tr("Last Report"));
    setRecordOpen(false);
}
