#pragma once

#include <optional>
#include <string>

#include "stimulus/image.h"

namespace stereopair {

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
// other. Each call gives the name to write the image under now, or nothing
// when the person cancelled.
class SaveNames {
public:
    // "上書き保存": the image's name, or ask first when it has none.
    std::optional<std::string> save(ImageSide side, SaveDialogs& dialogs);
    // "名前を付けて保存": ask and remember the confirmed name. It is
    // remembered before anything is written, so a failed write is retried by
    // the next plain save without asking.
    std::optional<std::string> saveAs(ImageSide side, SaveDialogs& dialogs);

    const std::string& name(ImageSide side) const { return side == ImageSide::Left ? left_ : right_; }

private:
    std::string& nameOf(ImageSide side) { return side == ImageSide::Left ? left_ : right_; }

    std::string left_;
    std::string right_;
};

}  // namespace stereopair
