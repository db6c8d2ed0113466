#include "batch_script.h"

#include <array>
#include <charconv>
#include <memory>
#include <ostream>
#include <string_view>

#include "export/bmp_encoder.h"
#include "export/file_writer.h"
#include "stimulus/errors.h"
#include "stimulus/painters.h"

namespace stereopair {

const char* const kBatchUsage =
    "usage: stereopair-batch [TOKEN]...\n"
    "Starts as the window does (default fields, random state 0, the start-up\n"
    "dense pair painted), then runs the tokens from left to right:\n"
    "  EditN=TEXT         set field EditN (N 1-14) to TEXT, taken as given\n"
    "  disparity=TEXT     Edit13      dot-size=TEXT        Edit14\n"
    "  occluder-top=TEXT  Edit10      occluder-bottom=TEXT Edit11\n"
    "  occluder-gray=TEXT Edit6\n"
    "  type=N             select item N (0-2) of \"type\"; redraws by type if it moved\n"
    "  occluder=N         select item N (0-1) of \"occluder\"; redraws by type if it moved\n"
    "  draw-julesz, draw-sparse, draw-occluder, draw-all\n"
    "                     press \"draw Julesz\", \"draw sparse\", \"draw occluder\", \"draw all\"\n"
    "  save-left=FILE     write the left image as a BMP file to FILE\n"
    "  save-right=FILE    write the right image as a BMP file to FILE\n"
    "  state=N            set the random state (0-4294967295) before the next action\n"
    "  --help             print this text\n"
    "A failing action prints its error and the run goes on; the exit status is\n"
    "then 1. An unknown token stops the run before anything runs (status 2).\n";

namespace {

constexpr std::array<std::pair<std::string_view, int>, 5> kFieldAliases = {{
    {"disparity", 13}, {"dot-size", 14}, {"occluder-top", 10}, {"occluder-bottom", 11}, {"occluder-gray", 6}}};

template <typename Int>
std::optional<Int> ParseDecimal(std::string_view text, Int low, Int high) {
    Int value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<BatchStep> ParseToken(std::string_view token) {
    if (token == "draw-julesz") return Press::DrawJulesz;
    if (token == "draw-sparse") return Press::DrawSparse;
    if (token == "draw-occluder") return Press::DrawOccluder;
    if (token == "draw-all") return Press::DrawAll;

    const auto equals = token.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = token.substr(0, equals);
    const std::string_view value = token.substr(equals + 1);

    if (key.starts_with("Edit")) {
        const auto n = ParseDecimal<int>(key.substr(4), 1, 14);
        if (!n || key.substr(4).starts_with('0') || key.substr(4).starts_with('+')) return std::nullopt;
        return SetField{*n, std::string(value)};
    }
    for (const auto& [alias, editNumber] : kFieldAliases)
        if (key == alias) return SetField{editNumber, std::string(value)};
    if (key == "type") {
        if (const auto n = ParseDecimal<int>(value, 0, 2)) return SelectType{*n};
        return std::nullopt;
    }
    if (key == "occluder") {
        if (const auto n = ParseDecimal<int>(value, 0, 1)) return SelectOccluder{*n};
        return std::nullopt;
    }
    if (key == "state") {
        if (const auto n = ParseDecimal<std::uint32_t>(value, 0, UINT32_MAX)) return SetRandomState{*n};
        return std::nullopt;
    }
    if ((key == "save-left" || key == "save-right") && !value.empty())
        return SaveImage{key == "save-left", std::string(value)};
    return std::nullopt;
}

// The window's state as a script sees it.
class BatchWindow : public FieldSource {
public:
    BatchWindow() {
        for (int i = 0; i < kFieldCount; ++i) fields_[static_cast<std::size_t>(i)] = kDefaultFieldTexts[static_cast<std::size_t>(i)];
    }

    std::string fieldText(int editNumber) const override { return fields_.at(static_cast<std::size_t>(editNumber - 1)); }

    void run(const BatchStep& step) {
        if (const auto* s = std::get_if<SetField>(&step)) {
            fields_.at(static_cast<std::size_t>(s->editNumber - 1)) = s->text;
        } else if (const auto* s = std::get_if<SelectType>(&step)) {
            if (s->item == stimulusType_) return;  // re-selecting fires nothing
            stimulusType_ = s->item;
            redrawByType(*this, stimulusType_, images_, random_);
        } else if (const auto* s = std::get_if<SelectOccluder>(&step)) {
            if (s->item == occluderShape_) return;
            occluderShape_ = s->item;
            redrawByType(*this, stimulusType_, images_, random_);
        } else if (const auto* p = std::get_if<Press>(&step)) {
            press(*p);
        } else if (const auto* s = std::get_if<SaveImage>(&step)) {
            WriteFileReplacing(s->fileName, EncodeBmp(s->left ? images_.left : images_.right));
        } else if (const auto* s = std::get_if<SetRandomState>(&step)) {
            random_.value = s->value;
        }
    }

    void press(Press button) {
        switch (button) {
        case Press::DrawJulesz: drawJulesz(*this, images_, random_); break;
        case Press::DrawSparse: drawSparse(*this, stimulusType_, images_, random_); break;
        case Press::DrawOccluder: drawOccluder(*this, occluderShape_, images_); break;
        case Press::DrawAll: redrawByType(*this, stimulusType_, images_, random_); break;
        }
    }

private:
    std::array<std::string, kFieldCount> fields_;
    int stimulusType_ = kDefaultStimulusType;
    int occluderShape_ = kDefaultOccluderShape;
    StimulusPair images_;
    RandomState random_;
};

}  // namespace

std::variant<BatchScript, ScriptError> ParseBatchScript(const std::vector<std::string>& arguments) {
    BatchScript script;
    for (const std::string& argument : arguments) {
        if (argument == "--help") {
            script.helpRequested = true;
            continue;
        }
        auto step = ParseToken(argument);
        if (!step) return ScriptError{"stereopair-batch: cannot use '" + argument + "'"};
        script.steps.push_back(std::move(*step));
    }
    return script;
}

int RunBatchScript(const BatchScript& script, std::ostream& errors) {
    auto window = std::make_unique<BatchWindow>();
    int status = 0;
    auto attempt = [&](auto&& action) {
        try {
            action();
        } catch (const ActionError& e) {
            errors << ErrorBoxText(e.message()) << '\n';
            status = 1;
        }
    };
    attempt([&] { window->press(Press::DrawJulesz); });  // the start-up pair
    for (const BatchStep& step : script.steps) attempt([&] { window->run(step); });
    return status;
}

}  // namespace stereopair
