/*
 * Turns session callbacks into script lines: beforeAction compares the session's fields with the
 * texts last recorded, writes the differences and then the action, and the failure callbacks add
 * comment lines. Both write helpers share one stop flag, so after either fails neither touches the
 * sink again.
 */
#include "recorder.h"

#include <utility>

#include "script.h"
#include "stimulus/errors.h"

namespace stereopair {

Recorder::Recorder(LineSink& sink) : sink_(sink), recordedFields_(DefaultFieldTexts()) {}

bool Recorder::begin(std::string_view comment, std::string& whyNot) {
    return sink_.writeLine("# " + std::string(comment), whyNot);
}

void Recorder::beforeAction(const Session& session, const Step& action) {
    // Field numbers start at 1. Two changed fields give three lines, the fields in number order
    // and then the action, so a replay has them set before the action runs.
    for (int n = 1; n <= kFieldCount; ++n) {
        const Field field = *FieldFromNumber(n);
        std::string& recorded = recordedFields_[FieldIndex(field)];
        if (session.field(field) == recorded) continue;
        recorded = session.field(field);
        write(FormatToken(SetField{field, recorded}));
    }
    write(FormatToken(action));
}

// A comment, so the replay skips it and fails at the same place by itself.
void Recorder::actionFailed(const Session&, const Step&, const ActionError& error) { writeFailure(error.message()); }

void Recorder::actionAborted(const Session&, const Step&, std::string_view why) { writeFailure(why); }

void Recorder::writeFailure(std::string_view message) {
    if (stopped_) return;
    std::string whyNot;
    if (sink_.writeLine("# failed: " + PrintableText(ErrorBoxText(message)), whyNot)) return;
    stopped_ = true;
    stopReason_ = whyNot;
}

void Recorder::write(const std::string& token) {
    if (stopped_) return;
    std::string whyNot;
    if (sink_.writeLine(ScriptLine(token), whyNot)) return;
    stopped_ = true;
    stopReason_ = whyNot;
}

// Only the reason is cleared; stopped_ stays set, so recording does not resume.
std::optional<std::string> Recorder::takeStopReason() { return std::exchange(stopReason_, std::nullopt); }

}  // namespace stereopair
