// Fan clip: the output alpha multiplies the texture (blend D·Sa). The fan
// that is removed is bounded by two rays from the centre; normal0 points to
// the fan's side of the first ray, normal1 to the fan's side of the second.
// Below 180 degrees the fan is where both half-planes meet (narrow: the
// lesser of the two), from 180 degrees on where either holds (wide: the
// greater), so at 180 degrees, where both rays lie on one line, the edge is
// that of one half-plane. The soft edge spreads each boundary over
// softWidth pixels, smoothed.

cbuffer constant0 : register(b0)
{
    float2 centre;   // byte 0, pixels from the top-left corner
    float2 normal0;  // byte 8
    float2 normal1;  // byte 16
    float softWidth; // byte 24, the edge width + 1
    float unused;    // byte 28
};

float insideHalfPlane(float2 position, float2 normal)
{
    float t = saturate((dot(position - centre, normal) + softWidth * 0.5) / softWidth);
    return t * t * (3 - 2 * t);
}

float4 narrow(float4 position : SV_Position) : SV_Target
{
    float removed = min(insideHalfPlane(position.xy, normal0), insideHalfPlane(position.xy, normal1));
    return float4(0, 0, 0, 1 - removed);
}

float4 wide(float4 position : SV_Position) : SV_Target
{
    float removed = max(insideHalfPlane(position.xy, normal0), insideHalfPlane(position.xy, normal1));
    return float4(0, 0, 0, 1 - removed);
}
