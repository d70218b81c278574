#ifndef STOPTOKEN_H
#define STOPTOKEN_H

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

#endif // STOPTOKEN_H
