// 斜めクリッピング: a coverage drawn onto the picture with blend entry 8
// (target colour and alpha times the source alpha), so the picture keeps
// what is covered. p is the pixel position relative to the line's centre,
// d its distance along direction; the edge spreads over length pixels,
// smoothed.

cbuffer constant0 : register(b0)
{
    float2 offset;    // byte 0
    float2 direction; // byte 8, (sin a, −cos a)
    float length;     // byte 16, ぼかし + 1
    float range;      // byte 20, 幅 / 2
};

float smoothCoverage(float t)
{
    t = saturate(t);
    return t * t * (3 - 2 * t);
}

// 幅 0: the side towards which direction points stays.
float4 edge(float4 position : SV_Position) : SV_Target
{
    float d = dot(position.xy + offset, direction);
    return float4(0, 0, 0, smoothCoverage((d + length * 0.5) / length));
}

// 幅 not 0: the band of |幅| along the line stays (幅 > 0) or goes (幅 < 0).
float4 band(float4 position : SV_Position) : SV_Target
{
    float d = dot(position.xy + offset, direction);
    return float4(0, 0, 0, smoothCoverage((range - sign(range) * abs(d)) / length));
}
