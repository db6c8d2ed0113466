#include <gtest/gtest.h>

#include <fstream>

#include "export/record_file.h"
#include "support/temp_folder.h"

namespace stereopair {
namespace {

using testing::FileContent;

std::string Text(const std::filesystem::path& file) {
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

TEST(RecordFile, FailuresSayWhy) {
    testing::TempFolder temp;
    std::string why;
    const std::string missing = temp / "no folder/record.txt";
    EXPECT_EQ(RecordFile::Create(missing, why), nullptr);
    EXPECT_EQ(why, missing + ": No such file or directory");

    auto full = RecordFile::Create("/dev/full", why);
    ASSERT_NE(full, nullptr) << why;
    EXPECT_FALSE(full->writeLine("draw-all", why));
    EXPECT_EQ(why, "/dev/full: No space left on device");
}

}  // namespace
}  // namespace stereopair
