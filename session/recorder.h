#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "session.h"
#include "stimulus/fields.h"

namespace stereopair {

// Where a record's lines go. writeLine writes one line and its line feed so
// that it survives the program being killed; false, with the reason, if not.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual bool writeLine(std::string_view line, std::string& whyNot) = 0;
};

// Records a session as a script that replays it: before each action, a line
// for every field whose text changed since the last recorded action (by the
// field's name), then the action's own line; after an action that failed, a
// comment with the error. The replay starts as a session does (default
// fields, random state 0, the start-up pair), so that needs no line.
class Recorder : public SessionObserver {
public:
    explicit Recorder(LineSink& sink);

    // The first line, "# " + comment; false with the reason if it cannot be written.
    bool begin(std::string_view comment, std::string& whyNot);

    void beforeAction(const Session& session, const Step& action) override;
    void actionFailed(const Session& session, const Step& action, const ActionError& error) override;
    void actionAborted(const Session& session, const Step& action, std::string_view why) override;

    // Recording stops at the first line that cannot be written; the session
    // goes on. This gives the reason once, then nothing.
    std::optional<std::string> takeStopReason();
    bool stopped() const { return stopped_; }

private:
    void write(const std::string& token);
    void writeFailure(std::string_view message);

    LineSink& sink_;
    std::array<std::string, kFieldCount> recordedFields_;
    bool stopped_ = false;
    std::optional<std::string> stopReason_;
};

}  // namespace stereopair
