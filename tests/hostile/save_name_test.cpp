// Save names with spaces, line breaks, non-ASCII bytes, and at and one past
// the longest name the file system allows. The longest works (the temporary
// file beside it has a short name of its own); one byte more fails with the
// file-creation error and leaves nothing behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "export/bmp_encoder.h"
#include "export/file_writer.h"
#include "export/save_names.h"
#include "hostile_support.h"
#include "support/scripted_dialogs.h"

namespace stereopair::hostile {
namespace {

using namespace std::string_literals;

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp"s) + "/hostile-XXXXXX";
        path_ = mkdtemp(pattern.data());
        EXPECT_FALSE(path_.empty());
    }
    ~ScratchFolder() {
        for (const std::string& name : entries()) unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        if (DIR* dir = opendir(path_.c_str())) {
            while (const dirent* e = readdir(dir))
                if (e->d_name != "."s && e->d_name != ".."s) names.insert(e->d_name);
            closedir(dir);
        }
        return names;
    }

private:
    std::string path_;
};

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t LongestName(const std::string& folder) {
    const long max = pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : 255;
}

StimulusImage PaintedImage() {
    StimulusPair images;
    RandomState random;
    drawSparse(Fields(), 1, images, random, stereopair::testing::Scratch());
    return images.left;
}

// A multi-byte character must not be cut by the length: pad with ASCII.
std::string NameOfLength(std::size_t bytes) {
    std::string name = "\u65e5\u672c\u8a9e \u0645\u0631\u062d\u0628\u0627 \U0001F600";
    name.resize(bytes, 'n');
    return name;
}

TEST(HostileSaveName, UnusualNamesAreUsedExactly) {
    ScratchFolder folder;
    const std::vector<std::uint8_t> bytes = EncodeBmp(PaintedImage());
    const std::vector<std::string> names = {
        "with spaces.bmp",
        " leading and trailing ",
        "line\nbreak",
        "carriage\rreturn\ttab",
        "\u5de6\u56f3 \u4fdd\u5b58.bmp",
        "\u202eevil.pmb",
        "\U0001F600.bmp",
        "latin-1 \xe9\xff byte",
        "<b>markup<\\b> & 'quotes' \"too\"",
        "-starts-with-dash",
        "no extension",
        NameOfLength(LongestName(folder.path())),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_NO_THROW(WriteFileReplacing(folder.path() + "/" + name, bytes));
        EXPECT_EQ(ReadAll(folder.path() + "/" + name), bytes);
    }
    // Exactly those files, no temporary left over.
    EXPECT_EQ(folder.entries(), std::set<std::string>(names.begin(), names.end()));
}

TEST(HostileSaveName, LongestNameIsReplacedInPlace) {
    ScratchFolder folder;
    const std::string path = folder.path() + "/" + NameOfLength(LongestName(folder.path()));
    std::ofstream(path) << "old";
    const std::vector<std::uint8_t> bytes = EncodeBmp(PaintedImage());
    WriteFileReplacing(path, bytes);
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(folder.entries().size(), 1u);
}

TEST(HostileSaveName, OneByteTooLongFailsAndLeavesNothing) {
    ScratchFolder folder;
    const std::string name = NameOfLength(LongestName(folder.path()) + 1);
    const std::string path = folder.path() + "/" + name;
    try {
        WriteFileReplacing(path, EncodeBmp(PaintedImage()));
        FAIL() << "a name past the limit was written";
    } catch (const FileCreateError& e) {
        EXPECT_EQ(e.message(), "ファイル " + path + " を作成できません");
    }
    EXPECT_TRUE(folder.entries().empty());
}

// The save menu with answers from a dialog: each hostile name is remembered
// and the next plain save gives it again without asking.
TEST(HostileSaveName, SaveMenuKeepsHostileNames) {
    ScratchFolder folder;
    const std::string good = folder.path() + "/" + NameOfLength(LongestName(folder.path()));
    const std::string tooLong = folder.path() + "/" + NameOfLength(LongestName(folder.path()) + 1);
    testing::ScriptedDialogs dialogs;
    dialogs.answers = {good, tooLong};
    SaveNames names;
    EXPECT_EQ(names.saveAs(ImageSide::Left, dialogs), good);
    EXPECT_EQ(names.saveAs(ImageSide::Right, dialogs), tooLong);
    EXPECT_EQ(names.save(ImageSide::Right, dialogs), tooLong);
    EXPECT_EQ(dialogs.asked.size(), 2u);
}

}  // namespace
}  // namespace stereopair::hostile
