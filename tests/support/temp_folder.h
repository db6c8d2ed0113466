/*
 * Gives a test a folder of its own and reads files back as raw bytes.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace stereopair::testing {

// A fresh folder for one test under the system's temporary folder, removed
// with everything in it when the test ends.
class TempFolder {
public:
    // The name joins the process number and the running test's name, so this must be built while a
    // test runs: outside one, current_test_info() is null. Clearing first removes what an earlier
    // process with the same number left behind.
    TempFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("stereopair-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    // A copy's destructor would remove the folder while the other object still used it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as empty.
inline std::vector<std::uint8_t> FileContent(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace stereopair::testing
