// インターレース解除: whole texels at the pixel's own column; the rows above
// and below are clamped to the picture. type 2 blends rows 1-2-1; types 0
// and 1 keep the rows whose parity is type and rebuild the others as the
// mean of their neighbours. All four channels alike.

cbuffer constant0 : register(b0)
{
    int type; // byte 0
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    uint width;
    uint height;
    texture0.GetDimensions(width, height);
    int2 p = int2(position.xy);
    int last = (int)height - 1;
    float4 above = texture0.Load(int3(p.x, clamp(p.y - 1, 0, last), 0));
    float4 here = texture0.Load(int3(p, 0));
    float4 below = texture0.Load(int3(p.x, clamp(p.y + 1, 0, last), 0));
    if (type == 2)
        return (above + 2.0 * here + below) * 0.25;
    if ((p.y & 1) != type)
        return (above + below) * 0.5;
    return here;
}
