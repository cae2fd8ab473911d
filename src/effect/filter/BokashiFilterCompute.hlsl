// The box passes of the shared blur for large ranges: one thread walks a
// whole row (horizontal passes, the row from the dispatch's y index) or
// column (vertical passes, the column from its x index) of the target with a
// running sum, so the work per texel does not grow with the range. The
// results are those of the pixel passes (BokashiFilter.hlsl) but for the
// float error of the running sum. A group runs 64 rows or columns side by
// side (the dispatch counts are divided to match); threads past the last
// one do nothing. A large pass is dispatched in slices of whole groups, each
// starting at its first row or column.

cbuffer constant0 : register(b0)
{
    int width;    // byte 0, the target's width
    int height;   // byte 4, the target's height
    int range;    // byte 8, the pass radius k
    float divide; // byte 12, 1 / (2k + 1)
    int first;    // byte 16, the slice's first row (horizontal) or column (vertical)
};

Texture2D<float4> src : register(t0);
RWTexture2D<float4> dst : register(u0);

// The source texel at p; (0, 0, 0, 0) outside the source.
float4 sourceTexel(int2 p)
{
    uint sourceWidth;
    uint sourceHeight;
    src.GetDimensions(sourceWidth, sourceHeight);
    if (p.x < 0 || p.y < 0 || p.x >= (int)sourceWidth || p.y >= (int)sourceHeight)
        return 0;
    return src.Load(int3(p, 0));
}

// Mode 0: the target is 2k longer than the source; out(p) sums src(p − 2k … p).
void walkGrow(int2 start, int2 step, int length)
{
    float4 sum = 0;
    for (int p = 0; p < length; ++p) {
        sum += sourceTexel(start + step * p);
        dst[start + step * p] = sum * divide;
        sum -= sourceTexel(start + step * (p - 2 * range));
    }
}

// Modes 1 and 2: out(p) sums src(p − k … p + k); with repeat, positions are
// clamped to the row or column first.
void walkKeep(int2 start, int2 step, int length, bool repeat)
{
    float4 sum = 0;
    for (int q = -range; q < range; ++q)
        sum += sourceTexel(start + step * (repeat ? clamp(q, 0, length - 1) : q));
    for (int p = 0; p < length; ++p) {
        int ahead = p + range;
        int behind = p - range;
        if (repeat) {
            ahead = min(ahead, length - 1);
            behind = max(behind, 0);
        }
        sum += sourceTexel(start + step * ahead);
        dst[start + step * p] = sum * divide;
        sum -= sourceTexel(start + step * behind);
    }
}

[numthreads(1, 64, 1)]
void horizontalGrow(uint3 id : SV_DispatchThreadID)
{
    int index = first + (int)id.y;
    if (index >= height)
        return;
    walkGrow(int2(0, index), int2(1, 0), width);
}

[numthreads(64, 1, 1)]
void verticalGrow(uint3 id : SV_DispatchThreadID)
{
    int index = first + (int)id.x;
    if (index >= width)
        return;
    walkGrow(int2(index, 0), int2(0, 1), height);
}

[numthreads(1, 64, 1)]
void horizontalTransparent(uint3 id : SV_DispatchThreadID)
{
    int index = first + (int)id.y;
    if (index >= height)
        return;
    walkKeep(int2(0, index), int2(1, 0), width, false);
}

[numthreads(64, 1, 1)]
void verticalTransparent(uint3 id : SV_DispatchThreadID)
{
    int index = first + (int)id.x;
    if (index >= width)
        return;
    walkKeep(int2(index, 0), int2(0, 1), height, false);
}

[numthreads(1, 64, 1)]
void horizontalRepeat(uint3 id : SV_DispatchThreadID)
{
    int index = first + (int)id.y;
    if (index >= height)
        return;
    walkKeep(int2(0, index), int2(1, 0), width, true);
}

[numthreads(64, 1, 1)]
void verticalRepeat(uint3 id : SV_DispatchThreadID)
{
    int index = first + (int)id.x;
    if (index >= width)
        return;
    walkKeep(int2(index, 0), int2(0, 1), height, true);
}
