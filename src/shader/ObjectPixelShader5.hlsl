// Object pixel shader 5: untextured (vertex colour).

#define OBJECT_TEXTURED 0
#define OBJECT_LAYERED 0
#define OBJECT_NORMALS 0
#include "ObjectPixelShader.hlsli"
