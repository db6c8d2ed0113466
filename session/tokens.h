#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "session.h"
#include "stimulus/image.h"
#include "stimulus/selections.h"

namespace stereopair {

// Tokens name the steps of a session, one token a step, as the batch tool,
// scripts, records and every binding's run take them. A token is KEY=VALUE,
// everything after the first "=" being the value exactly as written, or a
// button's KEY alone.

// What a row's key does with its value.
enum class TokenKind {
    SetField,     // NAME=TEXT: NAME is a field's name or EditN; any text
    Select,       // KEY=N: item N of `group`
    Press,        // KEY: press `press`, which `button` is captioned
    Save,         // KEY=FILE: save the `side` image under FILE, not empty
    RandomState,  // KEY=N: the random state, 0 … 4294967295
    SetOption,    // OPTION=VALUE: OPTION is an option's name (rds-… ones too), VALUE one it takes
    DrawRds,      // KEY: paint the research random-dot pair
    SaveMap,      // KEY=FILE: save draw-rds's `map` of the `side` eye as a PFM file under FILE
};

struct TokenRow {
    TokenKind kind;
    // The key; for SetField and SetOption, the word standing for the names
    // their own tables give.
    std::string_view key;
    std::string_view value = {};  // as help writes the value: "N", "FILE"; "" for a press
    const SelectionGroup* group = nullptr;
    Press press = {};
    std::string_view button = {};
    ImageSide side = {};
    RdsMap map = {};
};

// The one table of the tokens, in the order help lists them. A token is one
// row here (and, for a new kind of step, what Session does with it).
inline constexpr std::array kTokenTable = {
    TokenRow{.kind = TokenKind::SetField, .key = "NAME", .value = "TEXT"},
    TokenRow{.kind = TokenKind::Select, .key = kTypeGroup.caption, .value = "N", .group = &kTypeGroup},
    TokenRow{.kind = TokenKind::Select, .key = kOccluderGroup.caption, .value = "N", .group = &kOccluderGroup},
    TokenRow{.kind = TokenKind::Press, .key = "draw-julesz", .press = Press::DrawJulesz, .button = "draw Julesz"},
    TokenRow{.kind = TokenKind::Press, .key = "draw-sparse", .press = Press::DrawSparse, .button = "draw sparse"},
    TokenRow{.kind = TokenKind::Press, .key = "draw-occluder", .press = Press::DrawOccluder, .button = "draw occluder"},
    TokenRow{.kind = TokenKind::Press, .key = "draw-all", .press = Press::DrawAll, .button = "draw all"},
    TokenRow{.kind = TokenKind::DrawRds, .key = "draw-rds"},
    TokenRow{.kind = TokenKind::Save, .key = "save-left", .value = "FILE", .side = ImageSide::Left},
    TokenRow{.kind = TokenKind::Save, .key = "save-right", .value = "FILE", .side = ImageSide::Right},
    TokenRow{.kind = TokenKind::SaveMap, .key = "save-luminance-left", .value = "FILE", .side = ImageSide::Left,
             .map = RdsMap::Luminance},
    TokenRow{.kind = TokenKind::SaveMap, .key = "save-luminance-right", .value = "FILE", .side = ImageSide::Right,
             .map = RdsMap::Luminance},
    TokenRow{.kind = TokenKind::SaveMap, .key = "save-disparity-left", .value = "FILE", .side = ImageSide::Left,
             .map = RdsMap::Disparity},
    TokenRow{.kind = TokenKind::SaveMap, .key = "save-disparity-right", .value = "FILE", .side = ImageSide::Right,
             .map = RdsMap::Disparity},
    TokenRow{.kind = TokenKind::RandomState, .key = "state", .value = "N"},
    TokenRow{.kind = TokenKind::SetOption, .key = "OPTION", .value = "VALUE"},
};

// A front end sets an option of either table from text with the token
// NAME=VALUE: ParseToken gives SetOption or SetRdsValue, or the table's
// reason for refusing it.

// A token's step, or why it names none in one line: the value a key does not
// take, or the name it does not know with the nearest one it does.
struct ParsedToken {
    std::optional<Step> step;
    std::string whyNot;  // "" when there is a step
    explicit operator bool() const { return step.has_value(); }
};
ParsedToken ParseToken(std::string_view token);

// The token that ParseToken reads back as `step`.
std::string FormatToken(const Step& step);

// The tokens with what each does, one entry each (a row of buttons is one
// entry), as --help lists them. Every line starts with `indent` and ends
// with a line feed.
std::string TokenListText(std::string_view indent);

// The same entries on one line, for a message: "NAME=TEXT, type=N, ..., OPTION=VALUE".
std::string TokenNamesText();

}  // namespace stereopair
