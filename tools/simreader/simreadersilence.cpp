/*
 * Switches the reader between answering and silence, in one step between two requests.
 */
#include "simreader.h"
#include "simreaderengine.h"

void SimReader::goSilent()
{
    runInSimulator([&] {
        m_engine->responder().setSilent(true);
        m_engine->stopAllPeriodic();
    });
}

void SimReader::resumeAnswering()
{
    runInSimulator([&] { m_engine->responder().setSilent(false); });
}
