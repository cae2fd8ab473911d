// Object pixel shader 0: textured.

#define OBJECT_TEXTURED 1
#define OBJECT_LAYERED 0
#define OBJECT_NORMALS 0
#include "ObjectPixelShader.hlsli"
