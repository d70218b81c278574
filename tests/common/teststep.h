#ifndef TESTSTEP_H
#define TESTSTEP_H

#include "controller.h"

#include <functional>

// A step whose life the test drives by hand: its check verdict is set beforehand, and every
// protected operation of the step framework is reachable, so a row or window sees exactly
// the signals a real step sends.
class TestStep : public Controller
{
    Q_OBJECT
public:
    TestStep(const QString &key, bool hasSettings, uint index, uint count,
             QObject *parent = nullptr);

    bool checkVerdict = true;
    int settingsShown = 0;
    // Called where the settings dialog would open; its answer is kept.
    std::function<QString()> settingsProbe;
    QString seenAtSettings;

    void loadSettings(QDir) override { }
    bool checkSettings() override;
    void saveSettings(QDir) override { }
    void showSettings() override;

    void check(bool ok) { setInitState(ok); }
    void say(const QString &text) { showMessage(text); }
    void fail(const QString &text) { showErrorMsg(text); }
    void enter(Controller::STATE s) { setState(s); }
    void progress(int done, int overall) { emitProgressExact(done, overall); }
    void tick() { emit progressFloating(); }
    void finish(bool ok) { setResult(ok); }
    void keyInfo(DocumentationController::KeyInformationType type, uint value)
    {
        documentKeyInfo(type, value);
    }
    void note(const QString &k, const QVariant &v) { document(k, v); }

protected:
    void run() override { setState(Running); }
};

#endif // TESTSTEP_H
