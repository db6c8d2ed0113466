#pragma once

// The images as NumPy arrays: (N, N, 3) RGB, in memory the arrays own.

#include <pybind11/numpy.h>

#include <cstdint>
#include <memory>

#include "stimulus/image.h"

namespace stereopair::python {

namespace py = pybind11;

// An array's memory.
struct RgbBuffer {
    std::size_t size;
    std::unique_ptr<std::uint8_t[]> bytes;
};

// The image's RGB bytes in a buffer of its size: a quick copy, made where
// the image cannot change meanwhile.
std::unique_ptr<RgbBuffer> CopyImage(const StimulusImage& image);

// A new (N, N, 3) array that owns `buffer`, so nothing done to it reaches the session.
py::array_t<std::uint8_t> RgbArray(std::unique_ptr<RgbBuffer> buffer, int side);

// When the module loads: the pool of arrays' memory, and NumPy's C API
// looked up once (see StartArrays).
void StartArrays();

}  // namespace stereopair::python
