/*
 * Sets the application's identity and base style, builds the application object, installs its own
 * style and tracing, and runs the event loop.
 */
#include "qzattrace.h"
#include "sorvane.h"
#include "sorvanestyle.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Parvion GmbH"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("parvion.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setStyle(QStringLiteral("fusion"));

    QApplication app(argc, argv);
    SorvaneStyle::install();
    QzatTrace::init(3, TRACE_CONSOLE);

    // Declared after app, so destroyed before it.
    Sorvane sorvane;
    return app.exec();
}
