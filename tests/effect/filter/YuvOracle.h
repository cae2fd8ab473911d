#pragma once

// The filters' YUV conversion, both ways, in float32, as Python for the numpy
// transcriptions of the colour and key passes: defines f, to_yuv and to_rgb.
namespace TestSupport {

inline constexpr const char* kYuvPython = R"(
f = np.float32
def to_yuv(c):
    r, g, b = c[..., 0], c[..., 1], c[..., 2]
    return np.stack([f(0.299) * r + f(0.587) * g + f(0.114) * b,
                     f(-0.169) * r - f(0.331) * g + f(0.5) * b,
                     f(0.5) * r - f(0.419) * g - f(0.081) * b], -1)
def to_rgb(c):
    y, u, v = c[..., 0], c[..., 1], c[..., 2]
    return np.stack([y + f(1.402) * v, y - f(0.344) * u - f(0.714) * v, y + f(1.772) * u], -1)
)";

} // namespace TestSupport
