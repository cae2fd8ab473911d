// Object pixel shader 6: untextured, with the depth buffer and translucent layer.

#define OBJECT_TEXTURED 0
#define OBJECT_LAYERED 1
#define OBJECT_NORMALS 0
#include "ObjectPixelShader.hlsli"
