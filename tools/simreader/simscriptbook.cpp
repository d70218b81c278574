/*
 * Keeps a queue of one-shot responses and one persistent response per key; take() drains the queue
 * before falling back.
 */
#include "simscriptbook.h"

void SimScriptBook::addOnce(quint16 key, const SimResponse &response)
{
    m_once[key].enqueue(response);
}

void SimScriptBook::setAlways(quint16 key, const SimResponse &response)
{
    m_always.insert(key, response);
}

void SimScriptBook::clear(quint16 key)
{
    m_once.remove(key);
    m_always.remove(key);
}

void SimScriptBook::clearAll()
{
    m_once.clear();
    m_always.clear();
}

std::optional<SimResponse> SimScriptBook::take(quint16 key)
{
    auto once = m_once.find(key);
    if (once != m_once.end()) {
        // The queue is never empty here: addOnce() fills it on creation, and taking its last
        // response erases it.
        const SimResponse response = once->dequeue();
        if (once->isEmpty())
            m_once.erase(once);
        return response;
    }
    auto always = m_always.constFind(key);
    if (always != m_always.constEnd())
        return *always;
    return std::nullopt;
}
