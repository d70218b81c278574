/*
 * Adds no operation of its own; it is the common base that richer Gen2 interfaces extend.
 */
#ifndef QZATGEN2MANIPULATORINTERFACE_H
#define QZATGEN2MANIPULATORINTERFACE_H

#include "qzattagmanipulatorinterface.h"

// Manipulator of Gen2 tags.
class QzatGen2ManipulatorInterface : public QzatTagManipulatorInterface
{
public:
    ~QzatGen2ManipulatorInterface() override = default;
};

#endif // QZATGEN2MANIPULATORINTERFACE_H
