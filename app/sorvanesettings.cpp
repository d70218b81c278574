/*
 * Copies a settings record into a form, lets the operator edit it, and copies it back on
 * acceptance. exec() keeps the caller's pointer in settings, fills the widgets and blocks in the
 * base dialog. The OK path leads to accept(), which works through that same pointer, so the record
 * must outlive the run. Picking a report folder changes only the text field, and the record
 * follows on acceptance.
 */
#include "sorvanesettings.h"
#include "ui_sorvanesettings.h"

#include "qzatsettingscache.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

// The cache entry under this key holds the parent of the last folder picked, not the folder
// itself.
const QString ReportPathKey = QStringLiteral("Main - REPORT_PATH");

// The number after "COM"; 0 when there is none.
int portNumber(const QString &port)
{
    // The first three characters are dropped unchecked: "COM12" gives 12, while a bare "12" leaves
    // nothing and gives 0.
    return port.mid(3).toInt();
}

} // namespace

SorvaneSettings::SorvaneSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_SorvaneSettingsClass)
{
    ui->setupUi(this);
    // Every port number that a graph file can hold, so that none is cut on its way back.
    ui->readerPortSpinBox->setRange(0, std::numeric_limits<int>::max());
    ui->zatReaderGpoPortSpinBox->setRange(0, std::numeric_limits<int>::max());
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &SorvaneSettings::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->openReportPathButton, &QToolButton::clicked, this,
            &SorvaneSettings::openReportPath);
    // Each panel follows its own radio button through toggled, which fires only when the checked
    // state changes.
    connect(ui->readerSerialRadioButton, &QRadioButton::toggled, ui->readerSerialWidget,
            &QWidget::setEnabled);
    connect(ui->readerTcpRadioButton, &QRadioButton::toggled, ui->readerTcpWidget,
            &QWidget::setEnabled);
}

SorvaneSettings::~SorvaneSettings()
{
    // The form object is no QObject and has no parent to delete it; the widgets it points to are
    // children of the dialog and go with it.
    delete ui;
}

int SorvaneSettings::exec(Sorvane::Settings *set)
{
    settings = set;
    // Without a record the dialog is never shown, and the caller sees the same result as a cancel.
    if (!settings)
        return QDialog::Rejected;
    const ReaderConnection &base = settings->baseConnection;

    // Toggling both first makes the toggled signals set both panels whatever the state was.
    ui->readerTcpRadioButton->toggle();
    ui->readerSerialRadioButton->toggle();
    // With the two buttons exclusive, serial is checked by now and toggling it again changes
    // nothing. An interface of 1 moves the check to TCP; any other value leaves serial chosen.
    if (base.interface == 0)
        ui->readerSerialRadioButton->toggle();
    if (base.interface == 1)
        ui->readerTcpRadioButton->toggle();

    ui->readerPortSpinBox->setValue(base.port.isEmpty() ? 0 : portNumber(base.port));

    QStringList octets = {QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("0"),
                          QStringLiteral("100")};
    QString tcpPort = QStringLiteral("52460");
    const QStringList parts = base.address.split(QLatin1Char(':'));
    // Splitting an empty address still yields one empty part, so constFirst() has an element to
    // return.
    const QStringList dotted = parts.constFirst().split(QLatin1Char('.'));
    if (parts.size() == 2 && dotted.size() == 4) {
        octets = dotted;
        tcpPort = parts.at(1);
    }
    ui->readerIp1Edit->setText(octets.at(0));
    ui->readerIp2Edit->setText(octets.at(1));
    ui->readerIp3Edit->setText(octets.at(2));
    ui->readerIp4Edit->setText(octets.at(3));
    ui->readerPortEdit->setText(tcpPort);

    ui->detectReplugAutomaticallyCheckBox->setChecked(settings->detectSerialReplugAutomatically);
    ui->hardwarePowerCtrlEnabledGroupBox->setChecked(settings->hardwarePowerControlEnabled);
    // Limited while still unsigned: cast first, a value above the int range would turn negative
    // and end at the wrong end of the box. A time cut here is stored cut when the form is
    // accepted.
    ui->hardwarePowerOffTimeSpinBox->setValue(int(qMin<uint>(
            settings->hardwarePowerOffTime, uint(ui->hardwarePowerOffTimeSpinBox->maximum()))));
    // The only kind of power switch there is: its radio button stays checked.
    ui->zatReaderGpoRadioButton->setChecked(true);
    ui->zatReaderGpoPortSpinBox->setValue(portNumber(settings->zatReaderGpoPort));
    // The pin is the position in the list, so reordering the entries would change what existing
    // records mean.
    ui->zatReaderGpoPowerComboBox->setCurrentIndex(settings->zatReaderGpoPowerPin);
    ui->zatReaderGpoPowerInverseCheckBox->setChecked(settings->zatReaderGpoPowerInverse);
    ui->zatReaderGpoUseTstCheckBox->setChecked(settings->zatReaderGpoUseTst);
    ui->zatReaderGpoTstComboBox->setCurrentIndex(settings->zatReaderGpoTstPin);
    ui->zatReaderGpoTstInverseCheckBox->setChecked(settings->zatReaderGpoTstInverse);

    ui->reportPathEdit->setText(settings->reportPath);
    // One limit serves both waits; the short box also cuts the value to its own range in
    // setValue().
    const uint longest = uint(ui->longTimeoutSpinBox->maximum());
    ui->longTimeoutSpinBox->setValue(int(qMin(settings->longWaitTime, longest)));
    ui->shortTimeoutSpinBox->setValue(int(qMin(settings->shortWaitTime, longest)));

    return QDialog::exec();
}

