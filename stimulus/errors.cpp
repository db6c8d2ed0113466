#include "errors.h"

namespace stereopair {

namespace {
std::string ConversionMessage(std::string_view text) {
    std::string message = "'";
    message.append(text);
    message.append("' は数値ではありません");
    return message;
}
}  // namespace

ConversionError::ConversionError(std::string_view fieldText)
    : ActionError(ConversionMessage(fieldText)) {}

DivisionByZeroError::DivisionByZeroError() : ActionError("0 による浮動小数点数除算") {}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        if (last >= 0x80 || last > '.') text.push_back('.');
    }
    return text;
}

}  // namespace stereopair
