# Writes a C++ source that holds every PNG file given as a byte array and
# finds them by the number that begins each file name ("133-arrow-up.png").
#   cmake -DOUTPUT=<file.cpp> -DFILES=<a.png;b.png;...> -P EmbedImages.cmake
set(arrays "")
set(rows "")
list(SORT FILES)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  if(NOT name MATCHES "^([0-9]+)-")
    message(FATAL_ERROR "${name}: the file name does not begin with its number")
  endif()
  set(id "${CMAKE_MATCH_1}")
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "// ${name}\nconst std::uint8_t embeddedImage${id}[] = {\n${bytes}};\n\n")
  string(APPEND rows "    {${id}, embeddedImage${id}, sizeof embeddedImage${id}},\n")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from src/media/icons by EmbedImages.cmake; do not edit.
#include \"media/EmbeddedImages.h\"

namespace Media {

namespace {

${arrays}const EmbeddedImage embeddedImageTable[] = {
${rows}};

} // namespace

const EmbeddedImage* findEmbeddedImage(std::uint32_t id)
{
    for (const EmbeddedImage& image : embeddedImageTable)
        if (image.id == id)
            return &image;
    return nullptr;
}

} // namespace Media
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
