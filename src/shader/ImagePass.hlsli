// Helpers of the image-pass pixel shaders. Colours are premultiplied by
// alpha; p is the integer pixel position, row 0 at the top.

// The texel of source at pixel p; 0 outside the texture, which the passes
// rely on (a GPU read out of range is not guaranteed to give 0).
float4 loadTexel(Texture2D<float4> source, int2 p)
{
    uint width;
    uint height;
    source.GetDimensions(width, height);
    if (p.x < 0 || p.y < 0 || p.x >= (int)width || p.y >= (int)height)
        return 0;
    return source.Load(int3(p, 0));
}

// Width and height of a texture in texels.
int2 textureExtent(Texture2D<float4> source)
{
    uint width;
    uint height;
    source.GetDimensions(width, height);
    return int2(width, height);
}

float luma(float3 color)
{
    return dot(color, float3(0.299, 0.587, 0.114));
}
