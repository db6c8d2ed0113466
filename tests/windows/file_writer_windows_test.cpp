// The writer on Windows: every kind of target and fault, as the system (or
// wine) presents them.
#include <gtest/gtest.h>

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bmp/bmp_encoder.h"
#include "export/file_writer.h"
#include "export/in_place_lock.h"
#include "export/record_file.h"
#include "export/windows_text.h"
#include "stimulus/errors.h"
#include "support/temp_folder.h"

namespace stereopair {
namespace {

namespace fs = std::filesystem;

using testing::FileContent;

constexpr std::size_t kHeader = kBmpHeaderSize;  // what a save of a picture in place writes last

// The detour through UTF-16 is needed because fs::path built from a narrow string on Windows reads
// it in the active code page, which would garble the Japanese and emoji names.
fs::path PathOf(const std::string& utf8) { return fs::path(WideText(utf8)); }
std::string Utf8Of(const fs::path& path) { return Utf8Text(path.native()); }

// Volume serial and the two index halves together identify a file, whatever name it is reached by.
// The tests compare them from before and after a save to tell a replaced file from one written in
// place.
struct FileId {
    DWORD volume = 0, high = 0, low = 0, links = 0;
    bool same(const FileId& other) const { return volume == other.volume && high == other.high && low == other.low; }
};

// By the system's calls alone, so that paths past MAX_PATH work as well.
FileId IdOf(const std::wstring& fullPath) {
    FileId id;
    // Asking for no access rights is enough to query a file and does not clash with the sharing of
    // other open handles. The backup flag lets the same call open folders.
    const HANDLE handle = CreateFileW(LongPathForm(fullPath).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION about{};
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &about))
        id = {about.dwVolumeSerialNumber, about.nFileIndexHigh, about.nFileIndexLow, about.nNumberOfLinks};
    // A file that cannot be opened or queried yields the zeroed id.
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return id;
}
FileId IdOf(const fs::path& file) { return IdOf(fs::absolute(file).native()); }

// Expects a full path without a trailing backslash, since the wildcard is appended to it. A folder
// that cannot be searched gives an empty list, the same as an empty one.
std::vector<std::string> SystemEntries(const std::wstring& fullFolder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(LongPathForm(fullFolder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already filled in the first entry, so the body runs before the next one
    // is asked for.
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(Utf8Text(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The system promises no order of entries; sorting lets callers compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as no bytes, which no expectation here takes for the old or
// new content.
std::vector<std::uint8_t> SystemContent(const std::wstring& fullPath) {
    std::vector<std::uint8_t> bytes;
    const HANDLE file = CreateFileW(LongPathForm(fullPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    std::uint8_t chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    CloseHandle(file);
    return bytes;
}

// A handle another program might hold on a file, with the sharing it allows.
class Holder {
public:
    // The file must exist already. A sharing of 0 shuts out other opens for reading, writing or
    // deleting until this object goes away. The check is a non-fatal one because a constructor
    // cannot use gtest's ASSERT macros.
    Holder(const fs::path& file, DWORD access, DWORD sharing)
        : handle_(CreateFileW(file.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "cannot hold " << file;
    }
    ~Holder() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    // A copy would close the same handle twice.
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    HANDLE handle_;
};

class WindowsWriterTest : public ::testing::Test {
protected:
    // Truncates an existing file and writes through it, so its other hard links stay attached and
    // see the bytes too. The stream is a temporary, closed by the end of the statement, so the
    // file is complete and unlocked on return.
    static void Put(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<std::string> Entries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(Utf8Of(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Entries() const { return Entries(folder_); }
    // Turns content into a short phrase, so that a failed expectation prints a few words and not a
    // whole image. An empty file comes out as "0 other bytes".
    std::string Holds(const std::vector<std::uint8_t>& bytes) const {
        if (bytes == new_) return "the new bytes";
        if (bytes == old_) return "the old bytes";
        return std::to_string(bytes.size()) + " other bytes";
    }
    std::string In(const std::string& name) const { return Utf8Of(folder_ / PathOf(name)); }
    // The error is expected to quote the name exactly as the caller gave it, not the absolute or
    // converted form.
    static std::string CreateMessage(const std::string& name) { return "ファイル " + name + " を作成できません"; }

    testing::TempFolder temp_;
    // Must be declared after temp_, from which it is initialised. It is made absolute because
    // several tests change the current folder.
    const fs::path folder_ = fs::absolute(temp_.path());
    // Old and new content differ in both length and byte value, so a mixture of the two matches
    // neither.
    const std::vector<std::uint8_t> old_ = std::vector<std::uint8_t>(1000, 0xAB);
    const std::vector<std::uint8_t> new_ = std::vector<std::uint8_t>(kBmpFileSize, 0x5C);
};

// A name of exactly `units` UTF-16 units, its characters whole. NTFS takes
// 255 units, a Linux file system under wine 255 bytes of UTF-8: 240 units
// of this are 253 bytes, within both.
std::string NameOfLength(std::size_t units) {
    // The fixed part takes 12 units: 3, a space, 5, a space, and 2 for the emoji's surrogate pair.
    // In UTF-8 that is 25 bytes, and 228 letters of padding bring 240 units to 253 bytes. Asking
    // for 11 units would split the pair.
    std::wstring name = L"\u65e5\u672c\u8a9e \u0645\u0631\u062d\u0628\u0627 \U0001F600";
    name.resize(units, L'n');
    return Utf8Text(name);
}

// Names are used as given, in any script; the longest a folder entry may
// have works too (the temporary file beside it has a short name of its own).
TEST_F(WindowsWriterTest, CreatesOrReplacesUnderTheNameAsGiven) {
    const std::vector<std::string> names = {
        "plain.bmp",      "no extension",        "名前 with spaces.txt", "\u202eevil.pmb", "\U0001F600.bmp",
        "-starts-with-dash", "a.b.c", "'quotes' & [brackets]", NameOfLength(240),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const fs::path target = folder_ / PathOf(name);
        WriteFileReplacing(Utf8Of(target), new_, kHeader);
        EXPECT_EQ(Holds(FileContent(target)), "the new bytes") << name;
        Put(target, old_);
        WriteFileReplacing(Utf8Of(target), new_, kHeader);
        EXPECT_EQ(Holds(FileContent(target)), "the new bytes") << name;
    }
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected) << "exactly those files, no temporary left over";
}

// What each kind of target gets: a new file, a replaced one, the same file
// written in place, or the creation error with everything as it was.
TEST_F(WindowsWriterTest, EachKindOfTargetIsTreatedAsItMust) {
    enum class Outcome { Created, Replaced, InPlace, CannotCreate };
    struct Case {
        const char* what;
        std::function<std::string()> prepare;  // the name to write, after setting the scene
        Outcome outcome;
    };
    fs::create_directories(folder_ / "a folder");
    std::unique_ptr<Holder> holder;
    // The folder is removed at the end, whatever fails before.
    struct Writable {
        fs::path file;
        ~Writable() { SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL); }
    } const writable{folder_ / "read-only.bmp"};
    const std::vector<Case> cases = {
        {"a new name", [&] { return In("new.bmp"); }, Outcome::Created},
        {"a new name, relative to the current folder",
         [&] {
             fs::current_path(folder_);
             return std::string("relative.bmp");
         },
         Outcome::Created},
        {"a file of one name", [&] { Put(folder_ / "one.bmp", old_); return In("one.bmp"); }, Outcome::Replaced},
        {"a file with two names",
         [&] {
             Put(folder_ / "two.bmp", old_);
             fs::create_hard_link(folder_ / "two.bmp", folder_ / "second name.bmp");
             return In("two.bmp");
         },
         Outcome::InPlace},
        {"a read-only file",
         [&] {
             Put(folder_ / "read-only.bmp", old_);
             SetFileAttributesW((folder_ / "read-only.bmp").c_str(), FILE_ATTRIBUTE_READONLY);
             return In("read-only.bmp");
         },
         Outcome::CannotCreate},
        {"a file another program holds without sharing",
         [&] {
             Put(folder_ / "held.bmp", old_);
             holder = std::make_unique<Holder>(folder_ / "held.bmp", GENERIC_READ, 0);
             return In("held.bmp");
         },
         Outcome::CannotCreate},
        {"a file another program holds for reading only",
         [&] {
             Put(folder_ / "read by another.bmp", old_);
             holder = std::make_unique<Holder>(folder_ / "read by another.bmp", GENERIC_READ, FILE_SHARE_READ);
             return In("read by another.bmp");
         },
         Outcome::CannotCreate},
        {"a file another program shares but keeps from being deleted",
         [&] {
             Put(folder_ / "kept.bmp", old_);
             holder = std::make_unique<Holder>(folder_ / "kept.bmp", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
             return In("kept.bmp");
         },
         Outcome::InPlace},
        {"a file another program holds open, sharing everything",
         [&] {
             Put(folder_ / "open.bmp", old_);
             holder = std::make_unique<Holder>(folder_ / "open.bmp", GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
             return In("open.bmp");
         },
         Outcome::InPlace},
        {"a missing folder", [&] { return In("missing\\x.bmp"); }, Outcome::CannotCreate},
        {"a folder", [&] { return In("a folder"); }, Outcome::CannotCreate},
        {"a file as the folder", [&] { Put(folder_ / "plain", old_); return In("plain\\x.bmp"); }, Outcome::CannotCreate},
        {"a name the system refuses", [&] { return In("a<b>|c?.bmp"); }, Outcome::CannotCreate},
        {"a NUL inside the name", [&] { return In("nul") + std::string(1, '\0') + ".bmp"; }, Outcome::CannotCreate},
        {"an empty name", [&] { return std::string(); }, Outcome::CannotCreate},
        // The system takes these for the devices: the save would write nothing.
        {"a device's name with an extension", [&] { return In("nul.bmp"); }, Outcome::CannotCreate},
        {"a device's name with two", [&] { return In("NUL.left.bmp"); }, Outcome::CannotCreate},
        {"another device's name with an extension", [&] { return In("aux.bmp"); }, Outcome::CannotCreate},
        {"a port's name with an extension", [&] { return In("com1.bmp"); }, Outcome::CannotCreate},
        // The system would cut these and write another file than the one named.
        {"a name ending in a dot", [&] { return In("dot.bmp."); }, Outcome::CannotCreate},
        {"a name ending in a space", [&] { return In("space.bmp "); }, Outcome::CannotCreate},
        {"a device's name, relative, with an extension",
         [&] {
             fs::current_path(folder_);
             return std::string("Con .txt");
         },
         Outcome::CannotCreate},
    };
    const fs::path before = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = c.prepare();
        const bool usable = !name.empty() && name.find('\0') == std::string::npos;
        const fs::path target = usable ? fs::absolute(PathOf(name)) : fs::path();
        const bool existed = usable && fs::exists(target);
        const FileId was = existed ? IdOf(target) : FileId{};
        try {
            WriteFileReplacing(name, new_, kHeader);
            EXPECT_NE(c.outcome, Outcome::CannotCreate) << "wrote " << name;
        } catch (const FileCreateError& e) {
            EXPECT_EQ(c.outcome, Outcome::CannotCreate) << e.message();
            EXPECT_EQ(e.message(), CreateMessage(name));
        }
        holder.reset();
        fs::current_path(before);
        if (!usable) continue;
        switch (c.outcome) {
            case Outcome::Created:
                EXPECT_EQ(Holds(FileContent(target)), "the new bytes");
                break;
            case Outcome::Replaced:
                EXPECT_EQ(Holds(FileContent(target)), "the new bytes");
                EXPECT_FALSE(IdOf(target).same(was)) << "a new file in the old one's place";
                break;
            case Outcome::InPlace:
                EXPECT_EQ(Holds(FileContent(target)), "the new bytes");
                EXPECT_TRUE(IdOf(target).same(was)) << "the same file";
                break;
            case Outcome::CannotCreate:
                if (existed && fs::is_regular_file(target)) {
                    EXPECT_EQ(Holds(FileContent(target)), "the old bytes");
                }
                break;
        }
    }
    EXPECT_EQ(Holds(FileContent(folder_ / "second name.bmp")), "the new bytes") << "both names are one file";
    EXPECT_NE(GetFileAttributesW((folder_ / "read-only.bmp").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(fs::is_empty(folder_ / "a folder"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a folder", "held.bmp", "kept.bmp", "new.bmp", "one.bmp", "open.bmp", "plain",
                                                   "read by another.bmp", "read-only.bmp", "relative.bmp",
                                                   "second name.bmp", "two.bmp"}))
        << "nothing else, no temporary left over";
}

// Devices and pipes are written as they are, and nothing appears beside them.
TEST_F(WindowsWriterTest, DevicesAndPipesTakeTheBytesAsTheyAre) {
    fs::current_path(folder_);
    for (const std::string& name : std::vector<std::string>{"NUL", "nul", In("NUL")}) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(WriteFileReplacing(name, new_, kHeader));
    }
    const std::wstring pipeName = L"\\\\.\\pipe\\stereopair-writer-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0,
                                         1 << 16, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::vector<std::uint8_t> received;
    std::thread reader([&] {
        if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
        std::vector<std::uint8_t> chunk(1 << 16);
        DWORD got = 0;
        while (ReadFile(pipe, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) && got > 0)
            received.insert(received.end(), chunk.begin(), chunk.begin() + got);
    });
    EXPECT_NO_THROW(WriteFileReplacing(Utf8Text(pipeName), new_, kHeader));
    reader.join();
    CloseHandle(pipe);
    EXPECT_EQ(Holds(received), "the new bytes");
    fs::current_path(fs::temp_directory_path());
    EXPECT_TRUE(Entries().empty());
}

// A path may be as long as the system allows, well past MAX_PATH.
TEST_F(WindowsWriterTest, PathsPastMaxPath) {
    std::wstring folder = folder_.native();
    while (folder.size() < 600) {
        folder += L"\\" + std::wstring(100, L'd');
        ASSERT_TRUE(CreateDirectoryW(LongPathForm(folder).c_str(), nullptr)) << GetLastError();
    }
    const std::wstring path = folder + L"\\long.bmp";
    const std::string name = Utf8Text(path);
    WriteFileReplacing(name, new_, kHeader);
    const FileId first = IdOf(path);
    EXPECT_EQ(Holds(SystemContent(path)), "the new bytes");
    WriteFileReplacing(name, old_, kHeader);
    EXPECT_EQ(Holds(SystemContent(path)), "the old bytes");
    EXPECT_FALSE(first.same(IdOf(path))) << "replaced whole, not written in place";
    EXPECT_EQ(SystemEntries(folder), (std::vector<std::string>{"long.bmp"}));
    // The folders are too deep for the C++ library to remove at the end.
    for (std::wstring at = folder; at.size() > folder_.native().size(); at.resize(at.find_last_of(L'\\'))) {
        DeleteFileW(LongPathForm(at + L"\\long.bmp").c_str());
        RemoveDirectoryW(LongPathForm(at).c_str());
    }
}

// A replaced file keeps the old one whole; a file written in place (here one
// with two names) holds the bytes written so far, as many of its first bytes
// as the save holds back still zeros, and nothing of the old after them; a
// new name is not left behind.
TEST_F(WindowsWriterTest, ShortWriteKeepsTheOldFileOrWhatWasWrittenInPlace) {
    const fs::path single = folder_ / "full disk.bmp";
    const fs::path shared = folder_ / "two names.bmp";
    const fs::path fresh = folder_ / "new.bmp";
    Put(shared, old_);
    fs::create_hard_link(shared, folder_ / "second name.bmp");
    struct Limit {
        long first;  // what the first write call returns
        int error;
    };
    for (const std::size_t heldBack : {std::size_t{0}, kHeader, std::size_t{4096}})
        for (const Limit limit : {Limit{151552, 0}, Limit{-1, ENOSPC}, Limit{0, 0}}) {
            SCOPED_TRACE(std::to_string(heldBack) + " held back, first write " + std::to_string(limit.first));
            Put(single, old_);
            Put(shared, old_);
            for (const fs::path& target : {single, shared, fresh}) {
                int calls = 0;
                const WriteSome fillsUp = [&](std::span<const std::uint8_t> bytes, const SystemWrite& write) -> long {
                    if (calls++ == 0 && limit.first > 0)
                        return write(bytes.first(std::min<std::size_t>(bytes.size(), limit.first)));
                    errno = limit.error;
                    return limit.first > 0 ? 0 : limit.first;
                };
                try {
                    WriteFileReplacing(Utf8Of(target), new_, heldBack, fillsUp);
                    ADD_FAILURE() << "no error for " << target;
                } catch (const StreamWriteError& e) {
                    EXPECT_EQ(e.message(), "ストリームへの書き込みエラー");
                }
            }
            EXPECT_EQ(Holds(FileContent(single)), "the old bytes");
            std::vector<std::uint8_t> written(new_.begin(), new_.begin() + std::max(limit.first, 0L));
            std::fill_n(written.begin(), std::min(written.size(), heldBack), 0);
            EXPECT_TRUE(FileContent(shared) == written) << Holds(FileContent(shared));
            EXPECT_TRUE(FileContent(folder_ / "second name.bmp") == written);
            EXPECT_EQ(Entries(), (std::vector<std::string>{"full disk.bmp", "second name.bmp", "two names.bmp"}));
        }
}

// The children's parts of the tests below: a save into the file the
// environment names, ended with the process halfway through its bytes; or
// saves into it over and over until the process is ended from outside.
[[maybe_unused]] const bool kSaveAndEnd = [] {
    wchar_t target[32768];
    if (GetEnvironmentVariableW(L"STEREOPAIR_SAVE_AND_END", target, 32768) == 0) return false;
    const WriteSome halfThenEnd = [](std::span<const std::uint8_t> bytes, const SystemWrite& write) -> long {
        write(bytes.first(bytes.size() / 2));
        TerminateProcess(GetCurrentProcess(), 7);
        return -1;
    };
    WriteFileReplacing(Utf8Text(target), std::vector<std::uint8_t>(kBmpFileSize, 0x5C), kHeader, halfThenEnd);
    ExitProcess(1);
}();
[[maybe_unused]] const bool kSaveUntilEnded = [] {
    wchar_t target[32768];
    if (GetEnvironmentVariableW(L"STEREOPAIR_SAVE_UNTIL_ENDED", target, 32768) == 0) return false;
    const std::vector<std::uint8_t> versions[] = {std::vector<std::uint8_t>(kBmpFileSize, 0x5C),
                                                  std::vector<std::uint8_t>(kBmpFileSize, 0x3D)};
    for (int i = 0;; ++i) {
        try {
            WriteFileReplacing(Utf8Text(target), versions[i % 2], kHeader);
        } catch (const ActionError&) {
            ExitProcess(2);
        }
    }
}();

// This program again, with `variable` naming `target` in its environment.
PROCESS_INFORMATION StartChild(const wchar_t* variable, const fs::path& target) {
    wchar_t self[32768];
    GetModuleFileNameW(nullptr, self, 32768);
    SetEnvironmentVariableW(variable, target.c_str());
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION child{};
    std::wstring line = L"\"" + std::wstring(self) + L"\"";
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child))
        child.hProcess = nullptr;
    SetEnvironmentVariableW(variable, nullptr);
    return child;
}

DWORD WaitForChild(const PROCESS_INFORMATION& child) {
    if (!child.hProcess) return ~DWORD{0};
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return status;
}

// A process that ends in the middle of a save leaves the old file whole and
// no temporary file behind: the system deletes the new file with the
// process's handles. A file written in place (two names, or one another
// program holds open for reading and writing) is cut short, but it is no
// picture: its header is still zeros.
TEST_F(WindowsWriterTest, ASaveEndedWithItsProcessLeavesNothingBehind) {
    enum class Target { New, OneName, TwoNames, HeldByAnother };
    const std::vector<std::uint8_t> other(new_.size(), 0x3D);
    for (const Target kind : {Target::New, Target::OneName, Target::TwoNames, Target::HeldByAnother}) {
        SCOPED_TRACE(static_cast<int>(kind));
        for (const std::string& name : Entries()) fs::remove(folder_ / PathOf(name));
        const fs::path target = folder_ / "pic";
        if (kind == Target::OneName) Put(target, old_);
        if (kind == Target::TwoNames || kind == Target::HeldByAnother) Put(target, other);
        if (kind == Target::TwoNames) fs::create_hard_link(target, folder_ / "other");
        std::unique_ptr<Holder> holder;
        if (kind == Target::HeldByAnother)
            holder = std::make_unique<Holder>(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_EQ(WaitForChild(StartChild(L"STEREOPAIR_SAVE_AND_END", target)), 7u);
        holder.reset();
        const auto content = FileContent(target);
        switch (kind) {
            case Target::New:
                EXPECT_EQ(Entries(), std::vector<std::string>{});
                break;
            case Target::OneName:
                EXPECT_EQ(Entries(), std::vector<std::string>{"pic"});
                EXPECT_EQ(Holds(content), "the old bytes");
                break;
            case Target::TwoNames:
            case Target::HeldByAnother:
                EXPECT_EQ(Entries(), kind == Target::TwoNames ? (std::vector<std::string>{"other", "pic"})
                                                              : std::vector<std::string>{"pic"});
                ASSERT_GE(content.size(), kHeader) << Holds(content);
                EXPECT_NE(content, other) << "nothing was written";
                EXPECT_EQ(std::vector<std::uint8_t>(content.begin(), content.begin() + kHeader),
                          std::vector<std::uint8_t>(kHeader, 0))
                    << "a cut file passes for a picture";
                break;
        }
    }
}

// The same at any moment: a child saves again and again until it is ended
// after a random wait. The name always holds a whole file, one of the
// versions; a reader never finds it missing. A kill between the new file's
// last write and its taking the name (a few calls) can leave it beside the
// name: those runs are counted, not failed, as no handler sees the end.
TEST_F(WindowsWriterTest, SavesEndedAtRandomMomentsLeaveTheFileWhole) {
    const std::vector<std::uint8_t> other(new_.size(), 0x3D);
    const fs::path target = folder_ / "pic";
    std::mt19937 random(20270103);
    int strays = 0, broken = 0, missing = 0;
    const int runs = 30;
    for (int run = 0; run < runs; ++run) {
        for (const std::string& name : Entries()) fs::remove(folder_ / PathOf(name));
        Put(target, old_);
        const PROCESS_INFORMATION child = StartChild(L"STEREOPAIR_SAVE_UNTIL_ENDED", target);
        ASSERT_NE(child.hProcess, nullptr);
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(std::uniform_int_distribution<int>(40, 200)(random));
        while (std::chrono::steady_clock::now() < until)
            missing += GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES;
        TerminateProcess(child.hProcess, 9);
        EXPECT_EQ(WaitForChild(child), 9u) << "the child's saves failed";
        const auto content = FileContent(target);
        broken += !(content == old_ || content == new_ || content == other);
        for (const std::string& name : Entries())
            if (name != "pic") ++strays;
    }
    EXPECT_EQ(broken, 0) << "runs that left the name without a whole file";
    EXPECT_EQ(missing, 0) << "looks that found no file under the name";
    std::cout << runs << " runs, " << strays << " files left beside the name\n";
}

// Saves racing on one name each leave a whole file, one of theirs.
TEST_F(WindowsWriterTest, RacingSavesKeepTheFileWhole) {
    const fs::path target = folder_ / "raced.bmp";
    Put(target, old_);
    std::atomic<int> failures{0};
    auto saver = [&](const std::vector<std::uint8_t>& bytes) {
        for (int i = 0; i < 20; ++i) {
            try {
                WriteFileReplacing(Utf8Of(target), bytes, kHeader);
            } catch (const ActionError&) {
                ++failures;
            }
        }
    };
    // A reader looking at the name meanwhile always finds a file there.
    std::atomic<bool> saving{true};
    int looks = 0, missing = 0;
    std::thread reader([&] {
        while (saving) {
            ++looks;
            missing += GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES;
        }
    });
    std::thread first(saver, new_);
    std::thread second(saver, old_);
    first.join();
    second.join();
    saving = false;
    reader.join();
    const std::string held = Holds(FileContent(target));
    EXPECT_TRUE(held == "the new bytes" || held == "the old bytes") << held;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"raced.bmp"}));
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(missing, 0) << "of " << looks << " looks, the name had no file";
}

// A disk too full for the new bytes: a file written in place (here one of
// two names) is left whole and the save fails with the creation error before
// any byte changes, whatever the file system says of a reservation (wine's
// takes any); with room enough the same save succeeds. The small disk is a
// folder of its own file system that tests/windows/run mounts (as root), named
// by STEREOPAIR_SMALL_DISK.
TEST_F(WindowsWriterTest, AFullDiskFailsASaveInPlaceBeforeAnythingChanges) {
    wchar_t disk[MAX_PATH];
    if (GetEnvironmentVariableW(L"STEREOPAIR_SMALL_DISK", disk, MAX_PATH) == 0)
        GTEST_SKIP() << "no small disk (tests/windows/run mounts one when run as root)";
    const fs::path folder = fs::path(disk) / "full";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path target = folder / "pic.bmp";
    const fs::path filler = folder / "filler";
    for (const bool room : {false, true}) {
        SCOPED_TRACE(room ? "room enough" : "too little room");
        fs::remove(filler);
        Put(target, old_);
        if (!fs::exists(folder / "other.bmp")) fs::create_hard_link(target, folder / "other.bmp");
        ULARGE_INTEGER free{};
        ASSERT_TRUE(GetDiskFreeSpaceExW((folder.native() + L"\\").c_str(), &free, nullptr, nullptr));
        const std::uint64_t left = room ? 3 * new_.size() : new_.size() / 2;
        ASSERT_GT(free.QuadPart, left + 65536);
        ASSERT_LT(free.QuadPart, 64u << 20) << "not a small disk";
        Put(filler, std::vector<std::uint8_t>(free.QuadPart - left, 0x11));
        try {
            WriteFileReplacing(Utf8Of(target), new_, kHeader);
            EXPECT_TRUE(room) << "saved with " << left << " bytes free";
            EXPECT_EQ(Holds(FileContent(target)), "the new bytes");
        } catch (const FileCreateError& e) {
            EXPECT_FALSE(room) << e.message();
            EXPECT_EQ(Holds(FileContent(target)), "the old bytes");
        } catch (const ActionError& e) {
            ADD_FAILURE() << e.message();
            EXPECT_EQ(Holds(FileContent(target)), "the old bytes");
        }
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{"filler", "other.bmp", "pic.bmp"}));
    }
    fs::remove_all(folder);
}

// A save in place whose name another program takes away while it writes
// (moves the file away and puts a file of its own under the name) fails
// with the write error: its bytes went to a file the name no longer stands
// for.
TEST_F(WindowsWriterTest, ASaveInPlaceWhoseNameIsTakenMeanwhileFails) {
    const fs::path target = folder_ / "pic.bmp";
    Put(target, old_);
    fs::create_hard_link(target, folder_ / "other name.bmp");
    bool taken = false;
    const WriteSome takeTheName = [&](std::span<const std::uint8_t> bytes, const SystemWrite& write) -> long {
        if (!std::exchange(taken, true)) {
            EXPECT_TRUE(MoveFileExW(target.c_str(), (folder_ / "moved.bmp").c_str(), 0)) << GetLastError();
            Put(target, old_);
        }
        return write(bytes);
    };
    EXPECT_THROW(WriteFileReplacing(Utf8Of(target), new_, kHeader, takeTheName), StreamWriteError);
    EXPECT_EQ(Holds(FileContent(target)), "the old bytes") << "their file, untouched";
    EXPECT_EQ(Holds(FileContent(folder_ / "moved.bmp")), "the new bytes") << "the file written in place";
    EXPECT_EQ(Entries(), (std::vector<std::string>{"moved.bmp", "other name.bmp", "pic.bmp"}));
}

// A replaced file keeps the attributes it had (hidden, system), and is
// marked for the archive as any changed file is.
TEST_F(WindowsWriterTest, AReplacedFileKeepsItsAttributes) {
    const fs::path target = folder_ / "marked.bmp";
    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM},
                                   DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE}}) {
        SCOPED_TRACE(attributes);
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        Put(target, old_);
        ASSERT_TRUE(SetFileAttributesW(target.c_str(), attributes));
        const FileId was = IdOf(target);
        WriteFileReplacing(Utf8Of(target), new_, kHeader);
        EXPECT_EQ(Holds(FileContent(target)), "the new bytes");
        EXPECT_FALSE(IdOf(target).same(was)) << "replaced whole, not written in place";
        const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
        EXPECT_EQ(GetFileAttributesW(target.c_str()) & kept, attributes | FILE_ATTRIBUTE_ARCHIVE);
    }
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Entries(), std::vector<std::string>{"marked.bmp"});
}

