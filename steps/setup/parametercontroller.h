#ifndef PARAMETERCONTROLLER_H
#define PARAMETERCONTROLLER_H

#include "readercontroller.h"

class QzatZatMoxReader;

// Base of the steps that write a few reader parameters from numbers of the graph file. A value
// of the graph file that the step's record cannot hold is kept as it stands: saved back
// unchanged, shown by the check and refused (problems) until the dialog replaces it.
class ParameterController : public ReaderController
{
    Q_OBJECT
public:
    using ReaderController::ReaderController;

protected:
    // The run's start: true once the work is announced; false after failing the run for the
    // problems, so that a step started despite a failed check sends nothing it could not
    // document.
    bool beginAssigning();
    // The start of a run on a MOX reader only: moxReader(), then beginAssigning(); null after
    // the run has failed.
    QzatZatMoxReader *beginAssigningMox();
};

#endif // PARAMETERCONTROLLER_H
