#include "app/early_start.h"

#include <fontconfig/fontconfig.h>

#include "app/close_glyph.h"

EarlyStart::EarlyStart(stereopair::ImageSaver* saver)
    : made_(std::async(std::launch::async, [saver] {
          // Fontconfig keeps one configuration per process, so Qt takes this
          // one up instead of reading the files again. Failing here is not
          // an error: Qt then tries, and reports, on its own.
          FcInit();
          return Made{std::make_unique<stereopair::Session>(saver), ReadCloseGlyph()};
      })) {}

EarlyStart::Made EarlyStart::take() { return made_.get(); }
