/*
 * Hands the parent to QObject, which deletes its children with itself.
 */
#include "qzattaginterface.h"

QzatTagInterface::QzatTagInterface(QObject *parent)
    : QObject(parent)
{ }

QzatTagInterface::~QzatTagInterface() = default;
