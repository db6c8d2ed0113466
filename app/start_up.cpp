#include "app/start_up.h"

#include <fontconfig/fontconfig.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

// FcInit is safe on any thread; Qt's own later call finds the configuration
// loaded and returns at once.
StartUpPreload::StartUpPreload() : fontConfiguration_([] { FcInit(); }) {}

StartUpPreload::~StartUpPreload() {
    if (fontConfiguration_.joinable()) fontConfiguration_.join();
    if (imagePlugins_.joinable()) imagePlugins_.join();
}

void StartUpPreload::applicationReady() {
    // Qt asks fontconfig as soon as the first control has text.
    if (fontConfiguration_.joinable()) fontConfiguration_.join();
    // Telling an image's format from its first bytes loads every plugin, as
    // the first icon would; Qt's plugin loader is thread-safe.
    imagePlugins_ = std::thread([] {
        QByteArray signature("\x89PNG\r\n\x1a\n", 8);
        QBuffer bytes(&signature);
        bytes.open(QIODevice::ReadOnly);
        QImageReader(&bytes).format();
    });
}
