/*
 * Parses one token into its Step, refusing unknown tokens and unusable file names.
 */
#include "tokens.h"

#include <variant>

#include "arguments.h"
#include "refusals.h"
#include "session/tokens.h"

namespace stereopair::bindings {

Step CheckToken(std::string_view token, std::string_view shown, std::size_t position, std::string_view help) {
    auto parsed = ParseToken(token);
    auto& step = parsed.step;
    if (!step) Refuse(Refusal::UnknownToken, {.value = shown, .help = help, .position = position});
    // save points into step, so the name is checked before the step is moved out.
    if (const auto* save = std::get_if<SaveImage>(&*step)) CheckFileName(save->fileName);
    return std::move(*step);
}

}  // namespace stereopair::bindings
