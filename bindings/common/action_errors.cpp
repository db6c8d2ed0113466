/*
 * Turns a caught exception into a plain record a front end can raise as its own language's error,
 * and respells hyphenated kind names as identifiers.
 */
#include "action_errors.h"

#include <new>
#include <stdexcept>

#include "refusals.h"

namespace stereopair::bindings {

ErrorDescription Describe(const ActionError& error) {
    // message(), not what(): a quoted field may hold a NUL. fieldName(), not
    // field(): a refused draw-rds names its option there.
    return {ErrorBoxText(error.message()), ErrorKindName(error.kind()), error.fieldName()};
}

std::optional<Failure> DescribeFailure(const std::exception_ptr& thrown) {
    try {
        // Rethrowing lets the catch clauses sort the exception by type; `thrown` must not be null.
        std::rethrow_exception(thrown);
    } catch (const Refused& e) {
        return Failure{e.kind() == RefusalKind::WrongType ? Failure::Kind::WrongType : Failure::Kind::WrongValue,
                       e.message()};
    } catch (const ActionError& e) {
        ErrorDescription described = Describe(e);
        // Copied before `described` is moved from, so the text stands both in the failure and in
        // its action.
        std::string message = described.message;
        return Failure{Failure::Kind::Action, std::move(message), std::move(described)};
    } catch (const std::invalid_argument& e) {
        return Failure{Failure::Kind::WrongValue, e.what()};
    } catch (const std::bad_alloc&) {
        return Failure{Failure::Kind::OutOfMemory, "out of memory"};
    } catch (...) {
        return std::nullopt;
    }
}

std::string CamelCaseName(std::string_view name) {
    std::string camel;
    bool upper = false;
    for (const char c : name) {
        if (c == '-') {
            upper = true;
            continue;
        }
        // "not-a-number" gives "notANumber": a hyphen is dropped and raises only the character
        // after it, if that is a to z.
        camel += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
    }
    return camel;
}

}  // namespace stereopair::bindings
