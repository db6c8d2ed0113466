#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session.h"
#include "stimulus/selections.h"
#include "tokens.h"

namespace stereopair {

// Help texts made from the core's own tables, so that the batch tool's
// --help and every binding's help print one text that cannot drift from
// what the session takes; the tokens' list comes with their table (tokens.h). Every line
// starts with `indent` and ends with a line feed.

// The fields: number, name, EditN, text at start and the window's label, a
// field whose value changes nothing marked "*" (as --help marks it), with a
// heading line and a closing note on the mark.
std::string FieldTableText(std::string_view indent);

// The options: name, values (the default first, or in brackets) and what
// each does.
std::string OptionListText(std::string_view indent);

// Every option, the window's four then the rds-… ones, with its value as
// the token NAME=VALUE would set it: what a front end lists.
struct OptionText {
    std::string name, value;
};
std::vector<OptionText> OptionTexts(const Session& session);

// A group's items as `0 "phantom (sparse)", 1 "capture (sparse)", ...`.
std::string ItemListText(const SelectionGroup& group);

// A short description of a session, as a front end shows an object.
enum class SummaryForm {
    Tagged,    // <NAME type=2 occluder=0 random_state=0>
    Sentence,  // NAME: type 2, occluder 0, random state 0
};
std::string SessionSummary(const Session& session, std::string_view className, SummaryForm form);

}  // namespace stereopair