// Another program's lock on a file written in place is waited for a bounded
// time, then the save fails with the write error and the file is as it was;
// other saves of the file, queued behind the first, give up in time too.
TEST_F(WindowsWriterTest, ALockHeldByAnotherIsWaitedForABoundedTime) {
    const fs::path target = folder_ / "locked.bmp";
    Put(target, old_);
    fs::create_hard_link(target, folder_ / "other name.bmp");
    const HANDLE other = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                     nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED range{};
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range));
    const auto wait = InPlaceLockWait();
    SetInPlaceLockWait(std::chrono::milliseconds(300));
    std::atomic<int> writeErrors{0};
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> savers;
    for (int i = 0; i < 3; ++i)
        savers.emplace_back([&] {
            try {
                WriteFileReplacing(Utf8Of(target), new_, kHeader);
            } catch (const StreamWriteError&) {
                ++writeErrors;
            } catch (const ActionError&) {
            }
        });
    for (std::thread& saver : savers) saver.join();
    const auto took = std::chrono::steady_clock::now() - began;
    SetInPlaceLockWait(wait);
    UnlockFileEx(other, 0, 1, 0, &range);
    CloseHandle(other);
    EXPECT_EQ(writeErrors.load(), 3);
    EXPECT_LT(took, std::chrono::seconds(4)) << "three bounded waits, one after another at most";
    EXPECT_EQ(Holds(FileContent(target)), "the old bytes");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"locked.bmp", "other name.bmp"}));
}

