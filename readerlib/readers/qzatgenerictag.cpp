/*
 * Passes the parent on to the base class, nothing more.
 */
#include "qzatgenerictag.h"

QzatGenericTag::QzatGenericTag(QObject *parent)
    : QzatTagInterface(parent)
{ }

QzatGenericTag::~QzatGenericTag() = default;
