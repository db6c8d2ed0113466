#include "app/early_start.h"

#include <fontconfig/fontconfig.h>

#include "app/failure.h"
#include "app/start_up_steps.h"

EarlyStart::EarlyStart(stereopair::ImageSaver* saver)
    : prepared_(std::async(std::launch::async, [saver] {
          // Fontconfig keeps one configuration per process, so Qt takes this
          // one up instead of reading the files again. Failing here is not
          // an error: Qt then tries, and reports, on its own.
          FcInit();
          // Nothing can reach the session before the window shows, so this
          // is the pair the window's first activation would paint.
          Prepared prepared{std::make_unique<stereopair::Session>(saver), {}};
          prepared.startUpFailure = FailureOf([&] { prepared.session->activate(); });
          LogStartUpStep("start-up pair painted");
          return prepared;
      })) {}

EarlyStart::Prepared EarlyStart::take() { return prepared_.get(); }