// Two spellings of one file, its long name and its 8.3 short one, are one
// file: saves through both take turns, each succeeds, the file is whole and
// nothing is left beside it.
TEST_F(WindowsWriterTest, SavesThroughTwoSpellingsOfOneFileTakeTurns) {
    for (const bool twoNames : {false, true}) {
        SCOPED_TRACE(twoNames ? "written in place" : "replaced");
        for (const std::string& name : Entries()) fs::remove(folder_ / PathOf(name));
        const fs::path target = folder_ / "a long name for one picture.bmp";
        Put(target, old_);
        if (twoNames) fs::create_hard_link(target, folder_ / "second.bmp");
        wchar_t shortName[MAX_PATH];
        const DWORD length = GetShortPathNameW(target.c_str(), shortName, MAX_PATH);
        ASSERT_GT(length, 0u);
        ASSERT_NE(std::wstring(shortName, length), target.native()) << "no short name to save through";
        std::atomic<int> failures{0};
        auto saver = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
            for (int i = 0; i < 20; ++i) {
                try {
                    WriteFileReplacing(name, bytes, kHeader);
                } catch (const ActionError&) {
                    ++failures;
                }
            }
        };
        std::thread first(saver, Utf8Of(target), new_);
        std::thread second(saver, Utf8Text(std::wstring(shortName, length)), old_);
        first.join();
        second.join();
        const std::string held = Holds(FileContent(target));
        EXPECT_TRUE(held == "the new bytes" || held == "the old bytes") << held;
        EXPECT_EQ(failures.load(), 0);
        EXPECT_EQ(Entries(), twoNames ? (std::vector<std::string>{"a long name for one picture.bmp", "second.bmp"})
                                      : std::vector<std::string>{"a long name for one picture.bmp"});
    }
}

