#pragma once

// The vertex record types of geometry drawn on the GPU and a vertex buffer
// that keeps its records on the CPU side as well. Records are packed 32-bit
// floats laid out exactly as the GPU reads them: the 28-byte types are 12
// bytes of position and 16 of attributes, the 40-byte types put 12 bytes of
// normal between the two, so conversions are plain copies.

#include "media/VertexBufferCommon.h"

#include <cstdint>
#include <memory>

namespace Media {

// Position and colour (straight, 0 … 1) with opacity a.
struct XYZ_COL {
    float x;
    float y;
    float z;
    float r;
    float g;
    float b;
    float a;
};
static_assert(sizeof(XYZ_COL) == 28);

// XYZ_UV with a normal.
struct XYZ_UV_NORM {
    float x;
    float y;
    float z;
    float nx;
    float ny;
    float nz;
    float u;
    float v;
    float alpha;
    float reserved;
};
static_assert(sizeof(XYZ_UV_NORM) == 40);

// XYZ_COL with a normal.
struct XYZ_COL_NORM {
    float x;
    float y;
    float z;
    float nx;
    float ny;
    float nz;
    float r;
    float g;
    float b;
    float a;
};
static_assert(sizeof(XYZ_COL_NORM) == 40);

// A vertex buffer with its `count` records on the CPU side. The GPU buffer
// is made at the first update and afterwards only has its content replaced.
template <class T>
class VertexBuffer : public VertexBufferCommon {
public:
    // The records are left uninitialised.
    VertexBuffer(std::uint32_t count, std::uint32_t topology)
        : VertexBufferCommon(count, sizeof(T), topology), records(new T[count])
    {
    }

    // Uploads every record: creates the GPU buffer the first time, replaces
    // its whole content afterwards. count stays as constructed.
    void update()
    {
        if (!buffer)
            create(records.get(), count, sizeof(T));
        else
            buffer->update(records.get(), static_cast<std::size_t>(count) * sizeof(T));
    }

    std::unique_ptr<T[]> records;
};

} // namespace Media
