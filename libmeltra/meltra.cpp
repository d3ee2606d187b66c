#include "meltra.h"

#include "core_codec/hwdecodesolution.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"

bool Meltra::init() {
    HwDecodeSolution::queryDefaultSolutions();
    return DevLiveThrSetManager::Instance()->start();
}

void Meltra::release() { DevLiveThrSetManager::Instance()->stop(); }
