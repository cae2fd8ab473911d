// 扇クリッピング: a coverage drawn onto the picture with blend entry 8
// (target colour and alpha times the source alpha), so the picture keeps
// what is covered. p is the pixel position relative to the fan's centre;
// S and E measure p along the normals of the fan's two rays that point away
// from the fan, L along the direction away from its middle. The removed fan
// lies where both S and E are negative (narrow) or either is (wide), each
// edge spread over 2·range pixels; the L term limits the fade at the apex.

cbuffer constant0 : register(b0)
{
    float2 offset;     // byte 0
    float2 directionS; // byte 8
    float2 directionE; // byte 16
    float2 directionL; // byte 24
    float range;       // byte 32, (ぼかし + 1) / 2
    float limit;       // byte 36
};

float smoothCoverage(float t)
{
    t = saturate(t);
    return t * t * (3 - 2 * t);
}

// A fan narrower than 180 degrees.
float4 narrow(float4 position : SV_Position) : SV_Target
{
    float2 p = position.xy + offset;
    float s = dot(p, directionS);
    float e = dot(p, directionE);
    float l = dot(p, directionL);
    float removed = smoothCoverage((range - max(s, e)) / (2 * range)) * smoothCoverage((limit - l) / limit);
    return float4(0, 0, 0, 1 - removed);
}

// A fan of 180 degrees or more.
float4 wide(float4 position : SV_Position) : SV_Target
{
    float2 p = position.xy + offset;
    float s = dot(p, directionS);
    float e = dot(p, directionE);
    float l = dot(p, directionL);
    float kept = smoothCoverage((min(s, e) + range) / (2 * range)) * smoothCoverage((l + limit) / limit);
    return float4(0, 0, 0, kept);
}
