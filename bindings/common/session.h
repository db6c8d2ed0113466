#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "action_errors.h"
#include "session/session.h"

namespace stereopair::bindings {

// A session with the saver it holds the address of, and the last action
// that failed. The binding decides how it is shared between threads.
//
// Every change goes through act, whichever front end and call makes it, so
// lastError is the same in each: the last ActionError any call raised.
class BindingSession {
public:
    // As the window starts: the start-up pair painted.
    explicit BindingSession(std::unique_ptr<ImageSaver> saver);
    // A stored state taken up as it is (a copy, an unpickled session).
    BindingSession(SessionState state, std::unique_ptr<ImageSaver> saver);
    BindingSession(const BindingSession&) = delete;
    BindingSession& operator=(const BindingSession&) = delete;

    // For reads; changes go through act.
    const Session& session() const { return session_; }
    ImageSaver& saver() { return *saver_; }

    // Runs `body`, given the session to change. An ActionError it throws is
    // kept as the last error and goes on to the caller.
    template <typename Body>
    decltype(auto) act(Body&& body) {
        try {
            return std::forward<Body>(body)(session_);
        } catch (const ActionError& error) {
            lastError_ = Describe(error);
            throw;
        }
    }

    // Steps checked beforehand (CheckToken), in order; the first that fails
    // ends the run, and the ones after it do not run.
    void run(std::span<const Step> steps);

    // Back to how a new session starts, the start-up pair painted.
    void reset();

    // Another state taken up whole (a copy, a loaded state); lastError stays.
    void restore(SessionState state);

    // The state as EncodeState writes it (state_codec.h).
    std::vector<std::uint8_t> saveState() const;

    // The last action that failed; nothing before the first failure.
    const std::optional<ErrorDescription>& lastError() const { return lastError_; }

private:
    std::unique_ptr<ImageSaver> saver_;
    Session session_;
    std::optional<ErrorDescription> lastError_;
};

// Saves through the safe file writer, as the window does.
std::unique_ptr<ImageSaver> MakeFileSaver();

// Where there is no file system (a page): a save keeps the file's bytes under
// its name until the binding takes them.
class MemorySaver : public ImageSaver {
public:
    struct Save {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };

    // Only the latest save under a name is kept, so a long run of saves to a
    // few names holds a few images. An empty name fails as the file saver
    // fails it (cannot-create).
    void save(const StimulusImage& image, const std::string& fileName) override;
    std::vector<Save>& saves() { return saves_; }

private:
    std::vector<Save> saves_;
};

}  // namespace stereopair::bindings
