#ifndef SORVANERESOURCES_H
#define SORVANERESOURCES_H

// The program's compiled-in images (":/button/...") live in the engine's static library;
// every form that shows one calls init() first so that the resources are linked in and
// registered. Safe to call any number of times.
class SorvaneResources
{
public:
    static void init();

private:
    SorvaneResources() = delete;
};

#endif // SORVANERESOURCES_H
