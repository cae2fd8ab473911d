// Fuzzes the OBJ and MTL reader: the input is an OBJ file, optionally
// followed by a line "@mtl" and the text of the material library it may name
// as "model.mtl". Every input must load or fail with an exception; the
// sanitizers catch what else goes wrong.

#include "media/ModelBuffer.h"
#include "plugin/io/InputService.h"
#include "system/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

struct Workspace {
    Workspace()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vomira2-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        // Maps named "*.png" count as readable (the built-in image reader
        // claims the extension) when the file exists.
        std::ofstream(folder / "tex.png") << "x";
        // The errors are logged at every failed load: drop the lines.
        System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
    }
    ~Workspace()
    {
        System::Log::setHandler(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    Plugin::InputService input;
};

void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Workspace workspace;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = text.find("\n@mtl\n");
    writeFile(workspace.folder / "model.obj", text.substr(0, split));
    writeFile(workspace.folder / "model.mtl",
              split == std::string_view::npos ? std::string_view() : text.substr(split + 6));
    for (bool adjust : {false, true}) {
        auto model = Media::ModelBuffer::loadFromFile((workspace.folder / "model.obj").wstring(), adjust);
        if (model)
            for (const auto& group : model->groups)
                if (group.vertices.size() % 3 != 0)
                    std::abort(); // three vertices per triangle, always
    }
    return 0;
}
