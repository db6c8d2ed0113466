// The WebAssembly side of the browser package: a session of the same core
// the window and the batch tool drive, reached from JavaScript through
// embind. session.js wraps it in the package's Session class.
//
// No C++ exception crosses into JavaScript: an action that fails is caught
// here, kept, and reported by the return value, so that session.js can throw
// a proper Error. Running out of memory (the module's memory is full) is
// reported the same way, by every call that allocates. Texts cross as bytes (UTF-8 from the core's side), never
// decoded by embind, so that nothing is lost on the way.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "export/bmp_encoder.h"
#include "stimulus/errors.h"
#include "stimulus/fields.h"
#include "stimulus/random.h"
#include "stimulus/script.h"
#include "stimulus/selections.h"
#include "stimulus/session.h"

namespace stereopair {
namespace {

using emscripten::val;

// There is no file system in a page: a save keeps the file's bytes under its
// name, for session.js to hand over.
class MemorySaver : public ImageSaver {
public:
    struct Save {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };

    // Only the latest save under a name is kept, so that a long run of
    // saves to a few names holds a few images.
    void save(const StimulusImage& image, const std::string& fileName) override {
        std::erase_if(saves_, [&](const Save& save) { return save.name == fileName; });
        saves_.push_back({fileName, EncodeBmp(image)});
    }

