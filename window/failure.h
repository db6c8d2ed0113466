#pragma once

#include <exception>
#include <string>

#include "stimulus/errors.h"

// Runs a handler; the message of the error that ended it, or nothing.
template <typename Handler>
std::string FailureOf(Handler&& handler) {
    try {
        handler();
    } catch (const stereopair::ActionError& error) {
        return error.message();  // what() would end at a NUL typed into a field
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}
