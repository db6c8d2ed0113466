#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "export/file_writer.h"
#include "support/temp_folder.h"

namespace stereopair {
namespace {

namespace fs = std::filesystem;

using testing::FileContent;

class FileWriterTest : public ::testing::Test {
protected:
    static void Put(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp_.path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempFolder temp_;
    const fs::path& folder_ = temp_.path();
    const std::vector<std::uint8_t> old_ = std::vector<std::uint8_t>(1000, 0xAB);
    const std::vector<std::uint8_t> new_ = std::vector<std::uint8_t>(360054, 0x5C);
};

TEST_F(FileWriterTest, CreatesOrReplacesUnderTheNameAsGiven) {
    for (const std::string name : {"plain.bmp", "no extension", "名前 with spaces.txt"}) {
        const fs::path target = folder_ / name;
        WriteFileReplacing(target, new_);
        EXPECT_EQ(FileContent(target), new_) << name;
        Put(target, old_);
        WriteFileReplacing(target, new_);
        EXPECT_EQ(FileContent(target), new_) << name;
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"no extension", "plain.bmp", "名前 with spaces.txt"}));
}

TEST_F(FileWriterTest, KeepsAnExistingFilesPermissionsAndWritesThroughALink) {
    const fs::path target = folder_ / "kept.bmp";
    Put(target, old_);
    chmod(target.c_str(), 0640);
    fs::create_symlink("kept.bmp", folder_ / "link.bmp");
    WriteFileReplacing(folder_ / "link.bmp", new_);
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.bmp"));
    EXPECT_EQ(FileContent(target), new_);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(FileWriterTest, CreateFailuresNameTheFileAndChangeNothing) {
    fs::create_directories(folder_ / "a folder");
    Put(folder_ / "plain file", old_);
    const std::string names[] = {
        (folder_ / "missing" / "x.bmp").string(),   // the folder does not exist
        (folder_ / "a folder").string(),            // the target is a folder
        (folder_ / "plain file" / "x.bmp").string(),  // the target's folder is a regular file
    };
    for (const std::string& name : names) {
        try {
            WriteFileReplacing(name, new_);
            FAIL() << "wrote " << name;
        } catch (const FileCreateError& e) {
            EXPECT_EQ(e.message(), "ファイル " + name + " を作成できません");
        }
    }
    EXPECT_EQ(FileContent(folder_ / "plain file"), old_);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a folder", "plain file"}));
    EXPECT_TRUE(fs::is_empty(folder_ / "a folder"));
}

TEST_F(FileWriterTest, ShortWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const fs::path target = folder_ / "full disk.bmp";
    Put(target, old_);
    struct Limit {
        long first;  // what the first write call returns
        int error;
    };
    for (const Limit limit : {Limit{151552, 0}, Limit{-1, ENOSPC}, Limit{0, 0}}) {
        int calls = 0;
        const WriteSome fillsUp = [&](int fd, const void* data, std::size_t size) -> long {
            if (calls++ == 0 && limit.first > 0)
                return ::write(fd, data, std::min<std::size_t>(size, static_cast<std::size_t>(limit.first)));
            errno = limit.error;
            return limit.first > 0 ? 0 : limit.first;
        };
        try {
            WriteFileReplacing(target, new_, fillsUp);
            FAIL() << "no error";
        } catch (const StreamWriteError& e) {
            EXPECT_EQ(e.message(), "ストリームへの書き込みエラー");
        }
        EXPECT_EQ(FileContent(target), old_);
        EXPECT_EQ(Entries(), std::vector<std::string>{"full disk.bmp"});
    }
}

}  // namespace
}  // namespace stereopair
