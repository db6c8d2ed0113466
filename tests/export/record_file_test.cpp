#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "export/record_file.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"
#include "support/writer_needs.h"

namespace stereopair {
namespace {

namespace fs = std::filesystem;
using testing::FileContent;

std::string Text(const fs::path& file) {
    const auto bytes = FileContent(file);
    return {bytes.begin(), bytes.end()};
}

TEST(RecordFile, ReplacesTheFileAndEachLineIsThereAsSoonAsItIsWritten) {
    testing::TempFolder temp;
    const std::string name = temp / "session.txt";
    std::ofstream(name) << "an older, longer record\nof another session\n";
    std::string why;
    auto record = RecordFile::Create(name, why);
    ASSERT_NE(record, nullptr) << why;
    EXPECT_EQ(Text(name), "");
    ASSERT_TRUE(record->writeLine("# header", why));
    EXPECT_EQ(Text(name), "# header\n");
    ASSERT_TRUE(record->writeLine("Edit12=12 ", why));
    EXPECT_EQ(Text(name), "# header\nEdit12=12 \n");
}

// A record that cannot be made says why at once: it neither waits for a pipe
// nobody reads nor follows another user's link in a folder anyone may write.
TEST(RecordFile, ARecordThatCannotBeMadeSaysWhyAtOnce) {
    testing::TempFolder temp;
    ASSERT_EQ(mkfifo((temp / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string name;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"a missing folder", temp / "no folder/record.txt", "No such file or directory"},
        {"a folder", temp.path().string(), "Is a directory"},
        {"a pipe nobody reads", temp / "pipe", "No such device or address"},
    };
    if (testing::RunningAsRoot()) {
        const fs::path shared = temp / "shared";
        fs::create_directory(shared);
        chmod(shared.c_str(), 01777);
        std::ofstream(shared / "victim") << "root's own\n";
        chmod((shared / "victim").c_str(), 0600);
        fs::create_symlink("victim", shared / "link");
        testing::GiveToUnprivileged(shared / "link");
        cases.push_back({"another user's link to root's file in a folder anyone may write", (shared / "link").string(),
                         "Permission denied"});
        std::ofstream(shared / "planted") << "another user's\n";
        chmod((shared / "planted").c_str(), 0666);
        testing::GiveToUnprivileged(shared / "planted");
        cases.push_back({"another user's file in a folder anyone may write", (shared / "planted").string(),
                         "Permission denied"});
    }
    for (const Case& c : cases) {
        std::string why;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(RecordFile::Create(c.name, why), nullptr) << c.what;
        EXPECT_EQ(why, c.name + ": " + c.reason) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.what << ": it waited";
    }
    if (testing::RunningAsRoot()) {
        EXPECT_EQ(Text(temp / "shared/victim"), "root's own\n");
        EXPECT_EQ(Text(temp / "shared/planted"), "another user's\n");
    }

    std::string why;
    auto full = RecordFile::Create("/dev/full", why);
    ASSERT_NE(full, nullptr) << why;
    EXPECT_FALSE(full->writeLine("draw-all", why));
    EXPECT_EQ(why, "/dev/full: No space left on device");
}

// /dev/stdout, /dev/fd/N: the record goes to what the descriptor holds, a
// pipe or a deleted file, and no file is made of the link's text.
TEST(RecordFile, ADescriptorsLinkRecordsToWhatItHolds) {
    if (const std::string why = testing::Missing(testing::Need::DescriptorLinks); !why.empty()) GTEST_SKIP() << why;
    testing::TempFolder temp;
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const int deleted = open((temp / "gone.txt").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(write(deleted, "an older record\n", 16), 16);
    fs::remove(temp / "gone.txt");
    for (const int fd : {pipeEnds[1], deleted}) {
        const std::string name = "/dev/fd/" + std::to_string(fd);
        std::string why;
        auto record = RecordFile::Create(name, why);
        ASSERT_NE(record, nullptr) << why;
        ASSERT_TRUE(record->writeLine("draw-all", why)) << why;
    }
    char got[64] = {};
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(read(pipeEnds[0], got, sizeof got))), "draw-all\n");
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(pread(deleted, got, sizeof got, 0))), "draw-all\n");
    EXPECT_TRUE(fs::is_empty(temp.path()));
    for (const int fd : {pipeEnds[0], pipeEnds[1], deleted}) close(fd);
}

// A disk that fills up in the middle of a line: the record keeps only whole
// lines, so that a replay never reads half a file name as a whole one. The
// size limit of a child process stands in for the full disk.
TEST(RecordFile, ALineThatCannotBeWrittenWholeIsCutAway) {
    testing::TempFolder temp;
    const std::string name = temp / "record.txt";
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{40, 40};
        std::string why;
        auto record = RecordFile::Create(name, why);
        if (!record || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        if (!record->writeLine("# header", why) || !record->writeLine("draw-all", why)) _exit(3);
        // 18 + 25 bytes: the limit falls in the middle of this line.
        if (record->writeLine("save-right=/d/victim.bmp", why)) _exit(4);
        _exit(why == name + ": File too large" ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Text(name), "# header\ndraw-all\n");
}

}  // namespace
}  // namespace stereopair
