/*
 * Holds the out-of-line definition of the abstract backend's virtual destructor.
 */
#include "qzathidbackend.h"

QzatHidBackend::~QzatHidBackend() = default;