TEST(WindowsFileNames, TakeTheFormTheSystemsCallsNeed) {
    const std::wstring current = fs::current_path().native();
    struct Case {
        std::string name;
        std::wstring expected;
    };
    const std::wstring deep = L"C:\\" + std::wstring(300, L'x');
    const Case cases[] = {
        {"relative.bmp", current + L"\\relative.bmp"},
        {"C:/forward/slashes.bmp", L"C:\\forward\\slashes.bmp"},
        {"C:\\a\\..\\b.bmp", L"C:\\b.bmp"},
        {"NUL", L"\\\\.\\NUL"},
        {"\\\\.\\pipe\\p", L"\\\\.\\pipe\\p"},
        {"\\\\?\\C:\\kept as it is.", L"\\\\?\\C:\\kept as it is."},
        {Utf8Text(deep), L"\\\\?\\" + deep},
        {"\\\\server\\share\\" + std::string(300, 'y'), L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'y')},
        {"", L""},
        {std::string("a\0b", 3), L""},
        // Bytes that are not UTF-8 have no name to become: each of them would
        // be U+FFFD, and two names one.
        {"\x93\xfa.bmp", L""},                 // Shift-JIS
        {"\xc0\xaf.bmp", L""},                 // an overlong form
        {"\xed\xa0\x80.bmp", L""},             // a surrogate, as Utf8Name keeps an unpaired one
        {"\xf0\x9f\x98.bmp", L""},             // a character cut short
    };
    for (const Case& c : cases) EXPECT_EQ(SystemFileName(c.name), c.expected) << PrintableText(c.name);
    EXPECT_EQ(Utf8Text(WideText("日本語 \U0001F600")), "日本語 \U0001F600");
    EXPECT_EQ(WideText("bad \xff byte"), L"bad \uFFFD byte");
    EXPECT_EQ(Utf8Name(L"日本語 \U0001F600"), "日本語 \U0001F600");
    EXPECT_EQ(Utf8Name(L"a\xD800" L"b\xDC00"), "a\xED\xA0\x80" "b\xED\xB0\x80");
    EXPECT_NE(Utf8Name(L"\xD800.bmp"), Utf8Name(L"\xDBFF.bmp"));
    EXPECT_EQ(WideName(Utf8Name(L"\xD800.bmp")), L"");
    EXPECT_EQ(WideName("日本語 \U0001F600"), L"日本語 \U0001F600");
}

