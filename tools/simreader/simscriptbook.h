#ifndef SIMSCRIPTBOOK_H
#define SIMSCRIPTBOOK_H

#include "simresponse.h"

#include <QHash>
#include <QQueue>

#include <optional>

// Scripted responses by command key: one-shot ones, used up in the order they were given,
// ahead of a persistent one.
class SimScriptBook
{
public:
    void addOnce(quint16 key, const SimResponse &response);
    void setAlways(quint16 key, const SimResponse &response);
    void clear(quint16 key);
    void clearAll();

    // The response for the next request of key, if a script covers it.
    std::optional<SimResponse> take(quint16 key);

private:
    QHash<quint16, QQueue<SimResponse>> m_once;
    QHash<quint16, SimResponse> m_always;
};

#endif // SIMSCRIPTBOOK_H
