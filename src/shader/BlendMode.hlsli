// The blend modes of object images drawn onto the frame, chosen by number
// (the names are those scripts use): the one definition for the image passes
// (blendModeShader, blendModeOffsetShader) and the object pixel shaders. s is
// the premultiplied source, d the destination texel (read from a copy of the
// destination made before the pass), alpha the opacity of the drawing (the
// pass's constant, or an object's vertex alpha).
//
// Modes 1 to 12 give a premultiplied colour (alpha s.a) that is still to be
// blended over the destination; modes 20 to 23 give the final pixel, the
// destination already included. Where those divide by an alpha that is 0,
// the quotient is 0: such pixels come out transparent black, never NaN.

#include "ImagePass.hlsli"

float3 rgbToYcc(float3 c)
{
    return float3(luma(c), dot(c, float3(-0.169, -0.331, 0.5)), dot(c, float3(0.5, -0.419, -0.081)));
}

float3 yccToRgb(float3 ycc)
{
    return float3(ycc.x + 1.402 * ycc.z, ycc.x - 0.344 * ycc.y - 0.714 * ycc.z, ycc.x + 1.772 * ycc.y);
}

// t ÷ a, with t ÷ 0 defined as 0.
float4 divideByAlpha(float4 t, float a)
{
    if (a == 0)
        return 0;
    return t / a;
}

float4 blendModeColor(int blend, float4 s, float4 d, float alpha)
{
    // The destination under the source's coverage.
    float3 covered = d.rgb * s.a;
    float3 rgb = s.rgb;
    if (blend == 1) {         // add
        rgb = covered + s.rgb;
    } else if (blend == 2) {  // sub
        rgb = covered - s.rgb;
    } else if (blend == 3) {  // mul
        rgb = d.rgb * s.rgb;
    } else if (blend == 4) {  // screen
        rgb = s.rgb + d.rgb * (s.a - s.rgb);
    } else if (blend == 5) {  // overlay, per channel by the destination
        float3 low = 2 * d.rgb * s.rgb;
        float3 high = 2 * (s.rgb + d.rgb * (s.a - s.rgb)) - s.a;
        rgb.r = d.r < 0.5 ? low.r : high.r;
        rgb.g = d.g < 0.5 ? low.g : high.g;
        rgb.b = d.b < 0.5 ? low.b : high.b;
    } else if (blend == 6) {  // light
        rgb = max(s.rgb, covered);
    } else if (blend == 7) {  // dark
        rgb = min(s.rgb, covered);
    } else if (blend == 8) {  // brightness: luma of the source, chroma of the destination
        rgb = yccToRgb(float3(rgbToYcc(s.rgb).x, rgbToYcc(covered).yz));
    } else if (blend == 9) {  // chroma: luma of the destination, chroma of the source
        rgb = yccToRgb(float3(rgbToYcc(covered).x, rgbToYcc(s.rgb).yz));
    } else if (blend == 10) {  // shadow
        rgb = clamp(covered + s.rgb - s.a, 0, s.a);
    } else if (blend == 11) {  // light_dark
        rgb = clamp(covered + 2 * s.rgb - s.a, 0, s.a);
    } else if (blend == 12) {  // diff
        rgb = abs(covered - s.rgb);
    } else if (blend == 20) {  // alpha_add
        float4 t = s * alpha + d;
        return divideByAlpha(t, t.a) * min(s.a * alpha + d.a, 1);
    } else if (blend == 21) {  // alpha_add2
        float4 t = s * alpha + d * (1 - s.a * alpha);
        return divideByAlpha(t, t.a) * min(s.a * alpha + d.a, 1);
    } else if (blend == 22) {  // alpha_max
        float4 t = s * alpha + d;
        return divideByAlpha(t, t.a) * max(d.a, s.a * alpha);
    } else if (blend == 23) {  // alpha_sub
        return divideByAlpha(d, d.a) * max(d.a - s.a * alpha, 0);
    } else {  // none, and any other number
        return s * alpha;
    }
    return float4(rgb, s.a) * alpha;
}
