/*
 * Splits a stored reader connection into form fields and puts it together again on acceptance.
 * exec() takes the port and address texts apart, with defaults for what it cannot read; accept()
 * checks the numbers and writes the record. Both texts are stored whichever interface is chosen,
 * so the address has to be valid for a serial reader too.
 */
#include "changereaderconnectioncontrollersettings.h"
#include "ui_changereaderconnectioncontrollersettings.h"

#include "sorvaneresources.h"

#include <QMessageBox>

ChangeReaderConnectionControllerSettings::ChangeReaderConnectionControllerSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_ChangeReaderConnectionControllerSettingsClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
}

ChangeReaderConnectionControllerSettings::~ChangeReaderConnectionControllerSettings()
{
    delete ui;
}

int ChangeReaderConnectionControllerSettings::exec(ChangeReaderConnectionController::Settings *set)
{
    settings = set;

    // Both toggles fire once, so each row's enabled state follows its button.
    ui->readerTcpRadioButton->toggle();
    ui->readerSerialRadioButton->toggle();
    // An interface code other than 0 and 1 leaves the buttons as the two toggles left them;
    // accepting then replaces it with 0 or 1.
    if (set->interface == 1)
        ui->readerTcpRadioButton->toggle();
    else if (set->interface == 0)
        ui->readerSerialRadioButton->toggle();

    int portNumber = 0;
    if (!set->port.isEmpty()) {
        bool ok = false;
        // Skips a three-character prefix: "COM5" gives 5, while "COM" alone or a name without a
        // number there gives 0.
        portNumber = set->port.mid(3).toInt(&ok, 10);
        if (!ok)
            portNumber = 0;
    }
    ui->readerPortSpinBox->setValue(portNumber);

    QStringList octets;
    QString tcpPort;
    if (!set->address.isEmpty()) {
        const QStringList parts = set->address.split(QLatin1Char(':'));
        if (parts.size() == 2) {
            const QStringList hostParts = parts.at(0).split(QLatin1Char('.'));
            if (hostParts.size() == 4) {
                octets = hostParts;
                tcpPort = parts.at(1);
            }
        }
    }
    if (octets.isEmpty()) {
        octets = QStringList{QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("0"),
                             QStringLiteral("100")};
        tcpPort = QStringLiteral("52460");
    }
    ui->readerIp1Edit->setText(octets.at(0));
    ui->readerIp2Edit->setText(octets.at(1));
    ui->readerIp3Edit->setText(octets.at(2));
    ui->readerIp4Edit->setText(octets.at(3));
    ui->readerPortEdit->setText(tcpPort);

    return QDialog::exec();
}

void ChangeReaderConnectionControllerSettings::accept()
{
    // The masks allow digits only; an empty edit counts as 0.
    const QLineEdit *octetEdits[]
            = {ui->readerIp1Edit, ui->readerIp2Edit, ui->readerIp3Edit, ui->readerIp4Edit};
    uint octets[4];
    bool valid = true;
    for (int i = 0; i < 4; ++i) {
        octets[i] = octetEdits[i]->text().toUInt();
        valid = valid && octets[i] <= 255;
    }
    const uint tcpPort = ui->readerPortEdit->text().toUInt();
    valid = valid && tcpPort <= 65535;

    if (!valid) {
        QMessageBox::critical(
                this, tr("Open Device"),
                tr("The specified input ip is not valid.\n")
                        + QStringLiteral("%1.%2.%3.%4:%5")
                                  .arg(ui->readerIp1Edit->text(), ui->readerIp2Edit->text(),
                                       ui->readerIp3Edit->text(), ui->readerIp4Edit->text(),
                                       ui->readerPortEdit->text())
                        + tr(" is not a valid ip."),
                QMessageBox::Ok);
        // Leaves the dialog open with the typed values, and the record unchanged.
        return;
    }

    if (settings) {
        settings->interface = ui->readerSerialRadioButton->isChecked() ? 0 : 1;
        // QSpinBox::text() includes the prefix set in the form; exec() cuts off three characters,
        // so the two have to agree.
        settings->port = ui->readerPortSpinBox->text();
        // Built from the numbers, not the typed texts, so "007" is stored as 7 and an empty edit
        // as 0.
        settings->address = QStringLiteral("%1.%2.%3.%4:%5")
                                    .arg(octets[0])
                                    .arg(octets[1])
                                    .arg(octets[2])
                                    .arg(octets[3])
                                    .arg(tcpPort);
    }
    QDialog::accept();
}
