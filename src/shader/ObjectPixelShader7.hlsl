// Object pixel shader 7: untextured, layered, with surface normals.

#define OBJECT_TEXTURED 0
#define OBJECT_LAYERED 1
#define OBJECT_NORMALS 1
#include "ObjectPixelShader.hlsli"
