#pragma once

#include <string>

namespace stereopair {

// A named temporary file in a folder, for the moments a file must have a
// name before it takes its final one. While it lives, SIGTERM, SIGINT and
// SIGHUP (where nothing else handles them) remove the file before the
// process ends as the signal would end it. The file itself is made and
// removed by its owner; whatever still has the name when this goes is
// removed with it.
class TemporaryName {
public:
    // A fresh name in the folder; nothing is created.
    explicit TemporaryName(int folder);
    ~TemporaryName();
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    const std::string& name() const { return name_; }
    // Removes the file, if it is there, and forgets it.
    void remove();
    // The file has taken its final name: nothing is left to remove.
    void release();

private:
    int folder_;
    std::string name_;
    int slot_ = -1;
    bool live_ = true;
};

}  // namespace stereopair
