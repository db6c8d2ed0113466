#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "session/recorder.h"

namespace stereopair {

// A record written line by line to a file. Each line goes to the system
// before the action it describes runs, so a program that is killed leaves a
// record complete up to its last action; a line that cannot be written whole
// (a full disk) is cut away again.
class RecordFile : public LineSink {
public:
    // Creates the file, or empties the one of that name; nothing, with the
    // reason, when it cannot.
    static std::unique_ptr<RecordFile> Create(const std::string& fileName, std::string& whyNot);
    ~RecordFile() override;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool writeLine(std::string_view line, std::string& whyNot) override;

private:
    RecordFile(int fd, std::string fileName, bool regular)
        : fd_(fd), fileName_(std::move(fileName)), regular_(regular) {}

    int fd_;
    std::string fileName_;
    bool regular_;   // a file that can be cut back, not a pipe or a device
    off_t whole_ = 0;  // where the last whole line ends
};

// A record being made: the file, and the recorder that writes to it.
struct Recording {
    std::unique_ptr<RecordFile> file;
    std::unique_ptr<Recorder> recorder;

    // The file created and its first line, "# " + comment, written; nothing,
    // with the reason, when either cannot be done.
    static std::optional<Recording> Start(const std::string& fileName, std::string_view comment,
                                          std::string& whyNot) {
        Recording recording{RecordFile::Create(fileName, whyNot), nullptr};
        if (!recording.file) return std::nullopt;
        recording.recorder = std::make_unique<Recorder>(*recording.file);
        if (!recording.recorder->begin(comment, whyNot)) return std::nullopt;
        return recording;
    }
};

}  // namespace stereopair
