// Field texts nobody should type: very long, control characters, a NUL,
// other scripts, emoji, markup. The reader rejects them, the error quotes
// them byte for byte, and no action paints anything or takes long.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hostile_support.h"
#include "stimulus/errors.h"
#include "tools/batch_script.h"

namespace stereopair::hostile {
namespace {

using namespace std::string_literals;

// The expected sentence without its closing full stop; the error box and the batch tool add that,
// so the tests append it themselves. Joining std::string values keeps a NUL inside the text.
std::string ConversionMessage(const std::string& text) { return "'" + text + "' は数値ではありません"; }

// The text is a std::string and not a char pointer, because some entries hold a NUL that has to
// count as part of the text.
struct NamedText {
    const char* what;
    std::string text;
};

const std::vector<NamedText>& NonIntegerTexts() {
    // The s suffix keeps the NUL: as a plain literal "12\0" would arrive as "12", a valid integer.
    // Some literals are split because an escape takes in the digits after it: "\02" is one octal
    // character, and "\x85" followed directly by 12 would be read as one longer hexadecimal
    // escape.
    static const std::vector<NamedText> texts = {
        {"NUL after the digits", "12\0"s},
        {"NUL between digits", "1\0"s + "2"},
        {"NUL alone", "\0"s},
        {"leading tab", "\t12"},
        {"trailing tab", "12\t"},
        {"line feed", "12\n"},
        {"carriage return and line feed", "\r\n12"},
        {"bell, backspace, escape sequence", "\a\b\x1b[31m12"},
        {"DEL", "12\x7f"},
        {"C1 control", "\xc2\x85" "12"},
        {"right-to-left override", "\u202e12"},
        {"right-to-left mark between digits", "1\u200f2"},
        {"Hebrew", "\u05e9\u05dc\u05d5\u05dd"},
        {"Arabic-Indic digits", "\u0661\u0662"},
        {"fullwidth digits", "\uff11\uff12"},
        {"ideographic space before digits", "\u300012"},
        {"no-break space before digits", "\u00a012"},
        {"emoji", "12\U0001F600"},
        {"emoji with joiners", "\U0001F469\u200d\U0001F469\u200d\U0001F467"},
        {"bold markup", "<b>12</b>"},
        {"script markup", "<script>alert(1)</script>"},
        {"image markup", "<img src=x onerror=alert(1)>"},
        {"entity", "&lt;12&gt;"},
        {"rich-text colour", "<font color=red>1</font>"},
        {"format directives", "%s%n%d%x"},
        {"invalid UTF-8", "\xff\xfe" "12"},
        {"encoded surrogate", "\xed\xa0\x80"},
    };
    return texts;
}

TEST(HostileFieldText, IsRejectedAndQuotedByteForByte) {
    for (const auto& [what, text] : NonIntegerTexts()) {
        SCOPED_TRACE(what);
        // The parser reports a bad text with an empty optional, while ReadIntegerField turns the
        // same text into an exception. Both are checked so that they cannot disagree about what an
        // integer is.
        EXPECT_FALSE(ParseIntegerText(text).has_value());
        try {
            ReadIntegerField(text);
            // ADD_FAILURE records the failure and goes on, so one accepted text does not hide the
            // results of those after it.
            ADD_FAILURE() << "accepted";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.message(), ConversionMessage(text));
            EXPECT_EQ(ErrorBoxText(e.message()), ConversionMessage(text) + ".");
        }
    }
}

// what() stops at a NUL, so an error box fed from it lost the rest of the
// text and the whole sentence after it.
TEST(HostileFieldText, NulKeepsTheWholeMessage) {
    const std::string text = "1\0<b>x</b>"s;
    try {
        ReadIntegerField(text);
        FAIL() << "accepted";
    } catch (const ActionError& e) {
        // The size is compared by itself because it shows a cut at once: a message that ended at
        // the NUL would be the 2 bytes '1 and nothing more. The text alone has 10 bytes.
        EXPECT_EQ(e.message().size(), ConversionMessage(text).size());
        EXPECT_EQ(e.message(), ConversionMessage(text));
    }
}

TEST(HostileFieldText, BatchToolReportsTheWholeText) {
    for (const std::string& text : {"1\0z"s, "<i>\u202e</i>"s}) {
        // The assignment comes before the command, so the field already holds the bad text when
        // draw-julesz reads it.
        const auto parsed = ParseBatchArguments({"Edit12=" + text, "draw-julesz"});
        // A fatal check, since std::get on the next use would throw if the arguments had been
        // parsed into another alternative.
        ASSERT_TRUE(std::holds_alternative<BatchScript>(parsed));
        std::ostringstream errors;
        EXPECT_EQ(RunBatchScript(std::get<BatchScript>(parsed), errors), 1);
        // The string stream stores bytes by count, so output cut at the NUL would show up here as
        // a shorter string.
        EXPECT_EQ(errors.str(), ConversionMessage(text) + ".\n");
    }
}

// Each painter with the text in the last field it reads: the error names the
// text, nothing is painted and no random number is drawn.
TEST(HostileFieldText, StopsEveryPainterBeforeItPaints) {
    StimulusPair images;
    RandomState random{12345};
    // Paint something first: a stray clear or repaint by a failing action then stands out against
    // a picture that already has dots, and the random state is no longer the seed.
    drawSparse(Fields(), 1, images, random, stereopair::testing::Scratch());
    for (const auto& [what, text] : NonIntegerTexts()) {
        SCOPED_TRACE(what);
        // One signature for all painters lets the loop below treat them alike; the occluder
        // entries ignore the random state they are given.
        struct Action {
            const char* name;
            int field;
            std::function<void(const Fields&, StimulusPair&, RandomState&)> run;
        };
        const Action actions[] = {
            {"dense", 14, [](const Fields& f, StimulusPair& p, RandomState& r) { drawJulesz(f, p, r, stereopair::testing::Scratch()); }},
            {"sparse", 14, [](const Fields& f, StimulusPair& p, RandomState& r) { drawSparse(f, 0, p, r, stereopair::testing::Scratch()); }},
            {"capture", 13, [](const Fields& f, StimulusPair& p, RandomState& r) { drawSparse(f, 1, p, r, stereopair::testing::Scratch()); }},
            {"rectangle", 6, [](const Fields& f, StimulusPair& p, RandomState&) { drawOccluder(f, 0, p); }},
            {"diamond", 6, [](const Fields& f, StimulusPair& p, RandomState&) { drawOccluder(f, 1, p); }},
        };
        for (const Action& action : actions) {
            SCOPED_TRACE(action.name);
            // Taken anew for each action, so damage done by one painter is not blamed on the next.
            const StimulusPair before = images;
            const RandomState randomBefore = random;
            // Every other field keeps its default, so the message can only come from the field set
            // here.
            Fields fields;
            fields.set(action.field, text);
            // Stays empty if the action throws nothing, and the comparison below then fails,
            // because the expected message is never empty.
            std::string message;
            try {
                action.run(fields, images, random);
            } catch (const ActionError& e) {
                message = e.message();
            }
            EXPECT_EQ(message, ConversionMessage(text));
            EXPECT_TRUE(SamePixels(images.left, before.left));
            EXPECT_TRUE(SamePixels(images.right, before.right));
            EXPECT_EQ(random.value, randomBefore.value);
        }
    }
}

// An empty value means that the text must be rejected; otherwise it is the number that must be
// read.
struct LongText {
    const char* what;
    std::string text;
    std::optional<std::int32_t> value;
};

std::vector<LongText> HundredThousandCharacterTexts() {
    constexpr std::size_t n = 100000;
    std::string emoji;
    while (emoji.size() < n) emoji += "\U0001F600";
    // The padding is chosen so that each text has exactly n bytes: a sign, n - 11 zeros and 10
    // digits, or a dollar sign, n - 9 zeros and 8 digits. Eight hexadecimal digits fill 32 bits,
    // so FFFFFFFF reads as -1, while a ninth significant digit no longer fits. Spaces are accepted
    // before a number but not after it.
    return {
        {"digits", std::string(n, '1'), std::nullopt},
        {"spaces then 7", std::string(n - 1, ' ') + "7", 7},
        {"spaces only", std::string(n, ' '), std::nullopt},
        {"leading zeros then 7", std::string(n - 1, '0') + "7", 7},
        {"sign, zeros, the lowest value", "-" + std::string(n - 11, '0') + "2147483648", INT32_MIN},
        {"hexadecimal zeros then FFFFFFFF", "$" + std::string(n - 9, '0') + "FFFFFFFF", -1},
        {"hexadecimal zeros then nine digits", "$" + std::string(n - 10, '0') + "1FFFFFFFF", std::nullopt},
        {"7 then spaces", "7" + std::string(n - 1, ' '), std::nullopt},
        {"letters", std::string(n, 'x'), std::nullopt},
        {"emoji", emoji, std::nullopt},
    };
}

TEST(HostileFieldText, HundredThousandCharactersReadInBoundedTime) {
    for (const LongText& c : HundredThousandCharacterTexts()) {
        SCOPED_TRACE(c.what);
        const std::string& text = c.text;
        const std::optional<std::int32_t>& value = c.value;
        ASSERT_GE(text.size(), 100000u);
        std::optional<std::int32_t> read;
        std::string message;
        // The exception is caught inside the timed call, so building the long error message counts
        // towards the time too.
        const double seconds = CpuSecondsOf([&] {
            try {
                read = ReadIntegerField(text);
            } catch (const ConversionError& e) {
                message = e.message();
            }
        });
        EXPECT_EQ(read, value);
        // Exactly one outcome is allowed: a value with an empty message, or no value with the full
        // quotation.
        EXPECT_EQ(message, value ? "" : ConversionMessage(text));
        EXPECT_LT(seconds, ActionTimeBound());
    }
}

// A long text in every field at once: each painter reads it, paints as for
// the short text of the same value, and keeps within the time bound.
TEST(HostileFieldText, HundredThousandCharacterFieldsInEveryPainter) {
    // Suits plain digits of at most 100000 characters: a sign would end up behind the zeros, and a
    // longer text would make the unsigned count wrap round.
    const auto pad = [](const std::string& digits) { return std::string(100000 - digits.size(), '0') + digits; };
    Fields longFields;
    // Fields are numbered from 1 and the table of defaults from 0, hence the edit - 1.
    for (int edit = 1; edit <= kFieldCount; ++edit)
        longFields.set(edit, std::string(kDefaultFieldTexts[static_cast<std::size_t>(edit - 1)]));
    for (int edit = 1; edit <= kFieldCount; ++edit) longFields.set(edit, pad(longFields.text(edit)));

    // Both pairs and both random states start out equal, so any difference afterwards comes from
    // the long texts.
    StimulusPair viaLong, viaShort;
    RandomState randomLong, randomShort;
    const double seconds = CpuSecondsOf([&] {
        drawJulesz(longFields, viaLong, randomLong, stereopair::testing::Scratch());
        drawOccluder(longFields, 1, viaLong);
    });
    drawJulesz(Fields(), viaShort, randomShort, stereopair::testing::Scratch());
    drawOccluder(Fields(), 1, viaShort);
    EXPECT_TRUE(SamePixels(viaLong.left, viaShort.left));
    EXPECT_TRUE(SamePixels(viaLong.right, viaShort.right));
    EXPECT_EQ(randomLong.value, randomShort.value);
    // Two painters ran inside the one measurement, so the bound is doubled.
    EXPECT_LT(seconds, 2 * ActionTimeBound());

    Fields badLong;
    // A hundred thousand nines are all digits but overflow, so this takes the failing path at full
    // length.
    badLong.set(12, std::string(100000, '9'));
    std::string message;
    const double failing = CpuSecondsOf([&] {
        try {
            drawSparse(badLong, 0, viaLong, randomLong, stereopair::testing::Scratch());
        } catch (const ConversionError& e) {
            message = e.message();
        }
    });
    EXPECT_EQ(message, ConversionMessage(badLong.text(12)));
    EXPECT_LT(failing, ActionTimeBound());
}

}  // namespace
}  // namespace stereopair::hostile
