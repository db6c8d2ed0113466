#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace stereopair {

// Where names go to the system as UTF-16 a script must be UTF-8 (or UTF-16):
// other bytes have no name to become. Elsewhere names are bytes.
#ifdef _WIN32
inline constexpr bool kScriptsMustBeUtf8 = true;
#else
inline constexpr bool kScriptsMustBeUtf8 = false;
#endif

// An open script file, closed when it goes: a descriptor, or a handle on
// Windows. The calls below are all a script needs of the system; each
// failing one leaves the reason in errno.
class ScriptFile {
public:
    ScriptFile() = default;
    explicit ScriptFile(std::intptr_t native) : native_(native) {}
    ~ScriptFile() { close(); }
    ScriptFile(ScriptFile&& other) noexcept : native_(other.native_) { other.native_ = kNone; }
    ScriptFile& operator=(ScriptFile&& other) noexcept {
        if (this != &other) {
            close();
            native_ = other.native_;
            other.native_ = kNone;
        }
        return *this;
    }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    std::intptr_t get() const { return native_; }
    explicit operator bool() const { return native_ != kNone; }

private:
    static constexpr std::intptr_t kNone = -1;
    void close();
    std::intptr_t native_ = kNone;
};

// The file `name` opened for reading, or "-": standard input, taken as
// bytes. Empty on failure.
ScriptFile OpenScriptFile(const std::string& name);

// Where the text starts, when the file can be read again at offsets (a
// regular file); -1 otherwise.
std::int64_t ReadAgainStart(const ScriptFile& file);

// The next bytes: how many, 0 at the end, -1 on failure (EINTR included).
long ReadScriptBytes(const ScriptFile& file, char* data, std::size_t size);

// Bytes at `offset`, the file's position left alone for other readers:
// how many, 0 at the end, -1 on failure.
long ReadScriptBytesAt(const ScriptFile& file, char* data, std::size_t size, std::int64_t offset);

// A file of our own, unnamed or gone when closed, to hold a script that
// cannot be read twice; empty, with the reason, on failure.
ScriptFile MakeScriptCopy(std::string& whyNot);

// All of `bytes` appended to the copy.
bool WriteScriptCopy(const ScriptFile& copy, std::string_view bytes);

}  // namespace stereopair
