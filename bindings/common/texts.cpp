/*
 * Builds the help texts and the session summary as plain strings from the core's tables and from
 * the script language's own formatter. TokenEntries is the shared source for both token texts:
 * TokenListText lays its entries out in two columns, while TokenNamesText joins just the tokens.
 * The field and option tables first measure their longest name, then pad each row to it.
 */
#include "texts.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "session/script.h"
#include "stimulus/fields.h"
#include "stimulus/selections.h"

namespace stereopair::bindings {

namespace {

// Width counts bytes, and a text already that long is returned whole, never cut.
std::string Padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

struct TokenEntry {
    std::string token;
    std::vector<std::string> lines;
};

// Items count from 0, so a group of 4 gives "0-3".
std::string ItemRange(const SelectionGroup& group) { return "0-" + std::to_string(group.itemCount - 1); }

// The tokens of a run with what each does, in the order the help lists them.
std::vector<TokenEntry> TokenEntries() {
    // The tokens' own names come from the script language, by the steps they stand for.
    const auto name = [](const Step& step) {
        // Cuts the formatted step at its first '='. Without one, find returns npos and substr
        // keeps the whole token, so the same helper serves steps with and without a value.
        const std::string token = FormatToken(step);
        return token.substr(0, token.find('='));
    };
    // The values in these sample steps do not matter, because name drops whatever follows the '='.
    const std::string type = name(SelectType{kDefaultStimulusType});
    const std::string occluder = name(SelectOccluder{kDefaultOccluderShape});
    std::string presses;
    for (const Press press : {Press::DrawJulesz, Press::DrawSparse, Press::DrawOccluder, Press::DrawAll})
        presses += (presses.empty() ? "" : ", ") + name(press);
    return {
        {"NAME=TEXT",
         {"set a field to TEXT, taken as given; NAME is the",
          "field's name, or EditN with N its number (1-" + std::to_string(kFieldCount) + ")"}},
        {type + "=N",
         {"select item N (" + ItemRange(kTypeGroup) + ") of \"" + std::string(kTypeGroup.caption) +
              "\"; redraws if it moved"}},
        {occluder + "=N",
         {"select item N (" + ItemRange(kOccluderGroup) + ") of \"" + std::string(kOccluderGroup.caption) +
              "\"; redraws if it moved"}},
        {presses, {"press that button"}},
        {name(SaveImage{ImageSide::Left, ""}) + "=FILE", {"write the left image as a BMP file named FILE"}},
        {name(SaveImage{ImageSide::Right, ""}) + "=FILE", {"write the right image as a BMP file named FILE"}},
        {name(SetRandomState{0}) + "=N", {"set the random state (0-4294967295)"}},
    };
}

}  // namespace

std::string ItemListText(const SelectionGroup& group) {
    std::string text;
    for (int i = 0; i < group.itemCount; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(i) + " \"" + std::string(group.items[static_cast<std::size_t>(i)]) + "\"";
    }
    return text;
}

std::string TokenListText(std::string_view indent) {
    const std::vector<TokenEntry> entries = TokenEntries();
    // Descriptions start 19 characters after the indent: 18 for the token and one space.
    constexpr std::size_t kWidth = 18;
    std::string text;
    for (const TokenEntry& entry : entries) {
        const std::string pad(kWidth + 1, ' ');
        // A token of 19 characters or more would run into the description column, so it gets a
        // line to itself and its description starts below. One of exactly 18 still shares its
        // line.
        if (entry.token.size() > kWidth) {
            text += std::string(indent) + entry.token + "\n";
            for (const std::string& line : entry.lines) text += std::string(indent) + pad + line + "\n";
            continue;
        }
        // The token stands on the first line only; later lines carry blanks of the same width.
        for (std::size_t i = 0; i < entry.lines.size(); ++i)
            text += std::string(indent) + (i == 0 ? Padded(entry.token, kWidth) + " " : pad) + entry.lines[i] + "\n";
    }
    return text;
}

std::string TokenNamesText() {
    std::string text;
    for (const TokenEntry& entry : TokenEntries()) text += (text.empty() ? "" : ", ") + entry.token;
    return text;
}

std::string FieldTableText(std::string_view indent) {
    // Starts at 4, the length of the heading "name", so the heading fits even if every field name
    // is shorter.
    std::size_t nameWidth = 4;
    for (const FieldRow& row : kFieldTable) nameWidth = std::max(nameWidth, row.name.size());
    const std::string prefix(indent);
    // The heading's spacing matches the widths used in the rows below: 2 for the number, 6 for
    // EditN and 13 for the quoted text, each followed by two spaces. Changing one side alone would
    // put the columns out of line.
    std::string table =
        prefix + " N  " + Padded("name", nameWidth) + "  EditN   text at start  label in the window\n";
    for (const FieldRow& row : kFieldTable) {
        char number[8];
        // Right-aligns the number in two places, so 3 becomes " 3" and lines up with 12.
        std::snprintf(number, sizeof number, "%2d", FieldNumber(row.field));
        const std::string edit = "Edit" + std::to_string(FieldNumber(row.field));
        std::string text = "'";
        text.append(row.defaultText).append("'");
        // The label comes last and is not padded, so its length cannot shift another column.
        table += prefix + number + "  " + Padded(row.name, nameWidth) + "  " + Padded(edit, 6) + "  " +
                 Padded(text, 13) + "  " + FieldLabelText(row) + (row.valueUsed ? "" : " *") + "\n";
    }
    return table + prefix + "A field marked * is read and checked, but its value changes nothing.\n";
}

std::string OptionListText(std::string_view indent) {
    std::size_t nameWidth = 0;
    for (const OptionRow& row : kOptionTable) nameWidth = std::max(nameWidth, row.name.size());
    std::string text;
    for (const OptionRow& row : kOptionTable) {
        const std::string values = OptionValuesHelp(row);
        // The summary goes on a second line, indented by the name column and its two-space gap so
        // that it starts right under the values.
        text += std::string(indent) + Padded(row.name, nameWidth) + "  " + values + "\n" + std::string(indent) +
                std::string(nameWidth + 2, ' ') + std::string(row.summary) + "\n";
    }
    return text;
}

std::string SessionSummary(const Session& session, std::string_view className, SummaryForm form) {
    const std::string type = std::to_string(ItemNumber(session.stimulusType()));
    const std::string occluder = std::to_string(ItemNumber(session.occluderShape()));
    const std::string random = std::to_string(session.randomState());
    const std::string name(className);
    if (form == SummaryForm::Tagged)
        return "<" + name + " type=" + type + " occluder=" + occluder + " random_state=" + random + ">";
    return name + ": type " + type + ", occluder " + occluder + ", random state " + random;
}

}  // namespace stereopair::bindings
