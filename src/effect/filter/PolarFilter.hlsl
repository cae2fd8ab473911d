// 極座標変換: the target pixel at distance ρ and angle θ from the centre
// shows the source column kx (pix + pia (R − ρ) − θ), wrapped into the
// picture's width, and the source row ky ρ − offset. A footprint above 1.05
// source pixels along the circle averages n samples across and two along.

cbuffer constant0 : register(b0)
{
    float rsize;  // byte 0
    float offset; // byte 4
    float pix;    // byte 8
    float pia;    // byte 12
    float pio;    // byte 16
    float kx;     // byte 20
    float ky;     // byte 24
};

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

float4 main(float4 position : SV_Position) : SV_Target
{
    uint width;
    uint height;
    texture0.GetDimensions(width, height);
    float w = width;
    float h = height;
    float2 d = position.xy - rsize;
    float rho = length(d);
    float theta = atan2(d.y, d.x);
    float U = kx * (pix + pia * (rsize - rho) - theta);
    float V = ky * rho - offset;
    // The remainder with the sign of U, written with truncation: a
    // translated fmod floors, and adding w would then land in w … 2w.
    U = U - w * trunc(U / w);
    if (U < 0)
        U += w;
    float F = 1.41421356 * kx / max(rho, 1.0) + pio;
    if (F < 1.05)
        return texture0.Sample(sampler0, float2(U / w, V / h));
    int n = (int)min(0.5 * F + 1.5, 16.0);
    float stride = F / n;
    float2 gradientX = float2(stride / w, 0);
    float2 gradientY = float2(0, 0.5 / h);
    float4 sum = 0;
    for (int j = 0; j < n; ++j) {
        float u = (U - F * 0.5 + (j + 0.5) * stride) / w;
        sum += texture0.SampleGrad(sampler0, float2(u, (V - 0.25) / h), gradientX, gradientY);
        sum += texture0.SampleGrad(sampler0, float2(u, (V + 0.25) / h), gradientX, gradientY);
    }
    return sum / (2 * n);
}
