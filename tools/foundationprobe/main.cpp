// Runs one trace or settings-cache scenario, named by the first argument, in a fresh process
// so that tests can check the real standard output and error streams and what reaches a file
// when the process ends.
//   foundationprobe trace-off | trace-level0 | trace-console3 | trace-fatal | trace-latin1
//                   | trace-escape
//   foundationprobe cache-set NAME KEY VALUE     (sets a value, exits without an event loop)
//   foundationprobe cache-init NAME              (only opens the cache)
//   foundationprobe cache-get NAME KEY           (prints the value)
//   foundationprobe cache-set-variant NAME KEY HEX  (sets the value the hex stream bytes hold)
//   foundationprobe cache-get-variant NAME KEY   (prints the value's stream bytes in hex)
//   foundationprobe cache-set-static-app NAME KEY VALUE  (the application object is static
//                                                         and outlives the cache)
//   foundationprobe cache-set-no-app NAME KEY VALUE      (no application object at all)
#include "qzatsettingscache.h"
#include "qzattrace.h"
#include "qzattracemodule.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QTextStream>

#include <cstdio>

static int runTrace(const QString &scenario)
{
    QzatTraceModule plain(QStringLiteral("Probe"));
    QzatTraceModule offset(QStringLiteral("ProbeOffset"), 6);
    if (scenario == QLatin1String("trace-level0"))
        QzatTrace::init(0, TRACE_CONSOLE);
    else if (scenario != QLatin1String("trace-off"))
        QzatTrace::init(3, TRACE_CONSOLE);

    if (scenario == QLatin1String("trace-latin1")) {
        plain.trace(1, QString::fromUtf8("caf\u00e9 \u20ac"));
        return 0;
    }
    if (scenario == QLatin1String("trace-escape")) {
        // A reader name that clears the screen and sets the window title; then one that ends
        // the process through the fatal path.
        const QString name = QStringLiteral("Reader Name = MOX\x1b[2J\x1b]0;owned\x07");
        plain.trace(1, name);
        plain.error(name);
        plain.fatal(name + QStringLiteral("\r\n"));
        return 0;
    }
    plain.trace(3, QStringLiteral("level three"));
    plain.trace(4, QStringLiteral("level four"));
    offset.trace(1, QStringLiteral("offset one"));
    offset.trace(-3, QStringLiteral("offset minus three"));
    plain.trace(-1, QStringLiteral("negative"));
    offset.warning(QStringLiteral("a warning"));
    offset.error(QStringLiteral("an error"));
    if (scenario == QLatin1String("trace-fatal") || scenario == QLatin1String("trace-off")
        || scenario == QLatin1String("trace-level0"))
        plain.fatal(QStringLiteral("the end"));
    std::fputs("survived\n", stdout);
    return 0;
}

// Variants cross the command line as the hex text of their stream bytes.
static QVariant variantFromHex(const QString &hex)
{
    QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    QVariant value;
    stream >> value;
    return value;
}

static QByteArray variantToHex(const QVariant &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes.toHex();
}

// The teardown orders other than a local application object in main.
static int runCacheTeardown(int argc, char **argv)
{
    const QString scenario = QString::fromLocal8Bit(argv[1]);
    if (argc != 5)
        return 2;
    if (scenario == QLatin1String("cache-set-static-app")) {
        // Built before the cache's own state, so destroyed after it. A routine registered
        // before it keeps the framework's list of routines for the application object's end
        // alive until then, so those routines run after the cache's state is gone.
        qAddPostRoutine([] {});
        static int appArgc = 1;
        static QCoreApplication app(appArgc, argv);
    }
    QzatSettingsCache::init(QString::fromLocal8Bit(argv[2]));
    QzatSettingsCache::setValue(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 1
        && (qstrcmp(argv[1], "cache-set-static-app") == 0
            || qstrcmp(argv[1], "cache-set-no-app") == 0))
        return runCacheTeardown(argc, argv);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    const QString scenario = args.at(0);
    if (scenario.startsWith(QLatin1String("trace-")))
        return runTrace(scenario);
    if (scenario == QLatin1String("cache-set") && args.size() == 4) {
        QzatSettingsCache::init(args.at(1));
        QzatSettingsCache::setValue(args.at(2), args.at(3));
        return 0;
    }
    if (scenario == QLatin1String("cache-init") && args.size() == 2) {
        QzatSettingsCache::init(args.at(1));
        return 0;
    }
    if (scenario == QLatin1String("cache-get") && args.size() == 3) {
        QzatSettingsCache::init(args.at(1));
        QTextStream(stdout)
                << QzatSettingsCache::value(args.at(2), QStringLiteral("<none>")).toString()
                << Qt::endl;
        return 0;
    }
    if (scenario == QLatin1String("cache-set-variant") && args.size() == 4) {
        QzatSettingsCache::init(args.at(1));
        QzatSettingsCache::setValue(args.at(2), variantFromHex(args.at(3)));
        return 0;
    }
    if (scenario == QLatin1String("cache-get-variant") && args.size() == 3) {
        QzatSettingsCache::init(args.at(1));
        const QVariant value = QzatSettingsCache::value(args.at(2));
        std::fputs(value.isValid() ? variantToHex(value).constData() : "<none>", stdout);
        std::fputs("\n", stdout);
        return 0;
    }
    return 2;
}
