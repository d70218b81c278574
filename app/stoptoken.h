#ifndef STOPTOKEN_H
#define STOPTOKEN_H

#include <QString>

// The one word that a run is to stop. Its owner (the application object, for its runs) takes a
// fresh one at the start of every run and sets it when the run is to stop; everything that
// waits or checks in the run reads it, and only it: the running step and its loops, the pause
// between steps, the replug and power waits. Readers hold it const. GUI thread only.
class StopToken
{
public:
    void requestStop() { stopped = true; }
    bool stopRequested() const { return stopped; }

private:
    bool stopped = false;
};

// A step's answer to the stop of its run (Controller::takeStop).
struct StopAnswer
{
    enum Kind {
        // The run ends where the step next reads the token (a wait, a check before a window).
        EndsAtNextCheck,
        // The step's run is over: it ended inside the answer, or had ended before.
        Ended,
        // The step first finishes what it started, and then its run ends: finishing says what,
        // for the operator to see meanwhile.
        FinishesFirst,
    };
    Kind kind = EndsAtNextCheck;
    QString finishing;
};

#endif // STOPTOKEN_H
