// Tokens: every step has one token and back, every row of the table is a
// token, and a token that names no step says why in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "session/tokens.h"

namespace stereopair {
namespace {

TEST(ParseToken, KnownAndUnknownTokens) {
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
    };
    for (const auto& [token, step] : cases) {
        const ParsedToken parsed = ParseToken(token);
        EXPECT_EQ(parsed.step, step) << "'" << token << "'";
        EXPECT_EQ(parsed.whyNot.empty(), step.has_value()) << "'" << token << "': " << parsed.whyNot;
        if (step) {
            EXPECT_EQ(ParseToken(FormatToken(*step)).step, step) << "formatted back: '" << FormatToken(*step) << "'";
        }
    }
}

// Every field of the table is a token by its name and as EditN, and a step
// that sets a field is written with the name.
TEST(ParseToken, EveryFieldByItsNameAndAsEditN) {
    for (const FieldRow& row : kFieldTable) {
        const std::string editN = "Edit" + std::to_string(FieldNumber(row.field));
        EXPECT_EQ(ParseToken(std::string(row.name) + "= 7").step, Step(SetField{row.field, " 7"})) << row.name;
        EXPECT_EQ(ParseToken(editN + "= 7").step, Step(SetField{row.field, " 7"})) << editN;
        EXPECT_EQ(FormatToken(SetField{row.field, "x"}), std::string(row.name) + "=x");
        for (const char* other : {"type", "occluder", "state", "save-left", "save-right"})
            EXPECT_NE(row.name, other) << "a field may not take another token's name";
    }
}

// The reason comes with the refusal, in one line, quoting what was given.
TEST(ParseToken, ARefusedTokenSaysWhy) {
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
    };
    for (const auto& [token, why] : cases) {
        const ParsedToken parsed = ParseToken(token);
        EXPECT_FALSE(parsed.step) << token;
        EXPECT_EQ(parsed.whyNot, why) << token;
    }
}

// Each row is a token: its key with a value of its kind is the row's step,
// which is written back with the row's key; no two rows share a key, and
// every button and every side has its row.
TEST(TokenTable, EveryRowIsATokenWrittenBackWithItsKey) {
    std::vector<std::string_view> keys;
    std::vector<Press> presses;
    std::vector<ImageSide> sides;
    for (const TokenRow& row : kTokenTable) {
        EXPECT_EQ(std::count(keys.begin(), keys.end(), row.key), 0) << row.key;
        keys.push_back(row.key);
        std::string token;
        switch (row.kind) {
        case TokenKind::SetField: token = "disparity=1"; break;
        case TokenKind::SetOption: token = "square=plain"; break;
        case TokenKind::Press: token = std::string(row.key); break;
        case TokenKind::Select: token = std::string(row.key) + "=" + std::to_string(row.group->itemCount - 1); break;
        default: token = std::string(row.key) + "=1"; break;
        }
        const ParsedToken parsed = ParseToken(token);
        ASSERT_TRUE(parsed) << token << ": " << parsed.whyNot;
        EXPECT_EQ(FormatToken(*parsed.step), token);
        if (row.kind == TokenKind::Press) presses.push_back(std::get<Press>(*parsed.step));
        if (row.kind == TokenKind::Save) sides.push_back(std::get<SaveImage>(*parsed.step).side);
        if (row.kind == TokenKind::Select) {
            EXPECT_EQ(row.key, row.group->caption);
        }
    }
    EXPECT_EQ(presses, (std::vector<Press>{Press::DrawJulesz, Press::DrawSparse, Press::DrawOccluder, Press::DrawAll}));
    EXPECT_EQ(sides, (std::vector<ImageSide>{ImageSide::Left, ImageSide::Right}));
}

}  // namespace
}  // namespace stereopair
