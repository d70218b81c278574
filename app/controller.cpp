#include "controller.h"

#include "globalsettings.h"

#include <QSettings>
#include <QWidget>

Controller::Controller(QString key, QString name, bool replugAfter, bool longWaitAfter,
                       bool hasSettings, uint index, uint count, QWidget *parentWidget,
                       QObject *parent)
    : QObject(parent)
    , parentWidget(parentWidget)
    , index(index)
    , count(count)
    , key(std::move(key))
    , name(std::move(name))
    , replugAfter(replugAfter)
    , longWaitAfter(longWaitAfter)
    , hasSettings(hasSettings)
{
    // For signal spies and queued connections by name.
    qRegisterMetaType<Controller::STATE>("Controller::STATE");
    qRegisterMetaType<DocumentationController::KeyInformationType>(
            "DocumentationController::KeyInformationType");
}

bool Controller::init(QDir graphDir, QSettings *graphSettings, GlobalSettings *globals)
{
    this->graphSettings = graphSettings;
    this->globals = globals;
    loadSettings(graphDir);
    emit cleared();
    setInitState(checkSettings());
    return initOk;
}

bool Controller::recheckSettings()
{
    if (state == Succeeded || !globals)
        return true;
    emit cleared();
    setInitState(checkSettings());
    return initOk;
}

void Controller::setIndex(uint index, uint count)
{
    this->index = index;
    this->count = count;
    emitSettingsChanged();
}

void Controller::clear()
{
    if (busy)
        return;
    setState(Idle);
    emit cleared();
}

void Controller::start()
{
    if (busy || (oneRunAtATime && runUnderWay))
        return;
    runUnderWay = true;
    documentation.clear();
    run();
}

void Controller::documentKeyInfo(DocumentationController::KeyInformationType type, uint value)
{
    DocumentationController::instance()->setKeyInformation(type, value);
}

void Controller::document(QString key, QVariant value)
{
    documentation.insert(key, value);
}

void Controller::setInitState(bool initOk)
{
    this->initOk = initOk;
    emit initStateChanged(initOk);
    if (initOk)
        setState(Idle);
}

void Controller::emitSettingsChanged()
{
    emit settingsChanged();
}

void Controller::emitProgressExact(int done, int overall)
{
    // Nothing to divide by: no progress rather than a bogus figure.
    const int percent = overall > 0 ? int(double(done) / double(overall) * 100.0) : 0;
    emit progressExact(qBound(0, percent, 100));
}

QString Controller::groupName() const
{
    return key + QLatin1Char('_') + QString::number(index);
}

bool Controller::checkSettings()
{
    if (!passesCheck(problems()))
        return false;
    showMessage(tr("Settings:"));
    showLines(settingsListing());
    return true;
}

QStringList Controller::settingsListing() const
{
    return {};
}

QStringList Controller::problems() const
{
    return {};
}

void Controller::showLines(const QStringList &lines)
{
    for (const QString &line : lines)
        showMessage(line);
}

void Controller::settingsAccepted()
{
    setInitState(checkSettings());
    emitSettingsChanged();
}

bool Controller::passesCheck(const QStringList &problems)
{
    if (problems.isEmpty())
        return true;
    showErrorMsg(tr("Settings invalid or missing\n") + problems.join(QString()));
    return false;
}

bool Controller::passesRunCheck(const QStringList &problems)
{
    if (passesCheck(problems))
        return true;
    setResult(false);
    return false;
}

bool Controller::fail(const QString &text)
{
    showErrorMsg(text);
    setResult(false);
    return false;
}

void Controller::showErrorMsg(QString msg)
{
    emit errorMsg(QStringLiteral("\nERROR: ") + msg);
    setState(Failed);
}

void Controller::showMessage(QString msg)
{
    emit message(msg);
}

void Controller::setState(Controller::STATE state)
{
    this->state = state;
    emit stateChanged(state);
}

void Controller::setResult(bool result)
{
    runUnderWay = false;
    DocumentationController::instance()->taskResult(key, index, QVariant(documentation), result);
    showMessage(QStringLiteral("\n") + name + QStringLiteral(" ended with ")
                + (result ? QStringLiteral("SUCCESS") : QStringLiteral("ERROR")));
    setState(result ? Succeeded : Failed);
    emit finished(index, result);
}
