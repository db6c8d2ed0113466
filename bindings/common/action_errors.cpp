/*
 * Flattens a failed action into the message, kind and field name that a binding reports, and turns
 * hyphenated names into camel case.
 */
#include "action_errors.h"

namespace stereopair::bindings {

ErrorDescription Describe(const ActionError& error) {
    // message(), not what(): a quoted field may hold a NUL.
    return {ErrorBoxText(error.message()), ErrorKindName(error.kind()),
            error.field() ? FieldName(*error.field()) : std::string_view()};
}

std::string CamelCaseName(std::string_view name) {
    std::string camel;
    bool upper = false;
    for (const char c : name) {
        // Hyphens are dropped, and only a letter a to z right after one is raised.
        if (c == '-') {
            upper = true;
            continue;
        }
        camel += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
    }
    return camel;
}

}  // namespace stereopair::bindings
