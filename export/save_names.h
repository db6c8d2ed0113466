#pragma once

#include <optional>
#include <string>

#include "export/file_writer.h"
#include "stimulus/image.h"

namespace stereopair {

enum class ImageSide { Left, Right };

// Asks for a file name to save one image under. The window shows that image's
// modal file-save dialog; tests answer directly.
class SaveDialogs {
public:
    virtual ~SaveDialogs() = default;
    // `proposed` is the full path last confirmed in this side's dialog, empty
    // before the first. Returns the confirmed full path, or nothing on cancel.
    virtual std::optional<std::string> askFileName(ImageSide side, const std::string& proposed) = 0;
};

// The save menu's memory: each image keeps the name last confirmed in its own
// dialog, so a plain save of one image never overwrites a file saved from the
// other.
class SaveNames {
public:
    // "上書き保存": write under the image's name, or ask first when it has none.
    void save(ImageSide side, const StimulusImage& image, SaveDialogs& dialogs);
    // "名前を付けて保存": ask, remember the confirmed name, write. Cancel does nothing.
    void saveAs(ImageSide side, const StimulusImage& image, SaveDialogs& dialogs);

    const std::string& name(ImageSide side) const { return side == ImageSide::Left ? left_ : right_; }

    // How bytes reach the disk; tests make it fall short.
    void setWriteSome(WriteSome writeSome) { writeSome_ = std::move(writeSome); }

private:
    std::string& nameOf(ImageSide side) { return side == ImageSide::Left ? left_ : right_; }

    std::string left_;
    std::string right_;
    WriteSome writeSome_;
};

}  // namespace stereopair
