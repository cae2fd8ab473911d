#include "media/VertexList.h"

#include "media/Direct3DService.h"
#include "media/PixelShader.h"
#include "media/VertexShader.h"
#include "resource/ResourceService.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace Media {
namespace {

// The shared rectangle list, made at static initialisation and kept until
// exit. It touches no GPU object until it is drawn.
const std::shared_ptr<VertexListQuadPosUvCommon> sharedRectangleList = std::make_shared<VertexListQuadPosUvCommon>();

template <class T>
constexpr bool hasNormal = sizeof(T) == 40;

template <class T>
constexpr bool isUvFamily = std::is_same_v<T, XYZ_UV> || std::is_same_v<T, XYZ_UV_NORM>;

// The GPU records of the family: 28 bytes without normals, 40 with.
template <class T>
using Record28 = std::conditional_t<isUvFamily<T>, XYZ_UV, XYZ_COL>;
template <class T>
using Record40 = std::conditional_t<isUvFamily<T>, XYZ_UV_NORM, XYZ_COL_NORM>;

struct Vector3 {
    float x, y, z;
};

Vector3 operator-(Vector3 a, Vector3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 operator+(Vector3 a, Vector3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
float dot(Vector3 a, Vector3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 cross(Vector3 a, Vector3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Divides by the length; a zero vector stays zero, an infinite squared
// length gives NaN in every component.
Vector3 normalize(Vector3 v)
{
    float lengthSquared = dot(v, v);
    if (lengthSquared == 0)
        return v;
    float length = std::sqrt(lengthSquared);
    return {v.x / length, v.y / length, v.z / length};
}

template <class T>
Vector3 positionOf(const T& record)
{
    return {record.x, record.y, record.z};
}

// The record without its normal (bytes 12 to 23 dropped) or as it is.
template <class T>
Record28<T> to28(const T& record)
{
    Record28<T> out;
    const auto* source = reinterpret_cast<const unsigned char*>(&record);
    auto* target = reinterpret_cast<unsigned char*>(&out);
    std::memcpy(target, source, 12);
    std::memcpy(target + 12, source + (hasNormal<T> ? 24 : 12), 16);
    return out;
}

// The record with its own normal, or with the normal given inserted.
template <class T>
Record40<T> to40(const T& record, Vector3 normal)
{
    Record40<T> out;
    const auto* source = reinterpret_cast<const unsigned char*>(&record);
    auto* target = reinterpret_cast<unsigned char*>(&out);
    std::memcpy(target, source, 12);
    if constexpr (hasNormal<T>) {
        std::memcpy(target + 12, source + 12, 28);
    } else {
        std::memcpy(target + 12, &normal, 12);
        std::memcpy(target + 24, source + 12, 16);
    }
    return out;
}

// Rows x0 … x1 and y0 … y1 of the target a triangle may touch (inclusive).
struct PixelRect {
    int x0, y0, x1, y1;
    bool overlaps(const PixelRect& other) const
    {
        return x0 <= other.x1 && other.x0 <= x1 && y0 <= other.y1 && other.y0 <= y1;
    }
};

// A triangle as it lands on the target: its corners in pixels (row 0 at
// the top) and a rectangle that surely holds every pixel it covers, the
// corners widened by one pixel. A corner at or behind the eye (w ≤ 0) or
// off the float range makes the rectangle the whole target and the corners
// unknown.
struct ScreenTriangle {
    PixelRect rect;
    bool cornersKnown = false;
    Vector3 position[3]; // the list's corner positions
    float x[3], y[3];    // projected corners
};

ScreenTriangle screenTriangleOf(const Vector3* corners, const VertexMatrix& projection, int width, int height)
{
    ScreenTriangle out;
    out.rect = {0, 0, width - 1, height - 1};
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int i = 0; i < 3; ++i) {
        const Vector3& p = corners[i];
        out.position[i] = p;
        float clip[4];
        for (int column = 0; column < 4; ++column)
            // The constant holds W × P transposed: clip component i is the
            // point dotted with stored row i.
            clip[column] = p.x * projection[column * 4] + p.y * projection[column * 4 + 1] +
                           p.z * projection[column * 4 + 2] + projection[column * 4 + 3];
        if (!(clip[3] > 1e-6f))
            return out;
        // Clip y = 1 is row 0 (upper-left origin).
        float x = (clip[0] / clip[3] + 1) * 0.5f * static_cast<float>(width);
        float y = (1 - clip[1] / clip[3]) * 0.5f * static_cast<float>(height);
        if (!std::isfinite(x) || !std::isfinite(y))
            return out;
        out.x[i] = x;
        out.y[i] = y;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    auto clampTo = [](float value, int limit) {
        return static_cast<int>(std::clamp(value, -1.0f, static_cast<float>(limit)));
    };
    out.rect = {clampTo(std::floor(minX) - 1, width), clampTo(std::floor(minY) - 1, height),
                clampTo(std::ceil(maxX) + 1, width), clampTo(std::ceil(maxY) + 1, height)};
    out.cornersKnown = true;
    return out;
}

bool samePosition(Vector3 a, Vector3 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Whether two triangles share an edge (the same two corner positions) and
// lie on opposite sides of it on the target, each third corner clearly off
// the edge's line. They then cover no pixel in common: the rasterizer gives
// each pixel of a shared edge to one side only. This is the case of the two
// halves of an ordinary quad.
bool disjointNeighbours(const ScreenTriangle& a, const ScreenTriangle& b)
{
    if (!a.cornersKnown || !b.cornersKnown)
        return false;
    int sharedA[2], sharedB[2], shared = 0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            if (samePosition(a.position[i], b.position[k])) {
                if (shared == 2)
                    return false; // degenerate: a corner repeated
                sharedA[shared] = i;
                sharedB[shared] = k;
                ++shared;
            }
    if (shared != 2)
        return false;
    const int thirdA = 3 - sharedA[0] - sharedA[1];
    const int thirdB = 3 - sharedB[0] - sharedB[1];
    const float ex = a.x[sharedA[1]] - a.x[sharedA[0]];
    const float ey = a.y[sharedA[1]] - a.y[sharedA[0]];
    const float length = std::sqrt(ex * ex + ey * ey);
    if (!(length > 0))
        return false;
    // Signed distances in pixels of the third corners from the edge's line.
    auto side = [&](float x, float y) { return (ex * (y - a.y[sharedA[0]]) - ey * (x - a.x[sharedA[0]])) / length; };
    const float sideA = side(a.x[thirdA], a.y[thirdA]);
    const float sideB = side(b.x[thirdB], b.y[thirdB]);
    constexpr float margin = 1.0f / 16;
    return (sideA > margin && sideB < -margin) || (sideA < -margin && sideB > margin);
}

Shader::ShaderList& shaderList()
{
    return Resource::ResourceService::Get().shaderList;
}

// Whether the bound pixel shader keeps the depth buffer and the translucent
// layer, whose per-pixel order the draw has to keep itself.
bool boundShaderNeedsOrder(const Direct3DService& service)
{
    const auto& shaders = shaderList().objectPixelShader;
    const PixelShader* bound = service.bound.pixelShader;
    return bound && (bound == &shaders[1] || bound == &shaders[2] || bound == &shaders[6] || bound == &shaders[7]);
}

// Where the batches of an ordered draw of triangle-list records begin: the
// index of every triangle that starts a new batch (the first batch starts at
// triangle 0, which is not listed). Empty when the bound shader keeps no
// order or the records fit one batch. Consecutive triangles go into one batch
// until one's rectangle overlaps a rectangle of the batch.
template <class R>
std::vector<unsigned> orderedBatchStarts(const R* records, unsigned triangleCount)
{
    std::vector<unsigned> starts;
    Direct3DService& service = Direct3DService::Get();
    Direct3DService::Lock lock(*service.device);
    auto [width, height] = service.context->renderTargetSize();
    if (triangleCount < 2 || !boundShaderNeedsOrder(service) || width <= 0 || height <= 0)
        return starts;
    const VertexMatrix& projection = shaderList().objectConstant.projection;
    std::vector<PixelRect> batch;
    PixelRect batchBounds{0, 0, -1, -1};
    ScreenTriangle previous;
    bool previousInBatch = false;
    for (unsigned triangle = 0; triangle < triangleCount; ++triangle) {
        Vector3 corners[3];
        for (int i = 0; i < 3; ++i)
            corners[i] = positionOf(records[triangle * 3 + i]);
        ScreenTriangle current = screenTriangleOf(corners, projection, width, height);
        const PixelRect& rect = current.rect;
        if (rect.x1 < rect.x0 || rect.y1 < rect.y0) {
            previousInBatch = false;
            continue; // off the target: touches nothing, fits any batch
        }
        // The triangle before, when it is this one's other half across a
        // shared edge, touches none of its pixels.
        const std::size_t checked =
            previousInBatch && disjointNeighbours(previous, current) ? batch.size() - 1 : batch.size();
        bool overlaps = !batch.empty() && batchBounds.overlaps(rect) &&
                        std::any_of(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(checked),
                                    [&](const PixelRect& other) { return other.overlaps(rect); });
        if (overlaps) {
            starts.push_back(triangle);
            batch.clear();
        }
        if (batch.empty())
            batchBounds = rect;
        else
            batchBounds = {std::min(batchBounds.x0, rect.x0), std::min(batchBounds.y0, rect.y0),
                           std::max(batchBounds.x1, rect.x1), std::max(batchBounds.y1, rect.y1)};
        batch.push_back(rect);
        previous = current;
        previousInBatch = true;
    }
    return starts;
}

// The work (Direct3DService::WorkPieces) of one texel of a triangle's
// rectangle: an object's fragment costs about four texel reads of a pixel
// pass on the software GPU, and a triangle covers about half its rectangle.
constexpr std::uint64_t kRectangleTexelWork = 2;

// Where the pieces of a large draw begin: the index of every triangle that
// starts a new piece, each piece holding triangles whose rectangles on the
// target come to at most a piece's work (a triangle alone may hold more).
// Empty when the whole list fits one piece: every draw the editor makes but
// thousands of large copies (a particle output drawing its particles over
// the whole frame) or a script's huge polygon lists.
template <class R>
std::vector<unsigned> pieceStarts(const R* records, unsigned triangleCount)
{
    std::vector<unsigned> starts;
    Direct3DService& service = Direct3DService::Get();
    Direct3DService::Lock lock(*service.device);
    auto [width, height] = service.context->renderTargetSize();
    if (triangleCount < 2 || width <= 0 || height <= 0)
        return starts;
    const std::uint64_t pieceWork = Direct3DService::WorkPieces::pieceWork();
    const auto targetWork =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * kRectangleTexelWork;
    // No triangle's rectangle is larger than the target.
    if (targetWork * triangleCount <= pieceWork)
        return starts;
    const VertexMatrix& projection = shaderList().objectConstant.projection;
    std::uint64_t work = 0;
    for (unsigned triangle = 0; triangle < triangleCount; ++triangle) {
        Vector3 corners[3];
        for (int i = 0; i < 3; ++i)
            corners[i] = positionOf(records[triangle * 3 + i]);
        const PixelRect rect = screenTriangleOf(corners, projection, width, height).rect;
        if (rect.x1 < rect.x0 || rect.y1 < rect.y0)
            continue; // off the target
        const std::uint64_t triangleWork = static_cast<std::uint64_t>(rect.x1 - rect.x0 + 1) *
                                           static_cast<std::uint64_t>(rect.y1 - rect.y0 + 1) * kRectangleTexelWork;
        if (work > 0 && work + triangleWork > pieceWork) {
            starts.push_back(triangle);
            work = 0;
        }
        work += triangleWork;
    }
    return starts;
}

// For its lifetime, the context runs the variant of the bound object pixel
// shader that the uploaded object constants allow (ShaderList::
// pixelShaderForDraw); the bound-state cache keeps the bound shader, which
// the context gets back at the end.
class DrawShaderScope {
public:
    DrawShaderScope() : service_(Direct3DService::Get()), lock_(*service_.device), bound_(service_.bound.pixelShader)
    {
        const PixelShader* chosen = shaderList().pixelShaderForDraw(bound_);
        if (chosen != bound_) {
            service_.context->setPixelProgram(chosen->shader.get());
            swapped_ = true;
        }
    }
    ~DrawShaderScope()
    {
        if (swapped_)
            service_.context->setPixelProgram(bound_->shader.get());
    }
    DrawShaderScope(const DrawShaderScope&) = delete;
    DrawShaderScope& operator=(const DrawShaderScope&) = delete;

private:
    Direct3DService& service_;
    Direct3DService::Lock lock_;
    const PixelShader* bound_;
    bool swapped_ = false;
};

// Draws the triangle-list records in the bound pipeline, in primitive order
// where the bound shader needs it: each batch is one draw, and the draw's
// image barrier separates it from the next. A list too large for one piece
// of work is drawn piece by piece (more draws, the same primitive order and
// texels), and left unfinished when its frame is abandoned between two.
template <class R>
void drawTriangleRecords(const std::vector<R>& records)
{
    Direct3DService& service = Direct3DService::Get();
    VertexBufferCommon temporary(static_cast<std::uint32_t>(records.size()), sizeof(R),
                                 VertexBufferCommon::TriangleList);
    temporary.create(records.data(), temporary.count, temporary.stride);
    Direct3DService::Lock lock(*service.device);
    auto& context = *service.context;
    context.setVertexBuffer(temporary.buffer.get(), sizeof(R));
    DrawShaderScope shader;
    const unsigned triangleCount = temporary.count / 3;
    const std::vector<unsigned> batches = orderedBatchStarts(records.data(), triangleCount);
    const std::vector<unsigned> pieces = pieceStarts(records.data(), triangleCount);
    Direct3DService::WorkPieces gate(service);
    auto batch = batches.begin();
    auto piece = pieces.begin();
    unsigned drawFirst = 0;
    while (drawFirst < triangleCount) {
        const unsigned batchEnd = batch != batches.end() ? *batch : triangleCount;
        const unsigned pieceEnd = piece != pieces.end() ? *piece : triangleCount;
        const unsigned drawEnd = std::min(batchEnd, pieceEnd);
        context.draw(Platform::GpuTopology::TriangleList, (drawEnd - drawFirst) * 3, drawFirst * 3);
        drawFirst = drawEnd;
        if (batch != batches.end() && *batch == drawEnd)
            ++batch;
        if (piece != pieces.end() && *piece == drawEnd) {
            ++piece;
            if (!gate.goOn())
                break;
        }
    }
    context.setVertexBuffer(nullptr, 0);
}

// The single quad through the table's shared strip buffer of its size.
template <class R>
void drawSharedStrip(const R (&strip)[4])
{
    auto& shaders = shaderList();
    DrawShaderScope shader;
    if constexpr (sizeof(R) == 28) {
        std::memcpy(shaders.objectStripList.records.get(), strip, sizeof(strip));
        shaders.objectStripList.update();
        Direct3DService::Get().drawVertexBuffer(shaders.objectStripList);
    } else {
        std::memcpy(shaders.objectNormalStripList.records.get(), strip, sizeof(strip));
        shaders.objectNormalStripList.update();
        Direct3DService::Get().drawVertexBuffer(shaders.objectNormalStripList);
    }
}

template <class T>
void bindSet(int vertexShader, int pixelShader)
{
    auto& shaders = shaderList();
    Direct3DService& service = Direct3DService::Get();
    service.bindVertexShader(&shaders.objectVertexShader[static_cast<std::size_t>(vertexShader)]);
    service.bindPixelShader(&shaders.objectPixelShader[static_cast<std::size_t>(pixelShader)]);
}

} // namespace

// Shader sets by family: UV lists (vertex, pixel) 0/0, 1/1, 2/2; colour
// lists 3/5, 4/6, 5/7.
template <class T>
void VertexListTemplate<T>::bindShaderSet0()
{
    isUvFamily<T> ? bindSet<T>(0, 0) : bindSet<T>(3, 5);
}

template <class T>
void VertexListTemplate<T>::bindShaderSet1()
{
    isUvFamily<T> ? bindSet<T>(1, 1) : bindSet<T>(4, 6);
}

template <class T>
void VertexListTemplate<T>::bindShaderSet2()
{
    isUvFamily<T> ? bindSet<T>(2, 2) : bindSet<T>(5, 7);
}

template <class T>
void VertexListTemplate<T>::appendTransformed(const std::shared_ptr<VertexList>& other, const VertexMatrix& matrix,
                                              float alpha)
{
    // Quad and triangle lists of one record type accept each other.
    auto* source = dynamic_cast<const VertexListTemplate<T>*>(other.get());
    if (!source)
        return;
    // Appending a list to itself reads only its old records, from a copy;
    // another list is read in place (no allocation per appended particle).
    std::vector<T> ownCopy;
    if (source == this)
        ownCopy = source->vertices;
    const std::vector<T>& records = source == this ? ownCopy : source->vertices;
    // Grown geometrically: the particle output appends thousands of small
    // lists one after another, and an exact reserve would copy every time.
    if (vertices.capacity() < vertices.size() + records.size())
        vertices.reserve(std::max(vertices.size() + records.size(), vertices.capacity() * 2));
    auto transform = [&](Vector3 p) {
        float out[4];
        for (int column = 0; column < 4; ++column)
            out[column] =
                p.x * matrix[column] + p.y * matrix[4 + column] + p.z * matrix[8 + column] + matrix[12 + column];
        return Vector3{out[0] / out[3], out[1] / out[3], out[2] / out[3]};
    };
    for (const T& record : records) {
        T appended = record;
        Vector3 p = transform(positionOf(record));
        appended.x = p.x;
        appended.y = p.y;
        appended.z = p.z;
        if constexpr (hasNormal<T>) {
            // Neither normalised nor inverse-transposed: the difference of
            // two transformed points.
            Vector3 tip = transform(positionOf(record) + Vector3{record.nx, record.ny, record.nz});
            Vector3 normal = tip - p;
            appended.nx = normal.x;
            appended.ny = normal.y;
            appended.nz = normal.z;
        }
        if constexpr (isUvFamily<T>)
            appended.alpha *= alpha;
        else
            appended.a *= alpha;
        vertices.push_back(appended);
    }
}

template <class T>
void VertexListQuadTemplate<T>::draw()
{
    const auto& vertices = this->vertices;
    const std::size_t quadCount = vertices.size() / 4;
    if (quadCount == 0)
        return;
    using R = Record28<T>;
    static constexpr int listOrder[6] = {0, 1, 3, 3, 1, 2};
    if (vertices.size() == 4) {
        R list[6];
        for (int k = 0; k < 6; ++k)
            list[k] = to28(vertices[static_cast<std::size_t>(listOrder[k])]);
        // The shared strip is one draw: right unless an ordered shader has to
        // see the quad's overlapping halves one after the other.
        if (orderedBatchStarts(list, 2).empty()) {
            const R strip[4] = {to28(vertices[0]), to28(vertices[1]), to28(vertices[3]), to28(vertices[2])};
            drawSharedStrip(strip);
        } else {
            drawTriangleRecords(std::vector<R>(list, list + 6));
        }
        return;
    }
    std::vector<R> records;
    records.reserve(quadCount * 6);
    for (std::size_t i = 0; i < quadCount; ++i) {
        const T* q = &vertices[i * 4];
        for (int index : listOrder)
            records.push_back(to28(q[index]));
    }
    drawTriangleRecords(records);
}

template <class T>
void VertexListQuadTemplate<T>::drawWithNormals()
{
    const auto& vertices = this->vertices;
    const std::size_t quadCount = vertices.size() / 4;
    if (quadCount == 0)
        return;
    using R = Record40<T>;
    // Strip and list orders of one quad, and the normal its records get.
    auto orderOf = [](const T* q, Vector3& normal) -> bool {
        if constexpr (hasNormal<T>) {
            (void)q;
            normal = {0, 0, 0};
            return false;
        } else {
            Vector3 p0 = positionOf(q[0]), p1 = positionOf(q[1]), p2 = positionOf(q[2]), p3 = positionOf(q[3]);
            Vector3 a = cross(p3 - p0, p1 - p0); // triangle (q0, q1, q3)
            Vector3 b = cross(p2 - p3, p1 - p3); // triangle (q3, q1, q2)
            normal = normalize(a + b);
            // Folded over q1–q3: split along q0–q2 instead.
            return dot(a, b) < 0;
        }
    };
    static constexpr int standardStrip[4] = {0, 1, 3, 2};
    static constexpr int otherStrip[4] = {1, 2, 0, 3};
    static constexpr int standardList[6] = {0, 1, 3, 3, 1, 2};
    static constexpr int otherList[6] = {1, 2, 0, 0, 2, 3};
    if (vertices.size() == 4) {
        Vector3 normal;
        const bool otherSplit = orderOf(vertices.data(), normal);
        const int* listOrder = otherSplit ? otherList : standardList;
        R list[6];
        for (int k = 0; k < 6; ++k)
            list[k] = to40(vertices[static_cast<std::size_t>(listOrder[k])], normal);
        // As in draw: the shared strip unless the halves overlap under an
        // ordered shader.
        if (orderedBatchStarts(list, 2).empty()) {
            const int* order = otherSplit ? otherStrip : standardStrip;
            const R strip[4] = {to40(vertices[order[0]], normal), to40(vertices[order[1]], normal),
                                to40(vertices[order[2]], normal), to40(vertices[order[3]], normal)};
            drawSharedStrip(strip);
        } else {
            drawTriangleRecords(std::vector<R>(list, list + 6));
        }
        return;
    }
    std::vector<R> records;
    records.reserve(quadCount * 6);
    for (std::size_t i = 0; i < quadCount; ++i) {
        const T* q = &vertices[i * 4];
        Vector3 normal;
        const int* order = orderOf(q, normal) ? otherList : standardList;
        for (int k = 0; k < 6; ++k)
            records.push_back(to40(q[order[k]], normal));
    }
    drawTriangleRecords(records);
}

template <class T>
void VertexListTriangleTemplate<T>::draw()
{
    const auto& vertices = this->vertices;
    const std::size_t count = vertices.size() / 3 * 3;
    if (count == 0)
        return;
    std::vector<Record28<T>> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        records.push_back(to28(vertices[i]));
    drawTriangleRecords(records);
}

template <class T>
void VertexListTriangleTemplate<T>::drawWithNormals()
{
    const auto& vertices = this->vertices;
    const std::size_t count = vertices.size() / 3 * 3;
    if (count == 0)
        return;
    std::vector<Record40<T>> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; i += 3) {
        Vector3 normal{0, 0, 0};
        if constexpr (!hasNormal<T>) {
            Vector3 t0 = positionOf(vertices[i]), t1 = positionOf(vertices[i + 1]), t2 = positionOf(vertices[i + 2]);
            normal = normalize(cross(t2 - t0, t1 - t0));
        }
        for (std::size_t k = 0; k < 3; ++k)
            records.push_back(to40(vertices[i + k], normal));
    }
    drawTriangleRecords(records);
}

std::shared_ptr<VertexList> VertexListQuadPosUv::createEmpty() const
{
    return std::make_shared<VertexListQuadPosUv>();
}

VertexListQuadPosUvCommon::VertexListQuadPosUvCommon()
{
    vertices.resize(4);
}

std::shared_ptr<VertexList> VertexListQuadPosUvCommon::createEmpty() const
{
    return std::make_shared<VertexListQuadPosUv>();
}

VertexListQuadPosUvCommon* VertexListQuadPosUvCommon::setRect(std::uint32_t width, std::uint32_t height)
{
    const float w = static_cast<float>(width) * 0.5f;
    const float h = static_cast<float>(height) * 0.5f;
    auto& records = sharedRectangleList->vertices;
    records.resize(4);
    records[0] = {-w, -h, 0, 0, 0, 1, 0};
    records[1] = {w, -h, 0, 1, 0, 1, 0};
    records[2] = {w, h, 0, 1, 1, 1, 0};
    records[3] = {-w, h, 0, 0, 1, 1, 0};
    return sharedRectangleList.get();
}

const std::shared_ptr<VertexListQuadPosUvCommon>& VertexListQuadPosUvCommon::shared()
{
    return sharedRectangleList;
}

std::shared_ptr<VertexList> VertexListTrianglePosUv::createEmpty() const
{
    return std::make_shared<VertexListTrianglePosUv>();
}
std::shared_ptr<VertexList> VertexListQuadPosColor::createEmpty() const
{
    return std::make_shared<VertexListQuadPosColor>();
}
std::shared_ptr<VertexList> VertexListTrianglePosColor::createEmpty() const
{
    return std::make_shared<VertexListTrianglePosColor>();
}
std::shared_ptr<VertexList> VertexListQuadPosUvNorm::createEmpty() const
{
    return std::make_shared<VertexListQuadPosUvNorm>();
}
std::shared_ptr<VertexList> VertexListTrianglePosUvNorm::createEmpty() const
{
    return std::make_shared<VertexListTrianglePosUvNorm>();
}
std::shared_ptr<VertexList> VertexListQuadPosColorNorm::createEmpty() const
{
    return std::make_shared<VertexListQuadPosColorNorm>();
}
std::shared_ptr<VertexList> VertexListTrianglePosColorNorm::createEmpty() const
{
    return std::make_shared<VertexListTrianglePosColorNorm>();
}

template class VertexListTemplate<XYZ_UV>;
template class VertexListTemplate<XYZ_COL>;
template class VertexListTemplate<XYZ_UV_NORM>;
template class VertexListTemplate<XYZ_COL_NORM>;
template class VertexListQuadTemplate<XYZ_UV>;
template class VertexListQuadTemplate<XYZ_COL>;
template class VertexListQuadTemplate<XYZ_UV_NORM>;
template class VertexListQuadTemplate<XYZ_COL_NORM>;
template class VertexListTriangleTemplate<XYZ_UV>;
template class VertexListTriangleTemplate<XYZ_COL>;
template class VertexListTriangleTemplate<XYZ_UV_NORM>;
template class VertexListTriangleTemplate<XYZ_COL_NORM>;

} // namespace Media
