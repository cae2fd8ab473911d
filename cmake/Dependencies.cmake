# Third-party libraries. Only src/platform/ links the system libraries below;
# every other folder sees the standard library, fmt, POSIX and Platform.

find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(Threads REQUIRED)

# Window, events, 2-D drawing, SVG and XML.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg Xml)

# OpenGL 4.5 core through EGL.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)

# HLSL -> SPIR-V -> GLSL. glslang's config needs SPIRV-Tools' targets first.
find_package(SPIRV-Tools REQUIRED)
find_package(SPIRV-Tools-opt REQUIRED)
find_package(SPIRV-Tools-link REQUIRED)
find_package(glslang REQUIRED)
find_package(spirv_cross_c_shared REQUIRED)

# Audio device, codecs, text.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswresample libswscale)
pkg_check_modules(FONTS REQUIRED IMPORTED_TARGET fontconfig freetype2 harfbuzz)
# PNG files written fast: whole-buffer deflate.
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)

if(VOMIRA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VOMIRA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
