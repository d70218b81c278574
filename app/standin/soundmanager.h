#ifndef SOUNDMANAGER_H
#define SOUNDMANAGER_H
// Temporary stand-in until sound playback is merged.
#include <QObject>
class SoundManager
{
public:
    static SoundManager *create(QObject * = nullptr) { return nullptr; }
};
#endif
