// Writes Session.m from its template, filling in what the help says of the
// tokens, the fields and the radio groups from the core's own tables, so
// that the class's help cannot drift from what the session accepts.
//
//   make_session_m TEMPLATE OUTPUT
//
// A line holding @TOKEN_LIST@, @OPTION_LIST@ or @FIELD_TABLE@ becomes that list, each of
// its lines starting with what stood before the placeholder; @TYPE_ITEMS@
// and @OCCLUDER_ITEMS@ become the groups' items.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "session/texts.h"
#include "stimulus/selections.h"

namespace {

using namespace stereopair;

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
        if (const std::size_t at = line.find("@FIELD_TABLE@"); at != std::string::npos) {
            out << FieldTableText(line.substr(0, at));
            continue;
        }
        if (const std::size_t at = line.find("@OPTION_LIST@"); at != std::string::npos) {
            out << OptionListText(line.substr(0, at));
            continue;
        }
        if (const std::size_t at = line.find("@TOKEN_LIST@"); at != std::string::npos) {
            out << TokenListText(line.substr(0, at));
            continue;
        }
        ReplaceAll(line, "@TYPE_ITEMS@", ItemListText(kTypeGroup));
        ReplaceAll(line, "@OCCLUDER_ITEMS@", ItemListText(kOccluderGroup));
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
