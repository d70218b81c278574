#ifndef SETTINGSSTEP_H
#define SETTINGSSTEP_H

#include "controller.h"
#include "graphfields.h"

#include <QDialog>
#include <QDir>
#include <QString>
#include <QStringList>

#include <utility>

// The settings plumbing of a step with a settings record, written once: it stands between
// the step's base (Controller, ReaderController or a further base) and the step. It holds the
// record and the values of the graph file the record cannot hold, loads, saves and lists them
// through the step's field table, and makes and runs the step's settings dialog. The step
// supplies the table (settingsFields), a dialog with int exec(Record *) that writes the
// record on OK, and its check, or only what the base's check refuses (problems); it reads the
// record as settings.
template<class Base, class Record, class Dialog>
class SettingsStep : public Base
{
public:
    using Settings = Record;

    // The base's constructor; a step with a record always has settings to show.
    SettingsStep(QString key, QString name, bool replugAfter, bool longWaitAfter, uint index,
                 uint count, QWidget *parentWidget, QObject *parent)
        : Base(std::move(key), std::move(name), replugAfter, longWaitAfter, true, index, count,
               parentWidget, parent)
    { }

    // Every field from the step's group (missing keys, or no file, give the record's
    // defaults).
    void loadSettings(QDir graphDir) override
    {
        settingsFields().load(this->graphSettings, this->groupName(), graphDir, settings, &kept);
        applySettings();
    }
    void saveSettings(QDir graphDir) override
    {
        settingsFields().save(this->graphSettings, this->groupName(), graphDir, settings, &kept);
    }

    Settings currentSettings() const { return settings; }
    Dialog *dialog()
    {
        return this->madeOnce(settingsDialog,
                              this->name + QStringLiteral(" - ") + Controller::tr("Settings"));
    }

    // The dialog on the record; an accepted one has written every value, so nothing kept is
    // left.
    void showSettings() override
    {
        if (dialog()->exec(&settings) != QDialog::Accepted)
            return;
        kept.clear();
        applySettings();
        this->settingsAccepted();
    }

protected:
    // The keys of the step's graph group, each declared once; the defaults are the record's
    // member initialisers.
    virtual const GraphFields<Record> &settingsFields() const = 0;
    // Gives the record its effect beyond the step, once loaded and once accepted; nothing here.
    virtual void applySettings() { }

    QStringList settingsListing() const override
    {
        return settingsFields().listing(settings, &kept);
    }

    Settings settings;
    // Values of the graph file that the record cannot hold, by key: saved back and listed as
    // they stood until the dialog replaces them.
    GraphKeptValues kept;

private:
    StepWindow<Dialog> settingsDialog;
};

#endif // SETTINGSSTEP_H
