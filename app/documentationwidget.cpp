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

void DocumentationWidget::styleBandRow(int row, Band band)
{
    QStandardItem *cell = m_model->item(row, 0);
    QFont font = cell->font();
    font.setBold(true);
    if (band == HeaderBand) {
        QLinearGradient gradient(0, 0, 0, 60);
        gradient.setColorAt(0, QColor(12, 8, 92));
        gradient.setColorAt(1, Qt::white);
        cell->setBackground(QBrush(gradient));
        cell->setForeground(QBrush(Qt::white));
        font.setPointSize(10);
        cell->setTextAlignment(Qt::AlignCenter);
    } else {
        QLinearGradient gradient(0, 0, 0, 45);
        gradient.setColorAt(0, QColor(150, 153, 162));
        gradient.setColorAt(1, Qt::white);
        cell->setBackground(QBrush(gradient));
        cell->setForeground(QBrush(Qt::black));
        font.setPointSize(9);
        cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    cell->setFont(font);
    ui->documentationTableView->setSpan(row, 0, 1, 2);
}

void DocumentationWidget::recordStarted()
{
    m_readerInformation.clear();
    m_readerInformationIndex.clear();
    ui->documentationTableView->clearSpans();
    m_model->clear();
    m_model->setColumnCount(2);
    appendBandRow(tr("Current Report"), HeaderBand);
    appendBandRow(tr("Common"), SectionBand);
    appendBandRow(tr("Tasks"), SectionBand);
    m_readerInformationOffset = 2;
    setRecordOpen(true);
}

void DocumentationWidget::newHumanKeyInformation(QString name, QString value)
{
    const auto known = m_readerInformationIndex.constFind(name);
    if (known != m_readerInformationIndex.constEnd()) {
        m_readerInformation[*known].second = value;
        if (QStandardItem *cell = m_model->item(m_readerInformationOffset + *known, 1))
            cell->setText(value);
        return;
    }
    const int position = m_readerInformation.size();
    m_readerInformationIndex.insert(name, position);
    m_readerInformation.append({name, value});
    const int row = m_readerInformationOffset + position;
    m_model->insertRow(row, {new QStandardItem(name), new QStandardItem(value)});
    // The bands below moved down with the new row; their spans go with them.
    ui->documentationTableView->clearSpans();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (r < m_readerInformationOffset || r == m_readerInformationOffset + position + 1)
            ui->documentationTableView->setSpan(r, 0, 1, 2);
    }
}

void DocumentationWidget::newTaskResult(QString name, bool result)
{
    auto *state = new QStandardItem(result ? QStringLiteral("OK") : QStringLiteral("ERROR"));
    m_model->appendRow({new QStandardItem(name), state});
    m_model->item(m_model->rowCount() - 1, 1)
            ->setForeground(QBrush(result ? QColor(Qt::green) : QColor(Qt::red)));
}

void DocumentationWidget::recordFinished()
{
    if (QStandardItem *header = m_model->item(0, 0))
        header->setText(tr("Last Report"));
    setRecordOpen(false);
}
