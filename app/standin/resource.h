#ifndef RESOURCE_H
#define RESOURCE_H
// Temporary stand-in until the repositories are merged.
#include <QObject>
class Resource
{
public:
    static Resource *create(QObject * = nullptr) { return nullptr; }
};
#endif
