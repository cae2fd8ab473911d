// Helpers of the image-pass pixel shaders.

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
