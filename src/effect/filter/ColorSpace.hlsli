// The colour filters' YUV: Y = 0.299 R + 0.587 G + 0.114 B,
// U = −0.169 R − 0.331 G + 0.5 B, V = 0.5 R − 0.419 G − 0.081 B, and back
// with R = Y + 1.402 V, G = Y − 0.344 U − 0.714 V, B = Y + 1.772 U.

float3 rgbToYuv(float3 c)
{
    return float3(0.299 * c.r + 0.587 * c.g + 0.114 * c.b, -0.169 * c.r - 0.331 * c.g + 0.5 * c.b,
                  0.5 * c.r - 0.419 * c.g - 0.081 * c.b);
}

float3 yuvToRgb(float3 yuv)
{
    return float3(yuv.x + 1.402 * yuv.z, yuv.x - 0.344 * yuv.y - 0.714 * yuv.z, yuv.x + 1.772 * yuv.y);
}

// atan2(v, u) / π; 0 for a grey colour, where GLSL leaves the arc-tangent
// undefined (u and v of a grey are float residues below 1e-6 at most).
float hueOf(float u, float v)
{
    if (abs(u) < 1e-6 && abs(v) < 1e-6)
        return 0;
    return atan2(v, u) * 0.31830988618;
}
