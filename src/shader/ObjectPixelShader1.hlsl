// Object pixel shader 1: textured, with the depth buffer and translucent layer.

#define OBJECT_TEXTURED 1
#define OBJECT_LAYERED 1
#define OBJECT_NORMALS 0
#include "ObjectPixelShader.hlsli"
