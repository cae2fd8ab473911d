#pragma once

// Vertex lists: geometry held on the CPU as records of one of the four
// vertex types, read as quads (four records around the edge: q0 … q3, the
// standard rectangle top-left, top-right, bottom-right, bottom-left) or as
// triangles (three records). Records left over after the last whole
// primitive are ignored; a list without a whole primitive draws nothing.
//
// Drawing is two calls: bind a shader set through the list, then draw or
// drawWithNormals, which converts the records into what the bound vertex
// shader reads (28-byte records without normals, 40-byte records with) and
// draws them. Everything else (texture0, frameBuffer, the object constants,
// the depth and work buffers, blend, sampler and rasterizer states, the
// render target) is bound by the caller first.
//
// When the bound pixel shader keeps the depth buffer and the translucent
// layer (object pixel shaders 1, 2, 6 and 7), a draw is split into batches
// of consecutive triangles whose screen rectangles do not overlap, with a
// memory barrier between batches: the layer then sees each pixel's
// primitives in list order. A triangle and the one before it that share an
// edge from opposite sides (the halves of a quad) touch no common pixel and
// may share a batch. The rectangles come from the projection of the object
// constants (ObjectConstant) and the bound render target's size. A single
// quad goes through the same test: when its halves overlap on the target (a
// quad folded over its split diagonal) they are drawn as two batches.
//
// Lists are held by shared pointer. Nothing here is locked: one thread draws
// at a time, and the shared rectangle list and the shared strip buffers are
// used by one draw at a time.

#include "media/VertexBuffer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

// A 4×4 matrix in row-vector order: a point (x, y, z, 1) times the matrix,
// element [row * 4 + column].
using VertexMatrix = std::array<float, 16>;

// The 160 bytes of the object constant buffer "Constant" (register b0) that
// every object shader reads. projection is the row-vector matrix from object
// space to clip space stored transposed (element [i * 4 + j] is the matrix's
// [j][i]); normalWorld is the inverse of the world matrix as computed, in
// row-vector order.
struct ObjectConstant {
    VertexMatrix projection; // byte 0: transposed object space to clip space
    float alpha;             // byte 64
    std::int32_t blend;      // byte 68: blend mode, 0 none
    float padding0[2];
    VertexMatrix normalWorld; // byte 80
    float shine;              // byte 144
    float padding1[3];
};
static_assert(sizeof(ObjectConstant) == 160);

class VertexList {
public:
    virtual ~VertexList() = default;

    // Draws with what is bound: without normals for shader sets 0 and 1,
    // with normals for set 2. No whole primitive: nothing is drawn.
    virtual void draw() = 0;
    virtual void drawWithNormals() = 0;
    // Bind the vertex and pixel shaders of the set for the list's family
    // through the bound-state cache.
    virtual void bindShaderSet0() = 0;
    virtual void bindShaderSet1() = 0;
    virtual void bindShaderSet2() = 0;
    // A new empty list of the same kind.
    virtual std::shared_ptr<VertexList> createEmpty() const = 0;
    virtual bool isEmpty() const = 0;
    // Appends the records of other through the matrix (projective: x, y, z
    // divided by w), normals as the difference of two transformed points,
    // opacities × alpha. A list of another record type appends nothing.
    virtual void appendTransformed(const std::shared_ptr<VertexList>& other, const VertexMatrix& matrix,
                                   float alpha) = 0;
};

template <class T>
class VertexListTemplate : public VertexList {
public:
    void bindShaderSet0() override;
    void bindShaderSet1() override;
    void bindShaderSet2() override;
    bool isEmpty() const override { return vertices.empty(); }
    void appendTransformed(const std::shared_ptr<VertexList>& other, const VertexMatrix& matrix, float alpha) override;

    std::vector<T> vertices;
};

template <class T>
class VertexListQuadTemplate : public VertexListTemplate<T> {
public:
    // Exactly four records: a 4-vertex strip through the table's shared strip
    // buffer, unless an ordered shader needs the quad's halves in two batches.
    // Otherwise a 6-vertex triangle list per whole quad through a temporary
    // buffer.
    void draw() override;
    // As draw with face normals; 28-byte quads that fold over their q1–q3
    // diagonal are split along q0–q2 instead.
    void drawWithNormals() override;
};

template <class T>
class VertexListTriangleTemplate : public VertexListTemplate<T> {
public:
    void draw() override;
    void drawWithNormals() override;
};

class VertexListQuadPosUv : public VertexListQuadTemplate<XYZ_UV> {
public:
    std::shared_ptr<VertexList> createEmpty() const override;
};

// The shared rectangle list: one process-wide list of four records, made
// before the program's entry point; setRect fills it for the ordinary object
// drawing, the script drawing writes its records directly.
class VertexListQuadPosUvCommon : public VertexListQuadPosUv {
public:
    VertexListQuadPosUvCommon();
    // A plain VertexListQuadPosUv, not a second shared list.
    std::shared_ptr<VertexList> createEmpty() const override;

    // Fills the shared list with a width × height rectangle centred on the
    // origin (u, v from 0, 0 at q0 to 1, 1 at q2; alpha 1) and returns it.
    static VertexListQuadPosUvCommon* setRect(std::uint32_t width, std::uint32_t height);
    static const std::shared_ptr<VertexListQuadPosUvCommon>& shared();
};

class VertexListTrianglePosUv : public VertexListTriangleTemplate<XYZ_UV> {
public:
    std::shared_ptr<VertexList> createEmpty() const override;
};

class VertexListQuadPosColor : public VertexListQuadTemplate<XYZ_COL> {
public:
    std::shared_ptr<VertexList> createEmpty() const override;
};

class VertexListTrianglePosColor : public VertexListTriangleTemplate<XYZ_COL> {
public:
    std::shared_ptr<VertexList> createEmpty() const override;
};

class VertexListQuadPosUvNorm : public VertexListQuadTemplate<XYZ_UV_NORM> {
public:
    std::shared_ptr<VertexList> createEmpty() const override;
};

class VertexListTrianglePosUvNorm : public VertexListTriangleTemplate<XYZ_UV_NORM> {
public:
    std::shared_ptr<VertexList> createEmpty() const override;
};

class VertexListQuadPosColorNorm : public VertexListQuadTemplate<XYZ_COL_NORM> {
public:
    std::shared_ptr<VertexList> createEmpty() const override;
};

class VertexListTrianglePosColorNorm : public VertexListTriangleTemplate<XYZ_COL_NORM> {
public:
    std::shared_ptr<VertexList> createEmpty() const override;
};

extern template class VertexListTemplate<XYZ_UV>;
extern template class VertexListTemplate<XYZ_COL>;
extern template class VertexListTemplate<XYZ_UV_NORM>;
extern template class VertexListTemplate<XYZ_COL_NORM>;
extern template class VertexListQuadTemplate<XYZ_UV>;
extern template class VertexListQuadTemplate<XYZ_COL>;
extern template class VertexListQuadTemplate<XYZ_UV_NORM>;
extern template class VertexListQuadTemplate<XYZ_COL_NORM>;
extern template class VertexListTriangleTemplate<XYZ_UV>;
extern template class VertexListTriangleTemplate<XYZ_COL>;
extern template class VertexListTriangleTemplate<XYZ_UV_NORM>;
extern template class VertexListTriangleTemplate<XYZ_COL_NORM>;

} // namespace Media
