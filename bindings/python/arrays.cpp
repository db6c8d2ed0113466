#include "arrays.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "bindings/common/pixels.h"
#include "bindings/common/state_codec.h"
#include "threads.h"

namespace stereopair::python {

namespace {

// The memory of arrays that have gone, kept for the next ones of the same
// size. A fresh 270 KB block from the allocator is often fresh pages from
// the system, whose first writes cost more than the conversion itself, on
// every read.
class RgbBufferPool : public ForkParticipant {
public:
    std::unique_ptr<RgbBuffer> take(std::size_t size) {
        {
            const std::lock_guard lock(lock_);
            const auto found =
                std::find_if(free_.begin(), free_.end(), [&](const auto& buffer) { return buffer->size == size; });
            if (found != free_.end()) {
                auto buffer = std::move(*found);
                free_.erase(found);
                return buffer;
            }
        }
        return std::make_unique<RgbBuffer>(RgbBuffer{size, std::make_unique_for_overwrite<std::uint8_t[]>(size)});
    }

    // The latest are kept: a size left behind goes out of the pool.
    void give(RgbBuffer* buffer) {
        std::unique_ptr<RgbBuffer> owned(buffer);
        const std::lock_guard lock(lock_);
        if (free_.size() == kKept) free_.erase(free_.begin());
        free_.push_back(std::move(owned));
    }

    void holdForFork() override { lock_.lock(); }
    void releaseAfterFork() override { lock_.unlock(); }
    void forgetInChild() override { lock_.forget(); }

private:
    static constexpr std::size_t kKept = 4;  // a pair or two held by the experiment
    Lock lock_;
    std::vector<std::unique_ptr<RgbBuffer>> free_;
};

// Made when the module loads and never destroyed: an array may outlive the
// module's other statics at exit.
RgbBufferPool* g_bufferPool = nullptr;

}  // namespace

std::unique_ptr<RgbBuffer> CopyImage(const StimulusImage& image) {
    auto buffer = g_bufferPool->take(bindings::RgbBytes(image));
    bindings::CopyRgb(image.data(), image.pixelCount(), buffer->bytes.get());
    return buffer;
}

py::array_t<std::uint8_t> RgbArray(std::unique_ptr<RgbBuffer> buffer, int side) {
    std::uint8_t* const bytes = buffer->bytes.get();
    const py::capsule owner(buffer.get(), [](void* memory) { g_bufferPool->give(static_cast<RgbBuffer*>(memory)); });
    buffer.release();
    return py::array_t<std::uint8_t>(std::vector<py::ssize_t>{side, side, 3}, bytes, owner);
}

void StartArrays() {
    // NumPy's C API is looked up once, behind a function-local static, by the
    // first array made. Made here, while the module loads, no thread ever
    // waits for the GIL inside that static's guard while another holds the
    // GIL and waits for the guard.
    (void)py::array_t<std::uint8_t>(std::vector<py::ssize_t>{0});
    g_bufferPool = new RgbBufferPool;
    JoinFork(g_bufferPool, ForkOrder::Shared);
}

}  // namespace stereopair::python