void SorvaneSettings::accept()
{
    // There is no record to write to until exec() has been given one, so the dialog just closes as
    // cancelled.
    if (!settings) {
        QDialog::reject();
        return;
    }

    // The address is checked before anything is written, so that Cancel after a refused
    // address still cancels.
    const QString texts[5]
            = {ui->readerIp1Edit->text(), ui->readerIp2Edit->text(), ui->readerIp3Edit->text(),
               ui->readerIp4Edit->text(), ui->readerPortEdit->text()};
    uint values[5];
    for (int i = 0; i < 5; ++i) {
        // A text that is no number gives 0.
        values[i] = texts[i].trimmed().toUInt();
        // The first four numbers may reach 255 and the fifth, the port, 65535: "256" in an address
        // field is refused, while a blank one passes as 0. The check applies even when the serial
        // reader is chosen.
        if (values[i] > (i < 4 ? 255u : 65535u)) {
            QMessageBox::critical(this, tr("Open Device"),
                                  tr("The specified input ip is not valid.\n") + texts[0]
                                          + QLatin1Char('.') + texts[1] + QLatin1Char('.')
                                          + texts[2] + QLatin1Char('.') + texts[3]
                                          + QLatin1Char(':') + texts[4] + tr(" is not a valid ip."),
                                  QMessageBox::Ok);
            // Returning without QDialog::accept() keeps the dialog open with the entries as typed.
            return;
        }
    }

    settings->reportPath = ui->reportPathEdit->text();
    settings->longWaitTime = uint(ui->longTimeoutSpinBox->value());
    settings->shortWaitTime = uint(ui->shortTimeoutSpinBox->value());
    settings->detectSerialReplugAutomatically = ui->detectReplugAutomaticallyCheckBox->isChecked();
    settings->hardwarePowerControlEnabled = ui->hardwarePowerCtrlEnabledGroupBox->isChecked();
    settings->hardwarePowerOffTime = uint(ui->hardwarePowerOffTimeSpinBox->value());
    settings->useZatReaderGpo = ui->zatReaderGpoRadioButton->isChecked();
    // text() includes the spin box's prefix and suffix, unlike value(); portNumber() skips three
    // characters when exec() reads this back.
    settings->zatReaderGpoPort = ui->zatReaderGpoPortSpinBox->text();
    settings->zatReaderGpoPowerPin = quint8(ui->zatReaderGpoPowerComboBox->currentIndex());
    settings->zatReaderGpoPowerInverse = ui->zatReaderGpoPowerInverseCheckBox->isChecked();
    settings->zatReaderGpoUseTst = ui->zatReaderGpoUseTstCheckBox->isChecked();
    settings->zatReaderGpoTstPin = quint8(ui->zatReaderGpoTstComboBox->currentIndex());
    settings->zatReaderGpoTstInverse = ui->zatReaderGpoTstInverseCheckBox->isChecked();

    ReaderConnection &base = settings->baseConnection;
    base.interface = ui->readerSerialRadioButton->isChecked() ? 0 : 1;
    base.port = ui->readerPortSpinBox->text();
    // Built from the checked numbers, not the typed texts, so " 010" is stored as 10, in the shape
    // that exec() splits again.
    base.address = QStringLiteral("%1.%2.%3.%4:%5")
                           .arg(values[0])
                           .arg(values[1])
                           .arg(values[2])
                           .arg(values[3])
                           .arg(values[4]);
    // Comes last, so that whoever reacts to the dialog's accepted signal finds the record already
    // updated.
    QDialog::accept();
}

QString SorvaneSettings::chooseFolder(const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(this, tr("Report Path"), startFolder,
                                             QFileDialog::ShowDirsOnly);
}

void SorvaneSettings::openReportPath()
{
    // The start folder is the field's text if there is any, otherwise the remembered folder,
    // otherwise the home folder.
    QString start = QzatSettingsCache::value(ReportPathKey).toString();
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    if (!ui->reportPathEdit->text().isEmpty())
        start = ui->reportPathEdit->text();

    const QString chosen = chooseFolder(start);
    if (chosen.isEmpty())
        return;
    const QFileInfo folder(chosen);
    if (!folder.isDir() || !folder.isWritable()) {
        QMessageBox::critical(this, tr("Error"),
                              tr("The selected path is not valid. Please select an other path."),
                              QMessageBox::Ok);
        return;
    }
    // Picking "/data/reports" remembers "/data", so a later pick with an empty field opens among
    // the neighbouring folders. At the root cdUp() fails and leaves the path as it is. The cache
    // is written at once, even if the dialog is cancelled afterwards.
    QDir parent(folder.absoluteFilePath());
    parent.cdUp();
    QzatSettingsCache::setValue(ReportPathKey, parent.absolutePath());
    ui->reportPathEdit->setText(chosen);
}