    std::vector<Save>& saves() { return saves_; }

private:
    std::vector<Save> saves_;
};

// A view of bytes in the module's memory; the caller copies them out before
// anything else runs (memory may grow and move).
val Bytes(const std::uint8_t* data, std::size_t size) { return val(emscripten::typed_memory_view(size, data)); }

// A text as bytes, for session.js to decode: a copy made on this side
// could fail when memory is full, a view cannot.
val Text(const std::string& text) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A safe integer from JavaScript, or nothing if it is out of `long long`'s reach.
std::optional<long long> WholeNumber(double number) {
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740991.0)
        return std::nullopt;
    return static_cast<long long>(number);
}

class WebSession {
public:
    WebSession() : session_(&saver_) { session_.activate(); }
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    // A new session, or null when memory is full.
    static WebSession* create() {
        try {
            return new WebSession();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    // Tokens are parsed into a queue, all of them before any runs: 1 when
    // queued, 0 for a text that is no token, 2 for a save whose file name
    // holds a NUL, which a file system would cut short, 3 when memory is full.
    int queue(const std::string& token) {
        try {
            auto step = ParseToken(token);
            // Its buffers are the window's size, so options wait for their own calls.
            if (!step || std::holds_alternative<SetOption>(*step)) return 0;
            if (const auto* save = std::get_if<SaveImage>(&*step);
                save && save->fileName.find('\0') != std::string::npos)
                return 2;
            queue_.push_back(std::move(*step));
            return 1;
        } catch (const std::bad_alloc&) {
            return 3;
        }
    }
    void clearQueue() { queue_.clear(); }
    bool runQueue() {
        std::vector<Step> steps = std::move(queue_);
        queue_.clear();
        return act([&] {
            for (const Step& step : steps) session_.apply(step);
        });
    }

    // False when memory is full.
    bool setField(int number, const std::string& text) {
        try {
            session_.setField(*FieldFromNumber(number), text);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // The text, or null when memory is full.
    val field(int number) const { return Text(session_.field(*FieldFromNumber(number))); }

    bool selectType(int item) { return act([&] { session_.selectType(*StimulusTypeFromItem(item)); }); }
    bool selectOccluder(int item) { return act([&] { session_.selectOccluder(*OccluderShapeFromItem(item)); }); }
    bool drawJulesz() { return press(Press::DrawJulesz); }
    bool drawSparse() { return press(Press::DrawSparse); }
    bool drawOccluder() { return press(Press::DrawOccluder); }
    bool drawAll() { return press(Press::DrawAll); }

    bool save(int side, const std::string& fileName) {
        return act([&] { session_.save(side == 0 ? ImageSide::Left : ImageSide::Right, fileName); });
    }

    int stimulusType() const { return ItemNumber(session_.stimulusType()); }
    int occluderShape() const { return ItemNumber(session_.occluderShape()); }
    std::uint32_t randomState() const { return session_.randomState(); }
    void setRandomState(double value) { session_.setRandomState(*RandomStateFromNumber(*WholeNumber(value))); }

    // RGBA bytes, rows from the top, as a canvas takes them, in a buffer
    // rewritten by every call. A stored pixel's bytes are blue, green, red, 0xFF.
    val rgba(int side) {
        const StimulusImage& image = Image(side);
        const Pixel* in = image.data();
        for (int i = 0; i < kPixelCount; ++i) {
            const Pixel p = in[i];
            rgba_[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        }
        return Bytes(reinterpret_cast<const std::uint8_t*>(rgba_.data()), sizeof rgba_);
    }

    // The bytes, or null when memory is full.
    val bmp(int side) {
        try {
            bmp_ = EncodeBmp(Image(side));
        } catch (const std::bad_alloc&) {
            return val::null();
        }
        return Bytes(bmp_.data(), bmp_.size());
    }

    // The saves since the last clearSaves(), oldest first.
    int saveCount() { return static_cast<int>(saver_.saves().size()); }
    val saveName(int i) { return Text(saver_.saves().at(static_cast<std::size_t>(i)).name); }
    val saveBytes(int i) {
        const auto& bytes = saver_.saves().at(static_cast<std::size_t>(i)).bytes;
        return Bytes(bytes.data(), bytes.size());
    }
    void clearSaves() { saver_.saves().clear(); }

    // The last failure: the error box's text, its kind's name ("" for a
    // failure that is not an action's, "out-of-memory" when memory is full),
    // and the field whose text is not a number (0 for none).
    val errorText() const { return Text(errorText_); }
    std::string errorKind() const { return errorKind_; }
    int errorField() const { return errorField_; }

private:
    bool press(Press button) {
        return act([&] { session_.press(button); });
    }

    template <typename Body>
    bool act(Body&& body) {
        try {
            body();
            return true;
        } catch (const ActionError& e) {
            // message(), not what(): a quoted field may hold a NUL.
            errorText_ = ErrorBoxText(e.message());
            errorKind_ = ErrorKindName(e.kind());
            errorField_ = e.field() ? FieldNumber(*e.field()) : 0;
            return false;
        } catch (const std::bad_alloc&) {
            errorText_.clear();
            errorKind_ = "out-of-memory";
            errorField_ = 0;
            return false;
        } catch (const std::exception& e) {
            errorText_ = e.what();
            errorKind_.clear();
            errorField_ = 0;
            return false;
        }
    }

    const StimulusImage& Image(int side) const {
        return side == 0 ? session_.pair().left : session_.pair().right;
    }

    MemorySaver saver_;
    Session session_;
    std::vector<Step> queue_;
    std::array<Pixel, kPixelCount> rgba_{};
    std::vector<std::uint8_t> bmp_;
    std::string errorText_;
    std::string errorKind_;
    int errorField_ = 0;
};

// --------------------------------------------------------- table and messages

int FieldCount() { return kFieldCount; }
std::string FieldNameOf(int number) { return std::string(FieldName(*FieldFromNumber(number))); }
std::string DefaultTextOf(int number) { return std::string(DefaultFieldText(*FieldFromNumber(number))); }

// 0 when there is no such field.
int FieldByName(const std::string& name) {
    const auto field = FieldFromName(name);
    return field ? FieldNumber(*field) : 0;
}
int FieldByNumber(double number) {
    const auto n = WholeNumber(number);
    const auto field = n && *n >= INT32_MIN && *n <= INT32_MAX ? FieldFromNumber(static_cast<long>(*n)) : std::nullopt;
    return field ? FieldNumber(*field) : 0;
}

// -1 when the group has no such item.
int TypeItem(double item) {
    const auto n = WholeNumber(item);
    const auto type = n ? StimulusTypeFromItem(*n) : std::nullopt;
    return type ? ItemNumber(*type) : -1;
}
int OccluderItem(double item) {
    const auto n = WholeNumber(item);
    const auto shape = n ? OccluderShapeFromItem(*n) : std::nullopt;
    return shape ? ItemNumber(*shape) : -1;
}
bool IsRandomState(double value) {
    const auto n = WholeNumber(value);
    return n && RandomStateFromNumber(*n);
}

// The core's messages, `shown` being the value as JavaScript writes it.
std::string UnknownNameMessage(const std::string& shown) { return UnknownFieldNameMessage(shown); }
std::string NumberOutOfRangeMessage(const std::string& shown) { return FieldNumberOutOfRangeMessage(shown); }
std::string RandomStateMessage(const std::string& shown) { return RandomStateOutOfRangeMessage(shown); }
std::string TypeItemMessage(const std::string& shown) { return ItemOutOfRangeMessage(kTypeGroup, shown); }
std::string OccluderItemMessage(const std::string& shown) { return ItemOutOfRangeMessage(kOccluderGroup, shown); }

// The names ErrorKindName gives, in the enumeration's order.
val ErrorKindNames() {
    val names = val::array();
    for (ErrorKind kind : {ErrorKind::NotANumber, ErrorKind::DivisionByZero, ErrorKind::CannotCreate,
                           ErrorKind::WriteError})
        names.call<void>("push", std::string(ErrorKindName(kind)));
    return names;
}

}  // namespace
}  // namespace stereopair

EMSCRIPTEN_BINDINGS(stereopair) {
    using namespace emscripten;
    using stereopair::WebSession;

    class_<WebSession>("SessionCore")
        .class_function("create", &WebSession::create, allow_raw_pointers())
        .function("queue", &WebSession::queue)
        .function("clearQueue", &WebSession::clearQueue)
        .function("runQueue", &WebSession::runQueue)
        .function("setField", &WebSession::setField)
        .function("field", &WebSession::field)
        .function("selectType", &WebSession::selectType)
        .function("selectOccluder", &WebSession::selectOccluder)
        .function("drawJulesz", &WebSession::drawJulesz)
        .function("drawSparse", &WebSession::drawSparse)
        .function("drawOccluder", &WebSession::drawOccluder)
        .function("drawAll", &WebSession::drawAll)
        .function("save", &WebSession::save)
        .function("stimulusType", &WebSession::stimulusType)
        .function("occluderShape", &WebSession::occluderShape)
        .function("randomState", &WebSession::randomState)
        .function("setRandomState", &WebSession::setRandomState)
        .function("rgba", &WebSession::rgba)
        .function("bmp", &WebSession::bmp)
        .function("saveCount", &WebSession::saveCount)
        .function("saveName", &WebSession::saveName)
        .function("saveBytes", &WebSession::saveBytes)
        .function("clearSaves", &WebSession::clearSaves)
        .function("errorText", &WebSession::errorText)
        .function("errorKind", &WebSession::errorKind)
        .function("errorField", &WebSession::errorField)
        .class_function("fieldCount", &stereopair::FieldCount)
        .class_function("fieldName", &stereopair::FieldNameOf)
        .class_function("defaultFieldText", &stereopair::DefaultTextOf)
        .class_function("fieldByName", &stereopair::FieldByName)
        .class_function("fieldByNumber", &stereopair::FieldByNumber)
        .class_function("unknownFieldNameMessage", &stereopair::UnknownNameMessage)
        .class_function("fieldNumberOutOfRangeMessage", &stereopair::NumberOutOfRangeMessage)
        .class_function("typeItem", &stereopair::TypeItem)
        .class_function("occluderItem", &stereopair::OccluderItem)
        .class_function("typeItemMessage", &stereopair::TypeItemMessage)
        .class_function("occluderItemMessage", &stereopair::OccluderItemMessage)
        .class_function("isRandomState", &stereopair::IsRandomState)
        .class_function("randomStateOutOfRangeMessage", &stereopair::RandomStateMessage)
        .class_function("errorKindNames", &stereopair::ErrorKindNames);
}
