// Line clip: the output alpha multiplies the texture (blend D·Sa). d is the
// signed distance of the pixel centre from the line's point along
// direction; a half-plane keeps the side the direction points to, a stripe
// keeps |d| up to half its width. Either edge is spread over softWidth
// pixels (the edge width + 1), smoothed.

cbuffer constant0 : register(b0)
{
    float2 linePoint;      // byte 0, pixels from the top-left corner
    float2 lineDirection;  // byte 8, (sin a, −cos a)
    float stripeHalfWidth; // byte 16, 0 for a half-plane
    float softWidth;       // byte 20
    float2 unused;         // byte 24
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float d = dot(position.xy - linePoint, lineDirection);
    float t;
    if (stripeHalfWidth == 0)
        t = saturate((d + softWidth * 0.5) / softWidth);
    else
        t = saturate((stripeHalfWidth - abs(d)) / softWidth);
    return float4(0, 0, 0, t * t * (3 - 2 * t));
}
