/*
 * Builds plain text from the field, option and selection tables and from a session's current
 * values, without changing the session. The two help tables are walked twice, once to find the
 * widest name and once to write the rows, so the columns follow when a row is added. OptionTexts
 * and SessionSummary take the values they show from the session's accessors. The results are
 * returned as strings; nothing is printed here.
 */
#include "texts.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "stimulus/fields.h"
#include "stimulus/selections.h"

namespace stereopair {

namespace {

// Width is counted in bytes. Text already at or over the width comes back whole, so a long value
// pushes the next column right instead of being cut.
std::string Padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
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

std::string FieldTableText(std::string_view indent) {
    // Starts at 4, the length of the heading "name", so the heading fits its column even if the
    // table's names are shorter.
    std::size_t nameWidth = 4;
    for (const FieldRow& row : kFieldTable) nameWidth = std::max(nameWidth, row.name.size());
    const std::string prefix(indent);
    std::string table =
        prefix + " N  " + Padded("name", nameWidth) + "  EditN   text at start  label in the window\n";
    for (const FieldRow& row : kFieldTable) {
        char number[8];
        std::snprintf(number, sizeof number, "%2d", FieldNumber(row.field));
        const std::string edit = "Edit" + std::to_string(FieldNumber(row.field));
        std::string text = "'";
        text.append(row.defaultText).append("'");
        // The widths match the heading: 6 holds "Edit14", and 13 is the length of "text at start".
        // The quotes count towards the 13, so a default text of up to 11 bytes keeps the label
        // aligned.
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
        // The second line is indented by the name width plus the two-space gap, so the summary
        // starts under the values.
        text += std::string(indent) + Padded(row.name, nameWidth) + "  " + values + "\n" + std::string(indent) +
                std::string(nameWidth + 2, ' ') + std::string(row.summary) + "\n";
    }
    // The research stereogram's own, in a column of their own.
    nameWidth = 0;
    // Measured afresh from 0, so a long name in one table does not widen the other's column.
    for (const RdsOptionRow& row : kRdsOptionTable) nameWidth = std::max(nameWidth, row.name.size());
    for (const RdsOptionRow& row : kRdsOptionTable) {
        const std::string values = RdsOptionValuesText(row) + " (" + std::string(row.defaultText) + ")";
        text += std::string(indent) + Padded(row.name, nameWidth) + "  " + values + "\n" + std::string(indent) +
                std::string(nameWidth + 2, ' ') + std::string(row.summary) + "\n";
    }
    return text;
}

std::vector<OptionText> OptionTexts(const Session& session) {
    std::vector<OptionText> texts;
    texts.reserve(kOptionCount + kRdsOptionCount);
    for (const OptionRow& row : kOptionTable)
        texts.push_back({std::string(row.name), FormatOptionValue(row.option, session.options().value(row.option))});
    for (const RdsOptionRow& row : kRdsOptionTable)
        texts.push_back({std::string(row.name), session.rdsOptionText(row.option)});
    return texts;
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

}  // namespace stereopair
