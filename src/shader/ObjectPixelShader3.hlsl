// Object pixel shader 3: the lighting pass. Reads the stored surface normal
// (w: shine, below 0 where no surface was stored) and sums the lights.
// The result multiplies the target's colour (blend entry 11).

struct Light
{
    int type;         // 1 directional; others add nothing here
    float3 direction;
    float4 color;
};

cbuffer Constant : register(b0)
{
    Light source[8];  // byte 0
    int lightNum;     // byte 256
    float3 ambient;   // byte 260
};

Texture2D<float4> normalTexture : register(t0);

float4 main(float4 position : SV_Position, float3 view : NORMAL) : SV_Target
{
    int2 p = int2(position.xy);
    uint width;
    uint height;
    normalTexture.GetDimensions(width, height);
    if (p.x < 0 || p.y < 0 || p.x >= (int)width || p.y >= (int)height)
        discard;
    float4 stored = normalTexture.Load(int3(p, 0));
    if (stored.w < 0)
        discard;
    float3 n = stored.xyz;
    float3 v = normalize(view);
    float roughness = (1 - stored.w) * (1 - stored.w);
    float a2 = roughness * roughness;
    float nv = saturate(dot(n, v));
    float4 result = float4(ambient, 0);
    int count = min(lightNum, 8);
    for (int i = 0; i < count; ++i)
    {
        if (source[i].type != 1)
            continue;
        float3 l = source[i].direction;
        float3 h = normalize(v + l);
        float fresnel = 0.04 + 0.96 * pow(1 - saturate(dot(h, l)), 5);
        float nh = saturate(dot(n, h));
        float nl = saturate(dot(n, l));
        float denominator = nh * nh * (a2 - 1) + 1;
        float distribution = a2 / (denominator * denominator);
        float visibility = 0.5 / (nl * sqrt(nv * nv * (1 - a2) + a2) + nv * sqrt(nl * nl * (1 - a2) + a2) + 0.00001);
        float term = distribution * visibility * fresnel + (1 - fresnel);
        result += term * source[i].color * nl;
    }
    return result;
}
