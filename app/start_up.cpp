#include "app/start_up.h"

#include <fontconfig/fontconfig.h>

// FcInit is safe on any thread; Qt's own later call finds the configuration
// loaded and returns at once.
FontConfigurationPreload::FontConfigurationPreload() : loader_([] { FcInit(); }) {}

FontConfigurationPreload::~FontConfigurationPreload() { wait(); }

void FontConfigurationPreload::wait() {
    if (loader_.joinable()) loader_.join();
}
