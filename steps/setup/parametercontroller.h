#ifndef PARAMETERCONTROLLER_H
#define PARAMETERCONTROLLER_H

#include "graphfilevalues.h"
#include "readercontroller.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class QzatZatMoxReader;

// Base of the steps that write a few reader parameters from numbers of the graph file. A value
// of the graph file that the step's record cannot hold is kept as it stands: saved back
// unchanged, shown by the check and refused until the dialog replaces it.
class ParameterController : public ReaderController
{
    Q_OBJECT
public:
    using ReaderController::ReaderController;

public slots:
    // An accepted dialog has written every value: nothing unreadable is left.
    void showSettings() override;

protected:
    // Runs the step's dialog on its record; true when it was accepted.
    virtual bool execDialog() = 0;
    // One line per value that cannot go to the reader as it would be documented.
    virtual QStringList problems() const = 0;

    // The run's start: true once the work is announced; false after failing the run for the
    // problems, so that a step started despite a failed check sends nothing it could not
    // document.
    bool beginAssigning();
    // The start of a run on a MOX reader only: moxReader(), then beginAssigning(); null after
    // the run has failed.
    QzatZatMoxReader *beginAssigningMox();

    // Values of the graph file that the record cannot hold, by key.
    GraphKeptValues unreadable;
};

#endif // PARAMETERCONTROLLER_H
