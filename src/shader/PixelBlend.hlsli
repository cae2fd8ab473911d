// The compute shaders' pixel writes: the written colour c combined with the
// old destination pixel d by the mode. Below 0 the pixel is replaced; 0 to 3
// draw c over d; any other mode writes c.

float4 blendPixel(float4 c, float4 d, int blend)
{
    float4 under = d * (1 - c.a);
    if (blend == 0)
        return under + c;
    if (blend == 1)
        return under + float4(d.rgb * c.a + c.rgb, c.a);
    if (blend == 2)
        return under + float4(d.rgb * c.a - c.rgb, c.a);
    if (blend == 3)
        return under + float4(d.rgb * c.rgb, c.a);
    return c;
}

bool insideImage(RWTexture2D<float4> image, int2 position)
{
    uint width;
    uint height;
    image.GetDimensions(width, height);
    return position.x >= 0 && position.y >= 0 && position.x < (int)width && position.y < (int)height;
}

// The pixel at position; 0 outside the image (an image read out of range
// does not give 0 everywhere).
float4 loadPixel(RWTexture2D<float4> image, int2 position)
{
    if (!insideImage(image, position))
        return 0;
    return image[position];
}
