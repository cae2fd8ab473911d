// グラデーション: the two-colour gradient, by shape, at p = pixel position +
// offset. t = clamp(d / range, 0, 1), s = t² (3 − 2t); the colour is
// col0 + w (col1 − col0). A range of 0 divides as the smallest positive
// float: every pixel gets the hard edge the gradient tends to, and one where
// d is exactly 0 gets t = 0 instead of 0 / 0 (NaN would spread through every
// later blend).

cbuffer constant0 : register(b0)
{
    float4 col0;      // byte 0
    float4 col1;      // byte 16
    float2 offset;    // byte 32
    float2 direction; // byte 40
    float range;      // byte 48
    int type;         // byte 52
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 p = position.xy + offset;
    float d = 0;
    if (type == 0)
        d = dot(p, direction) + range * 0.5;
    else if (type == 1)
        d = length(p);
    else if (type == 2)
        d = dot(p, direction) + dot(p, float2(-direction.y, direction.x)) + range;
    else if (type == 3)
        d = dot(p, direction) + range;
    float t = clamp(d / max(range, 1.17549435e-38), 0.0, 1.0);
    float s = t * t * (3.0 - 2.0 * t);
    float w = 0;
    if (type == 1)
        w = s;
    else if (type == 0 || type == 2 || type == 3)
        w = 1.0 - s;
    return col0 + w * (col1 - col0);
}
