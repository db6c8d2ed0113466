#include "app/start_up.h"

#include <fontconfig/fontconfig.h>

// FcInit is safe on any thread; Qt's own later call finds the configuration
// loaded and returns at once.
StartUpPreload::StartUpPreload() : fontConfiguration_([] { FcInit(); }) {}

StartUpPreload::~StartUpPreload() { applicationReady(); }

// Qt asks fontconfig as soon as the first control has text.
void StartUpPreload::applicationReady() {
    if (fontConfiguration_.joinable()) fontConfiguration_.join();
}
