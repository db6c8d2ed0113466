// Tokens: every step has one token and back, every row of the table is a
// token, and a token that names no step says why in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "session/tokens.h"
#include "stimulus/rds_options.h"

namespace stereopair {
namespace {

// Each token is paired with the step it must give, or nullopt where it must be refused. The loop
// below puts every pair through ParseToken, checks that step and reason exclude each other, and
// sends accepted steps through FormatToken and back.
TEST(ParseToken, KnownAndUnknownTokens) {
    // The cases sit in groups around an edge. A token splits at its first '=', so Edit12=a=b sets
    // the value a=b. Field values and file names keep their spaces and a field may be set to empty
    // text, while type, occluder and state take bare digits within range: 4294967295 fits in 32
    // bits and 4294967296 is refused. Names match by exact case, and Edit numbers run from 1 to 14
    // with no sign or leading zero.
    const std::pair<std::string, std::optional<Step>> cases[] = {
        {"Edit1=8", SetField{Field::Edit1, "8"}},
        {"Edit14= 2 ", SetField{Field::Edit14, " 2 "}},
        {"Edit12=", SetField{Field::Edit12, ""}},
        {"Edit12=a=b", SetField{Field::Edit12, "a=b"}},
        {"disparity=-6", SetField{Field::Edit13, "-6"}},
        {"dot-size=3", SetField{Field::Edit14, "3"}},
        {"occluder-top=1", SetField{Field::Edit10, "1"}},
        {"occluder-bottom=2", SetField{Field::Edit11, "2"}},
        {"occluder-gray=$80", SetField{Field::Edit6, "$80"}},
        {"type=0", SelectType{StimulusType::PhantomSparse}},
        {"type=2", SelectType{StimulusType::CaptureJulesz}},
        {"occluder=1", SelectOccluder{OccluderShape::Diamond}},
        {"draw-julesz", Press::DrawJulesz},
        {"draw-sparse", Press::DrawSparse},
        {"draw-occluder", Press::DrawOccluder},
        {"draw-all", Press::DrawAll},
        {"save-left=L.bmp", SaveImage{ImageSide::Left, "L.bmp"}},
        {"save-right= a b=c", SaveImage{ImageSide::Right, " a b=c"}},
        {"state=0", SetRandomState{0}},
        {"state=4294967295", SetRandomState{4294967295u}},
        {"square=plain", SetOption{Option::Square, 1}},
        {"square=marked", SetOption{Option::Square, 0}},
        {"disparity-split=exact", SetOption{Option::DisparitySplit, 1}},
        {"image-size=600", SetOption{Option::ImageSize, 600}},
        {"image-size=16", SetOption{Option::ImageSize, 16}},
        {"checks=strict", SetOption{Option::Checks, 1}},
        {"square=cyan", std::nullopt},
        {"image-size=4097", std::nullopt},
        {"image-size=", std::nullopt},
        {"Square=plain", std::nullopt},
        {"checks", std::nullopt},
        {"draw", std::nullopt},
        {"draw-all ", std::nullopt},
        {"Draw-all", std::nullopt},
        {"Edit0=1", std::nullopt},
        {"Edit15=1", std::nullopt},
        {"Edit01=1", std::nullopt},
        {"Edit+1=1", std::nullopt},
        {"Edit1", std::nullopt},
        {"edit1=1", std::nullopt},
        {"Disparity=1", std::nullopt},
        {"type=3", std::nullopt},
        {"type=", std::nullopt},
        {"type= 1", std::nullopt},
        {"type=+1", std::nullopt},
        {"occluder=-1", std::nullopt},
        {"occluder=2", std::nullopt},
        {"state=4294967296", std::nullopt},
        {"state=-1", std::nullopt},
        {"state=", std::nullopt},
        {"state=1x", std::nullopt},
        {"save-left=", std::nullopt},
        {"save-middle=x", std::nullopt},
        {"", std::nullopt},
        {"=", std::nullopt},
        {"--help", std::nullopt},
        {"draw-rds", DrawRds{}},
        {"draw-rds ", std::nullopt},
        {"save-luminance-left=l.pfm", SaveRdsMap{RdsMap::Luminance, ImageSide::Left, "l.pfm"}},
        {"save-luminance-right= a=b", SaveRdsMap{RdsMap::Luminance, ImageSide::Right, " a=b"}},
        {"save-disparity-left=d", SaveRdsMap{RdsMap::Disparity, ImageSide::Left, "d"}},
        {"save-disparity-right=D.pfm", SaveRdsMap{RdsMap::Disparity, ImageSide::Right, "D.pfm"}},
        {"save-disparity-right=", std::nullopt},
        {"save-luminance=x", std::nullopt},
        // The canonical text is the step's, so every way of writing a value is one step.
        {"rds-density=0.50", SetRdsValue{RdsOption::Density, "0.5"}},
        {"rds-density=.25", SetRdsValue{RdsOption::Density, "0.25"}},
        {"rds-disparity=-2.0", SetRdsValue{RdsOption::Disparity, "-2"}},
        {"rds-disparity=+3", SetRdsValue{RdsOption::Disparity, "3"}},
        {"rds-seed=18446744073709551615", SetRdsValue{RdsOption::Seed, "18446744073709551615"}},
        {"rds-seed=18446744073709551616", std::nullopt},
        {"rds-seed=-1", std::nullopt},
        {"rds-frame=4294967296", std::nullopt},
        {"rds-lifetime=0", SetRdsValue{RdsOption::Lifetime, "0"}},
        {"rds-dots=lattice", SetRdsValue{RdsOption::Dots, "lattice"}},
        {"rds-dots=Lattice", std::nullopt},
        {"rds-target-size=auto", SetRdsValue{RdsOption::TargetSize, "auto"}},
        {"rds-target-size=0", std::nullopt},
        {"rds-target-size=12.5", SetRdsValue{RdsOption::TargetSize, "12.5"}},
        {"rds-gamma=2.2", SetRdsValue{RdsOption::Gamma, "2.2"}},
        {"rds-gamma=linear", SetRdsValue{RdsOption::Gamma, "linear"}},
        {"rds-gamma=0.9", std::nullopt},
        {"rds-correlation=-1", SetRdsValue{RdsOption::Correlation, "-1"}},
        {"rds-density=1e-1", std::nullopt},
        {"rds-density=", std::nullopt},
        {"rds-densities=0.5", std::nullopt},
    };
    for (const auto& [token, step] : cases) {
        const ParsedToken parsed = ParseToken(token);
        // Both sides are optionals, so this one comparison covers acceptance and refusal: nullopt
        // equals only nullopt, and a value must match in its alternative and its contents.
        EXPECT_EQ(parsed.step, step) << "'" << token << "'";
        // The reason is empty exactly when there is a step, so a caller may test either one.
        EXPECT_EQ(parsed.whyNot.empty(), step.has_value()) << "'" << token << "': " << parsed.whyNot;
        if (step) {
            // The round trip compares steps, not text, because several spellings share a step:
            // rds-density=0.50 holds 0.5 and is written with that. The guard above is needed since
            // an empty optional must not be dereferenced.
            EXPECT_EQ(ParseToken(FormatToken(*step)).step, step) << "formatted back: '" << FormatToken(*step) << "'";
        }
    }
}

// Every field of the table is a token by its name and as EditN, and a step
// that sets a field is written with the name.
TEST(ParseToken, EveryFieldByItsNameAndAsEditN) {
    for (const FieldRow& row : kFieldTable) {
        const std::string editN = "Edit" + std::to_string(FieldNumber(row.field));
        // The space before the 7 is there to show that neither spelling trims the value: both must
        // give the same field with " 7".
        EXPECT_EQ(ParseToken(std::string(row.name) + "= 7").step, Step(SetField{row.field, " 7"})) << row.name;
        EXPECT_EQ(ParseToken(editN + "= 7").step, Step(SetField{row.field, " 7"})) << editN;
        EXPECT_EQ(FormatToken(SetField{row.field, "x"}), std::string(row.name) + "=x");
        // A field and another token with the same name before the '=' could not be told apart.
        for (const char* other : {"type", "occluder", "state", "save-left", "save-right"})
            EXPECT_NE(row.name, other) << "a field may not take another token's name";
    }
}

// The reason comes with the refusal, in one line, quoting what was given.
TEST(ParseToken, ARefusedTokenSaysWhy) {
    // The wording depends on the form of the token. Without '=' an unknown name is called an
    // action, with '=' a field or option, and a known name with a bad value gets the values it
    // takes. A suggestion is added only for some near misses: stat leads to 'state=', but draw
    // gets none. Control bytes are quoted as visible escapes, so the byte 0x1b comes out as the
    // four characters \x1b.
    const std::pair<std::string, std::string> cases[] = {
        {"draw", "no action named 'draw'"},
        {"draw all", "no action named 'draw all'; did you mean 'draw-all'?"},
        {"stat", "no action named 'stat'; did you mean 'state='?"},
        {"draw-all=1", "draw-all takes no value"},
        {"Disparity=3", "no field or option named 'Disparity'; did you mean 'disparity'?"},
        {"squares=plain", "no field or option named 'squares'; did you mean 'square'?"},
        {"=", "no field or option named ''"},
        {"type=3", "type takes 0, 1 or 2, not '3'"},
        {"occluder=x", "occluder takes 0 or 1, not 'x'"},
        {"state=-1", "state takes a whole number 0 … 4294967295, not '-1'"},
        {"save-right=", "save-right takes a file name"},
        {"square=cyan", "square is marked or plain, not 'cyan'"},
        {"image-size=5000", "image-size is a whole number 16 … 4096, not '5000'"},
        {"type=\x1b\n", "type takes 0, 1 or 2, not '\\x1b\\n'"},
        {"draw-\x1b[2J", "no action named 'draw-\\x1b[2J'"},  // not sent to a terminal as it is
        {"draw-rds=1", "draw-rds takes no value"},
        {"draw-rd", "no action named 'draw-rd'; did you mean 'draw-rds'?"},
        {"save-luminance-left=", "save-luminance-left takes a file name"},
        {"rds-density=2", "rds-density is a number over 0 up to 1, not '2'"},
        {"rds-dots=grid", "rds-dots is scattered or lattice, not 'grid'"},
        {"rds-densty=0.5", "no field or option named 'rds-densty'; did you mean 'rds-density'?"},
    };
    for (const auto& [token, why] : cases) {
        const ParsedToken parsed = ParseToken(token);
        EXPECT_FALSE(parsed.step) << token;
        // The whole text is compared, so changing a message or a range in it means changing this
        // table too.
        EXPECT_EQ(parsed.whyNot, why) << token;
    }
}

// Each row is a token: its key with a value of its kind is the row's step,
// which is written back with the row's key; no two rows share a key, and
// every button and every side has its row.
TEST(TokenTable, EveryRowIsATokenWrittenBackWithItsKey) {
    // These collect what the rows parse to, in table order, for the comparisons after the loop.
    std::vector<std::string_view> keys;
    std::vector<Press> presses;
    std::vector<ImageSide> sides;
    std::vector<std::pair<RdsMap, ImageSide>> maps;
    for (const TokenRow& row : kTokenTable) {
        // The count comes before the push, otherwise each key would find itself.
        EXPECT_EQ(std::count(keys.begin(), keys.end(), row.key), 0) << row.key;
        keys.push_back(row.key);
        std::string token;
        // Builds one valid token per kind. The SetField and SetOption rows stand for many names,
        // so a fixed example is used instead of the row's key. The examples must already be in the
        // form FormatToken writes, because the text is compared below: Edit13=1 would come back as
        // disparity=1.
        switch (row.kind) {
        case TokenKind::SetField: token = "disparity=1"; break;
        case TokenKind::SetOption: token = "square=plain"; break;
        case TokenKind::Press:
        case TokenKind::DrawRds: token = std::string(row.key); break;
        // The last item is the highest index the group takes, so a group of three items is tried
        // with 2.
        case TokenKind::Select: token = std::string(row.key) + "=" + std::to_string(row.group->itemCount - 1); break;
        // For the remaining kinds a plain 1 serves both as a number and as a file name.
        default: token = std::string(row.key) + "=1"; break;
        }
        const ParsedToken parsed = ParseToken(token);
        // This has to be an ASSERT: the lines below dereference the step, which a refused token
        // does not have.
        ASSERT_TRUE(parsed) << token << ": " << parsed.whyNot;
        EXPECT_EQ(FormatToken(*parsed.step), token);
        // std::get throws if the step holds another alternative, so a row whose kind disagrees
        // with its parsed step fails here.
        if (row.kind == TokenKind::Press) presses.push_back(std::get<Press>(*parsed.step));
        if (row.kind == TokenKind::Save) sides.push_back(std::get<SaveImage>(*parsed.step).side);
        if (row.kind == TokenKind::SaveMap) {
            const auto& save = std::get<SaveRdsMap>(*parsed.step);
            maps.emplace_back(save.map, save.side);
        }
        if (row.kind == TokenKind::Select) {
            EXPECT_EQ(row.key, row.group->caption);
        }
    }
    // Comparing whole vectors catches a missing, repeated or reordered row, so the order of the
    // table's rows is part of what is checked.
    EXPECT_EQ(presses, (std::vector<Press>{Press::DrawJulesz, Press::DrawSparse, Press::DrawOccluder, Press::DrawAll}));
    EXPECT_EQ(sides, (std::vector<ImageSide>{ImageSide::Left, ImageSide::Right}));
    EXPECT_EQ(maps, (std::vector<std::pair<RdsMap, ImageSide>>{{RdsMap::Luminance, ImageSide::Left},
                                                               {RdsMap::Luminance, ImageSide::Right},
                                                               {RdsMap::Disparity, ImageSide::Left},
                                                               {RdsMap::Disparity, ImageSide::Right}}));
}

// Every rds-… option is a token by its name: its default and the ends of its
// range are taken and written back as they read, a value past an end is
// refused with the table's reason, and the step holds the canonical text.
TEST(ParseToken, EveryRdsOptionByItsName) {
    for (const RdsOptionRow& row : kRdsOptionTable) {
        const std::string name(row.name);
        // The default must be in canonical form already, as the step and the written token are
        // compared with this same text.
        std::vector<std::string> taken = {std::string(row.defaultText)};
        std::vector<std::string> refused = {"x", ""};
        // The names array may have unused entries at its end, and the first empty one stops the
        // loop.
        for (std::size_t i = 0; i < row.names.size() && !row.names[i].empty(); ++i) taken.emplace_back(row.names[i]);
        if (row.kind == RdsValueKind::Whole) {
            taken.push_back(std::to_string(row.wholeHigh));
            refused.push_back("1.5");
            // At UINT64_MAX adding one would wrap to 0, which is not past the end of the range, so
            // that case is left out here.
            if (row.wholeHigh < UINT64_MAX) refused.push_back(std::to_string(row.wholeHigh + 1));
        } else if (row.kind != RdsValueKind::Named) {
            // The upper end is a number, so it is set on fresh parameters and formatted back to
            // get the canonical text the later comparisons need.
            taken.push_back(FormatRdsOption([&] {
                RdsParams p;
                EXPECT_EQ(SetRdsOptionNumber(p, row.option, row.high), std::nullopt) << name;
                return p;
            }(), row.option));
            // The cast drops any fraction, so adding one gives a whole number past the end: a high
            // of 1 gives 2, and 2.5 would give 3.
            refused.push_back(std::to_string(static_cast<long long>(row.high) + 1));
            const auto low = static_cast<long long>(row.low);
            // An open low end is itself refused, so with low 0 the text is 0. A closed one is
            // accepted, so the value tried is one below it: low -1 gives -2.
            refused.push_back(std::to_string(row.lowOpen ? low : low - 1));
        }
        for (const std::string& value : taken) {
            const ParsedToken parsed = ParseToken(name + "=" + value);
            ASSERT_TRUE(parsed) << name << "=" << value << ": " << parsed.whyNot;
            // The step must hold the text unchanged, which works only because every entry in taken
            // is canonical.
            EXPECT_EQ(*parsed.step, Step(SetRdsValue{row.option, value})) << name << "=" << value;
            EXPECT_EQ(FormatToken(*parsed.step), name + "=" + value);
        }
        for (const std::string& value : refused) {
            const ParsedToken parsed = ParseToken(name + "=" + value);
            EXPECT_FALSE(parsed) << name << "=" << value;
            RdsParams p;
            // The parser must pass on the very reason SetRdsOption gives for the same value.
            // Wrapping whyNot in an optional makes the check fail as well if SetRdsOption accepts
            // the value and returns nullopt.
            EXPECT_EQ(std::optional<std::string>(parsed.whyNot), SetRdsOption(p, row.option, value)) << name;
        }
    }
}

}  // namespace
}  // namespace stereopair
