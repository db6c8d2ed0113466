#include "app/early_start.h"

#include <fontconfig/fontconfig.h>

EarlyStart::EarlyStart(stereopair::ImageSaver* saver)
    : session_(std::async(std::launch::async, [saver] {
          // Fontconfig keeps one configuration per process, so Qt takes this
          // one up instead of reading the files again. Failing here is not
          // an error: Qt then tries, and reports, on its own.
          FcInit();
          return std::make_unique<stereopair::Session>(saver);
      })) {}

std::unique_ptr<stereopair::Session> EarlyStart::takeSession() { return session_.get(); }
