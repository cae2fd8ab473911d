// The waveform input's three pictures of a block of sound, drawn over the
// whole target. Pixels are grouped into res.x columns and res.y rows of
// cells; pad leaves the part of each cell whose fraction lies further than
// pad from the cell's centre transparent. texture0 is one row of floats:
// the samples (waveform) or the band levels (spectrum); a read outside it
// gives 0. Row 0 of the target is the top row.

Texture2D<float> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float4 color; // byte 0
    int2 size;    // byte 16, the target's width and height
    int2 res;     // byte 24, columns and rows of cells
    float2 pad;   // byte 32, (100 − space) × 0.005 per axis
    float vol;    // byte 40
};

float valueAt(int i)
{
    uint width;
    uint height;
    texture0.GetDimensions(width, height);
    if (i < 0 || i >= (int)width)
        return 0;
    return texture0.Load(int3(i, 0, 0));
}

// Whether the cell fractions fall in the gap between cells.
bool inGap(float fx, float fy)
{
    return abs(fx - 0.5) > pad.x || abs(fy - 0.5) > pad.y;
}

// (j − from) / span, 0 for a span of 0: no NaN or infinity reaches the sum.
float ramp(int j, int from, int span)
{
    if (span == 0)
        return 0;
    return (float)(j - from) / (float)span;
}

// Column i joins the row levels of samples i and i + 1 with full colour and
// fades towards the levels of samples i − 1 and i + 2.
float4 waveform(float4 position : SV_Position) : SV_Target
{
    float cx = (float)res.x * position.x / (float)size.x;
    float cy = (float)res.y * position.y / (float)size.y;
    int i = (int)cx;
    int j = (int)cy;
    if (inGap(cx - i, cy - j))
        return 0;
    int a = (int)((float)res.y * (valueAt(i - 1) * vol + 0.5));
    int b = (int)((float)res.y * (valueAt(i) * vol + 0.5));
    int c = (int)((float)res.y * (valueAt(i + 1) * vol + 0.5));
    int d = (int)((float)res.y * (valueAt(i + 2) * vol + 0.5));
    // Decided before the ramps: on the joining run a ramp's span may be 0.
    if ((b <= j && j <= c + 1) || (c <= j && j <= b + 1))
        return color;
    float t1 = 0;
    if (a <= j && j <= b + 1)
        t1 = ramp(j, a, b + 1 - a);
    else if (b <= j && j <= a + 1)
        t1 = ramp(j, a + 1, b - a - 1);
    float t2 = 0;
    if (c <= j && j <= d + 1)
        t2 = ramp(j, d + 1, c - d - 1);
    else if (d <= j && j <= c + 1)
        t2 = ramp(j, d, c + 1 - d);
    return saturate(t1 + t2) * color;
}

// Bars of the band levels growing from the bottom row.
float4 spectrum(float4 position : SV_Position) : SV_Target
{
    float cx = (float)res.x * position.x / (float)size.x;
    float cy = (float)res.y * ((float)size.y - position.y) / (float)size.y;
    int i = (int)cx;
    int j = (int)cy;
    if (inGap(cx - i, cy - j))
        return 0;
    int level = (int)((float)res.y * valueAt(i) * vol);
    return j < level ? color : 0;
}

// The bars growing up and down from the horizontal centre line; the centre
// rows are lit even for a silent band.
float4 mirror(float4 position : SV_Position) : SV_Target
{
    float cx = (float)res.x * position.x / (float)size.x;
    float cy = (float)res.y * abs((float)size.y - 2 * position.y) / (float)size.y;
    int i = (int)cx;
    int j = (int)cy;
    if (inGap(cx - i, cy - j))
        return 0;
    int level = (int)((float)res.y * valueAt(i) * vol);
    return j <= level ? color : 0;
}
