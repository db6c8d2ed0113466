// Writes Session.m from its template, filling in what the help says of the
// fields and the radio groups from the core's own tables, so that the class's
// help cannot drift from the names the session accepts.
//
//   make_session_m TEMPLATE OUTPUT
//
// A line holding @FIELD_TABLE@ becomes one line per field, each starting
// with what stood before the placeholder; @TYPE_ITEMS@ and
// @OCCLUDER_ITEMS@ become the groups' items.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "stimulus/fields.h"
#include "stimulus/selections.h"

namespace {

using namespace stereopair;

std::string Items(const SelectionGroup& group) {
    std::string text;
    for (int i = 0; i < group.itemCount; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(i) + " \"" + std::string(group.items[static_cast<std::size_t>(i)]) + "\"";
    }
    return text;
}

std::string Padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

std::string FieldTable(const std::string& prefix) {
    std::size_t nameWidth = 4;
    for (const FieldRow& row : kFieldTable) nameWidth = std::max(nameWidth, row.name.size());
    std::string table = prefix + " N  " + Padded("name", nameWidth) + "  EditN   text at start  label in the window\n";
    for (const FieldRow& row : kFieldTable) {
        char number[8];
        std::snprintf(number, sizeof number, "%2d", FieldNumber(row.field));
        const std::string edit = "Edit" + std::to_string(FieldNumber(row.field));
        std::string text = "'";
        text.append(row.defaultText).append("'");
        table += prefix + number + "  " + Padded(row.name, nameWidth) + "  " + Padded(edit, 6) + "  " +
                 Padded(text, 13) + "  " + FieldLabelText(row) + "\n";
    }
    return table;
}

void ReplaceAll(std::string& text, std::string_view from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_session_m TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "make_session_m: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t at = line.find("@FIELD_TABLE@");
        if (at != std::string::npos) {
            out << FieldTable(line.substr(0, at));
            continue;
        }
        ReplaceAll(line, "@TYPE_ITEMS@", Items(kTypeGroup));
        ReplaceAll(line, "@OCCLUDER_ITEMS@", Items(kOccluderGroup));
        out << line << "\n";
    }
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file) {
        std::cerr << "make_session_m: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
