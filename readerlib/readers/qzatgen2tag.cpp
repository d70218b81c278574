/*
 * Builds the tag by handing its parent to the base class.
 */
#include "qzatgen2tag.h"

QzatGen2Tag::QzatGen2Tag(QObject *parent)
    : QzatTagInterface(parent)
{ }

QzatGen2Tag::~QzatGen2Tag() = default;
