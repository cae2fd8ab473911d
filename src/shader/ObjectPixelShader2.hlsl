// Object pixel shader 2: textured, layered, with surface normals.

#define OBJECT_TEXTURED 1
#define OBJECT_LAYERED 1
#define OBJECT_NORMALS 1
#include "ObjectPixelShader.hlsli"
