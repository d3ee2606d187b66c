/*
 * Both calls go straight to the default runtime; no state is kept here.
 */
#include "meltra.h"

#include "core_runtime/meltraruntime.h"

bool Meltra::init() { return MeltraRuntime::defaultRuntime().init(); }

void Meltra::release() { MeltraRuntime::defaultRuntime().release(); }
