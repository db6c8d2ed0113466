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

constexpr std::size_t kPiece = 1 << 20;  // the most of a file held at once

// Writes bytes [from, to) of the content, the file's first `zeroed` bytes as
// zeros; `written` is how many of them got there.
bool WriteRange(const SystemWrite& write, const Content& content, std::size_t from, std::size_t to,
                std::size_t zeroed, const WriteSome& writeSome, std::size_t& written) {
    written = 0;
    std::vector<std::uint8_t> piece(std::min(kPiece, to - from));
    for (std::size_t offset = from; offset < to;) {
        const std::span<std::uint8_t> into(piece.data(), std::min(piece.size(), to - offset));
        content.source(offset, into);
        if (offset < zeroed) std::fill_n(into.begin(), std::min(into.size(), zeroed - offset), 0);
        for (std::size_t done = 0; done < into.size();) {
            const auto rest = std::span<const std::uint8_t>(into).subspan(done);
            const long count = writeSome ? writeSome(rest, write) : write(rest);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return false;
            done += static_cast<std::size_t>(count);
            written += static_cast<std::size_t>(count);
        }
        offset += into.size();
    }
    return true;
}

}  // namespace

FileCreateError::FileCreateError(std::string_view fileName)
    : ActionError(ErrorKind::CannotCreate, CreateMessage(fileName)) {}

StreamWriteError::StreamWriteError() : ActionError(ErrorKind::WriteError, "ストリームへの書き込みエラー") {}

std::chrono::milliseconds InPlaceLockWait() { return std::chrono::milliseconds(g_lockWaitMs.load()); }

void SetInPlaceLockWait(std::chrono::milliseconds wait) { g_lockWaitMs.store(wait.count()); }

bool WriteAll(const SystemWrite& write, const Content& bytes, const WriteSome& writeSome, std::size_t& written) {
    return WriteRange(write, bytes, 0, bytes.size(), 0, writeSome, written);
}

bool WriteInPlace(const std::string& fileName, InPlaceFile& file, const Content& bytes, std::size_t heldBack,
                  const WriteSome& writeSome) {
    if (!LockWithin(file, InPlaceLockWait())) throw StreamWriteError();
    if (!file.reserve(bytes.size())) throw FileCreateError(fileName);
    // A file written in place starts as no file of its kind: its first bytes
    // are zeros until every other byte is on disk, so a save cut short
    // (killed, a full disk, a crash) never leaves one that reads as whole
    // while it mixes two.
    const std::size_t held = std::min(bytes.size(), heldBack);
    const SystemWrite write = [&](std::span<const std::uint8_t> some) { return file.write(some); };
    std::size_t written = 0;
    bool complete = WriteRange(write, bytes, 0, bytes.size(), held, writeSome, written);
    // Cut what is left of the old content after the new bytes, however many there are.
    complete = file.cut(written) && complete;
    if (complete && held > 0) {
        std::size_t header = 0;
        complete = file.sync() && file.rewind() && WriteRange(write, bytes, 0, held, 0, writeSome, header);
    }
    return complete;
}

void WriteFileReplacing(const std::string& fileName, std::span<const std::uint8_t> bytes, std::size_t heldBack,
                        const WriteSome& writeSome) {
    const ByteSource copy = [bytes](std::size_t offset, std::span<std::uint8_t> into) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    };
    WriteFileReplacing(fileName, bytes.size(), copy, heldBack, writeSome);
}

void WriteFileReplacing(const std::string& fileName, std::size_t size, const ByteSource& source,
                        std::size_t heldBack, const WriteSome& writeSome) {
    const Content content{size, source};
    // The system would take the name only up to a NUL (a script line can hold
    // one) and write another file than the one named.
    if (fileName.find('\0') != std::string::npos) throw FileCreateError(fileName);
    // Another save may change the entry between a look at the name and the
    // open; each such change sends this back to the name, a few times at most.
    for (int attempt = 0; attempt < 8; ++attempt)
        if (SaveOnce(fileName, content, heldBack, writeSome) == SaveOutcome::Done) return;
    throw FileCreateError(fileName);
}

}  // namespace stereopair