// A record is made or emptied as a plain create would, devices included.
TEST_F(WindowsWriterTest, RecordFilesOnWindows) {
    std::string whyNot;
    EXPECT_EQ(RecordFile::Create(In("missing\\record.txt"), whyNot), nullptr);
    EXPECT_EQ(whyNot, In("missing\\record.txt") + ": No such file or directory");

    Put(folder_ / "record.txt", old_);
    {
        const auto record = RecordFile::Create(In("record.txt"), whyNot);
        ASSERT_NE(record, nullptr) << whyNot;
        EXPECT_TRUE(record->writeLine("draw-julesz", whyNot));
        EXPECT_TRUE(record->writeLine("save-left=名前.bmp", whyNot));
    }
    const auto text = FileContent(folder_ / "record.txt");
    EXPECT_EQ(std::string(text.begin(), text.end()), "draw-julesz\nsave-left=名前.bmp\n");

    const auto device = RecordFile::Create("NUL", whyNot);
    ASSERT_NE(device, nullptr) << whyNot;
    EXPECT_TRUE(device->writeLine("draw-sparse", whyNot));

    // Refused, and nothing changes: a read-only file (which a save refuses
    // too), and a device's name with an extension, which is no file.
    struct Writable {
        fs::path file;
        ~Writable() { SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL); }
    } const writable{folder_ / "read-only.txt"};
    Put(writable.file, old_);
    ASSERT_TRUE(SetFileAttributesW(writable.file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(RecordFile::Create(In("read-only.txt"), whyNot), nullptr);
    EXPECT_EQ(whyNot, In("read-only.txt") + ": Permission denied");
    EXPECT_EQ(Holds(FileContent(writable.file)), "the old bytes");
    for (const std::string& name : {In("nul.txt"), In("AUX.record.txt"), In("record.txt.")}) {
        EXPECT_EQ(RecordFile::Create(name, whyNot), nullptr) << name;
        EXPECT_EQ(whyNot, name + ": Invalid argument");
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"read-only.txt", "record.txt"}));
}

}  // namespace
}  // namespace stereopair
