#pragma once

// The real-window tests' shared project (gui_project, see GuiProject.cpp):
// made in a folder with the frames asked for rendered by the editor's PNG
// writer, and a rendered frame read back as 0xRRGGBB pixels through PIL.
// A picture of such a frame is then found in a window snapshot.
//
// Include it before main/EditorProcess.h (Xlib's macros).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace TestProject {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 180;
inline constexpr int kCursorFrame = 15;

// The project (folder/project.vop2, folder/tone.wav) and folder/frameN.png
// for each frame; false when the tool failed. A figure other than "四角形"
// makes the square that figure.
inline bool make(const std::filesystem::path& folder, const std::vector<int>& frames, const std::string& figure = {})
{
    std::string command = std::string("'") + VOMIRA_GUI_PROJECT_PATH + "' '" + folder.string() + "'";
    if (!figure.empty())
        command += " '--figure=" + figure + "'";
    for (int frame : frames)
        command += " " + std::to_string(frame);
    return std::system(command.c_str()) == 0;
}

// The project as make writes it, with a text object holding text (plain
// letters) as well.
inline bool makeWithText(const std::filesystem::path& folder, const char* text, const std::vector<int>& frames)
{
    std::string command = std::string("'") + VOMIRA_GUI_PROJECT_PATH + "' '" + folder.string() + "'";
    command += std::string(" '--text=") + text + "'";
    for (int frame : frames)
        command += " " + std::to_string(frame);
    return std::system(command.c_str()) == 0;
}

// The row (from 0, below the title row) of the square's item in its panel
// of the setting window, as the editor's items lay the panel out; -1 when
// the item has no control.
inline int settingRow(const std::string& item)
{
    const std::string command = std::string("'") + VOMIRA_GUI_PROJECT_PATH + "' --rows";
    int found = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            const std::size_t tab = text.find('\t');
            if (found < 0 && tab != std::string::npos && text.substr(tab + 1) == item)
                found = std::atoi(text.c_str());
        }
        ::pclose(pipe);
    }
    return found;
}

inline std::filesystem::path projectPath(const std::filesystem::path& folder)
{
    return folder / "project.vop2";
}

// What the Python statements print about the saved project at path, read
// as c through configparser (keys kept as written, no interpolation), with
// the line ends at its end taken off; empty when it cannot be read. modules
// are the ones the statements import.
inline std::string readSaved(const std::filesystem::path& path, const std::string& statements,
                             const char* modules = "configparser,sys")
{
    const std::string command = std::string("/usr/bin/python3 -c \"import ") + modules +
                                "; c=configparser.ConfigParser(interpolation=None, "
                                "strict=False); c.optionxform=str; c.read(sys.argv[1], encoding='utf-8'); " +
                                statements + "\" '" + path.string() + "' 2>/dev/null";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            text += buffer;
        ::pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The whole number readSaved prints first, or otherwise when there is none.
inline int readSavedNumber(const std::filesystem::path& path, const std::string& statements, int otherwise,
                           const char* modules = "configparser,sys")
{
    int value = otherwise;
    if (std::sscanf(readSaved(path, statements, modules).c_str(), "%d", &value) != 1)
        value = otherwise;
    return value;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb; // rows from the top, 0xRRGGBB
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// A rendered frame's pixels as an image reader we did not write (PIL) gives
// them, laid over black as the preview shows a frame. Empty when it cannot
// be read.
inline Picture readFrame(const std::filesystem::path& folder, int frame)
{
    const std::filesystem::path png = folder / ("frame" + std::to_string(frame) + ".png");
    const std::filesystem::path raw = folder / ("frame" + std::to_string(frame) + ".rgb");
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "f = Image.open(sys.argv[1]).convert('RGBA'); "
        "i = Image.alpha_composite(Image.new('RGBA', f.size, (0, 0, 0, 255)), f).convert('RGB'); "
        "open(sys.argv[2], 'wb').write(i.tobytes()); print(i.width, i.height)\" '" +
        png.string() + "' '" + raw.string() + "' > '" + raw.string() + ".size'";
    Picture picture;
    if (std::system(command.c_str()) != 0)
        return picture;
    std::ifstream size(raw.string() + ".size");
    size >> picture.width >> picture.height;
    std::ifstream in(raw, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (picture.width <= 0 || bytes.size() != static_cast<std::size_t>(picture.width) * picture.height * 3)
        return {};
    for (std::size_t i = 0; i < bytes.size(); i += 3)
        picture.rgb.push_back((std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2]);
    return picture;
}

inline bool near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

// Where the picture lies whole in the pixels (width × height, 0xRRGGBB rows),
// each channel within tolerance; the first place from the top left, or
// (-1, -1).
//
// Each place is first tried at a few probe points: the corners, the middle
// and every pixel of a coarse grid whose colour differs from the top left
// one. A window still showing a plain background (before the frame has
// come) then fails at once almost everywhere, however much of the picture
// is that background: the search stays a fraction of a second long on a
// busy machine instead of running past the caller's time limit.
template <typename Pixels>
std::pair<int, int> find(const Pixels& pixels, int width, int height, const Picture& picture, int tolerance)
{
    std::vector<std::pair<int, int>> probes{
        {0, 0}, {picture.width - 1, picture.height - 1}, {picture.width / 2, picture.height / 2}};
    const std::uint32_t background = picture.at(0, 0);
    for (int py = 0; py < picture.height; py += std::max(1, picture.height / 16))
        for (int px = 0; px < picture.width; px += std::max(1, picture.width / 16))
            if (!near(picture.at(px, py), background, tolerance))
                probes.emplace_back(px, py);
    for (int y = 0; y + picture.height <= height; ++y)
        for (int x = 0; x + picture.width <= width; ++x) {
            bool match = true;
            for (const auto& [px, py] : probes)
                if (!near(static_cast<std::uint32_t>(pixels[static_cast<std::size_t>(y + py) * width + x + px]),
                          picture.at(px, py), tolerance)) {
                    match = false;
                    break;
                }
            for (int py = 0; match && py < picture.height; ++py)
                for (int px = 0; match && px < picture.width; ++px)
                    match = near(static_cast<std::uint32_t>(pixels[static_cast<std::size_t>(y + py) * width + x + px]),
                                 picture.at(px, py), tolerance);
            if (match)
                return {x, y};
        }
    return {-1, -1};
}

} // namespace TestProject
