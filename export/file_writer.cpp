// The writer's skeleton, one for every platform: the error texts, the
// writing of every byte, the bounded wait for a lock and the order of the
// steps of a save in place. Each platform's file supplies the calls.
#include "export/file_writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "export/in_place_lock.h"
#include "export/save_steps.h"

namespace stereopair {

namespace {

std::atomic<long long> g_lockWaitMs{5000};

std::string CreateMessage(std::string_view fileName) {
    std::string message = "ファイル ";
    message.append(fileName);
    message.append(" を作成できません");
    return message;
}

// Polled rather than waited on: a wait without a bound could hang a save
// for as long as another program likes.
bool LockWithin(InPlaceFile& file, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        switch (file.tryLock()) {
            case InPlaceFile::Lock::Taken:
            case InPlaceFile::Lock::Unsupported:  // a file system without locks
                return true;
            case InPlaceFile::Lock::HeldByAnother:
                break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

FileCreateError::FileCreateError(std::string_view fileName)
    : ActionError(ErrorKind::CannotCreate, CreateMessage(fileName)) {}

StreamWriteError::StreamWriteError() : ActionError(ErrorKind::WriteError, "ストリームへの書き込みエラー") {}

std::chrono::milliseconds InPlaceLockWait() { return std::chrono::milliseconds(g_lockWaitMs.load()); }

void SetInPlaceLockWait(std::chrono::milliseconds wait) { g_lockWaitMs.store(wait.count()); }

bool WriteAll(const SystemWrite& write, std::span<const std::uint8_t> bytes, const WriteSome& writeSome,
              std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const auto rest = bytes.subspan(written);
        const long count = writeSome ? writeSome(rest, write) : write(rest);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

bool WriteInPlace(const std::string& fileName, InPlaceFile& file, std::span<const std::uint8_t> bytes,
                  std::size_t heldBack, const WriteSome& writeSome) {
    if (!LockWithin(file, InPlaceLockWait())) throw StreamWriteError();
    if (!file.reserve(bytes.size())) throw FileCreateError(fileName);
    // A file written in place starts as no file of its kind: its first bytes
    // are zeros until every other byte is on disk, so a save cut short
    // (killed, a full disk, a crash) never leaves one that reads as whole
    // while it mixes two.
    const std::size_t held = std::min(bytes.size(), heldBack);
    std::vector<std::uint8_t> first;
    if (held > 0) {
        first.assign(bytes.begin(), bytes.end());
        std::fill_n(first.begin(), held, 0);
    }
    const SystemWrite write = [&](std::span<const std::uint8_t> some) { return file.write(some); };
    std::size_t written = 0;
    bool complete = WriteAll(write, first.empty() ? bytes : std::span<const std::uint8_t>(first), writeSome, written);
    // Cut what is left of the old content after the new bytes, however many there are.
    complete = file.cut(written) && complete;
    if (complete && held > 0) {
        std::size_t header = 0;
        complete = file.sync() && file.rewind() && WriteAll(write, bytes.first(held), writeSome, header);
    }
    return complete;
}

void WriteFileReplacing(const std::string& fileName, std::span<const std::uint8_t> bytes, std::size_t heldBack,
                        const WriteSome& writeSome) {
    // The system would take the name only up to a NUL (a script line can hold
    // one) and write another file than the one named.
    if (fileName.find('\0') != std::string::npos) throw FileCreateError(fileName);
    // Another save may change the entry between a look at the name and the
    // open; each such change sends this back to the name, a few times at most.
    for (int attempt = 0; attempt < 8; ++attempt)
        if (SaveOnce(fileName, bytes, heldBack, writeSome) == SaveOutcome::Done) return;
    throw FileCreateError(fileName);
}

}  // namespace stereopair
