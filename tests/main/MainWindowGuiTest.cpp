// The real program in a (virtual) window system: it starts, opens its main
// window, and closing that window ends it cleanly with exit code 0; the
// window shows the editor's six default panes below its menu bar, each in the
// shipped style's background with the separator bars and outlines where the
// docking layout puts them for the client size the window has, and the footer
// below them; a right click on a pane opens its menu, which Escape closes; a
// separator dragged with the pointer moves its panes and stays where it was
// put when the editor starts again; the window keeps its minimum size and
// opens maximised when the configuration says so; the media explorer's list
// shows the style's background. Run under xvfb-run; the
// window is found, read and closed through Xlib, as a window manager would
// close it (WM_DELETE_WINDOW); the pointer and the keys go through XTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

TEST(MainWindow, OpensTitledAndClosingItExitsCleanly)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder data;

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}});
    ASSERT_TRUE(editor.started());

    // Message boxes that come before the main window (start-up warnings)
    // are closed too, as a user would dismiss them.
    bool mainWindowSeen = false;
    std::set<Window> closed;
    const auto status = editor.waitForExit(EditorTest::kStartLimit, [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle)) {
            if (!x11.isDialog(window))
                mainWindowSeen = true;
            if (closed.insert(window).second)
                x11.requestClose(window);
        }
    });
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    EXPECT_TRUE(mainWindowSeen);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    // A clean end writes the main ini.
    EXPECT_TRUE(std::filesystem::exists(data.path() / "vomira2" / "vomira2.ini"));
}

// The text of a key of the style file shipped beside the editor.
std::string shippedStyleValue(const std::string& section, const std::string& key)
{
    std::ifstream in(std::filesystem::path(VOMIRA_EDITOR_PATH).parent_path() / "style.conf");
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            inSection = line == "[" + section + "]";
        else if (inSection && line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    ADD_FAILURE() << "no " << key << " in section " << section << " of the shipped style";
    return "0";
}

// A colour key of section "Color" of the shipped style, as a number
// 0xRRGGBB.
unsigned long shippedColour(const std::string& key)
{
    return std::stoul(shippedStyleValue("Color", key).substr(0, 6), nullptr, 16);
}

// Ends the editor as a user would, closing every window it shows.
void closeEditor(X11Session& x11, EditorProcess& editor)
{
    const auto status = EditorTest::closeEditorWindows(editor, x11, EditorTest::kMainTitle);
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(MainWindow, ShowsTheShippedBackgroundAndFooterInItsClientArea)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder data;
    const unsigned long background = shippedColour("Background");
    const unsigned long border = shippedColour("WindowBorder");
    const unsigned long footer = shippedColour("Footer");

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}});
    ASSERT_TRUE(editor.started());
    // The window maps, then its first paint reaches the server: read until
    // the pixels show it (or the time is up).
    Window main = 0;
    std::vector<unsigned long> seen;
    const bool painted = editor.waitUntil(EditorTest::kStartLimit, [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle))
            if (!x11.isDialog(window))
                main = window;
        if (main == 0)
            return false;
        const auto [width, height] = x11.size(main);
        const auto pixels =
            // The first point lies in the object setting window, which shows
            // only its title on the background.
            x11.pixels(main, {{width * 9 / 10, height / 2}, {0, height / 3}, {width / 2, height - 12}, {width / 2, 2}});
        if (pixels)
            seen = *pixels;
        return pixels && (*pixels)[0] == background && (*pixels)[2] == footer;
    });
    ASSERT_NE(main, 0u) << "the main window never mapped";
    EXPECT_TRUE(painted) << std::hex << (seen.empty() ? 0 : seen[0]) << " " << (seen.empty() ? 0 : seen[2]);
    ASSERT_EQ(seen.size(), 4u);
    // The left column is the outline of the panes of the left area.
    EXPECT_EQ(seen[1], border);
    // The menu bar sits above the client area: the top rows are neither the
    // client's frame nor its background.
    EXPECT_NE(seen[3], border);
    EXPECT_NE(seen[3], background);
    closeEditor(x11, editor);
}

// The media explorer's folder list is the toolkit's own view: it shows the
// style's background like the panes around it, not the toolkit's white.
TEST(MainWindow, TheMediaExplorerListsInTheStylesBackground)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder data;
    const unsigned long background = shippedColour("Background");

    // The explorer opens a folder of a few files.
    const std::filesystem::path media = data.path() / "media";
    std::filesystem::create_directories(media);
    for (const char* name : {"clip1.avi", "clip2.avi", "music.wav", "picture.png"})
        std::ofstream(media / name) << "x";
    std::filesystem::create_directories(data.path() / "vomira2");
    std::ofstream(data.path() / "vomira2" / "vomira2.ini")
        << "[Window.explorer:1]\nFolderPath=" << media.string() << "\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}});
    ASSERT_TRUE(editor.started());
    // The explorer is the first pane of the left column (the left fifth, the
    // upper seven tenths); its list lies below its header row.
    int backgroundPixels = 0;
    int whitePixels = 0;
    int counted = 0;
    const bool shown = editor.waitUntil(EditorTest::kStartLimit, [&] {
        const Window main = EditorTest::findMainWindow(x11, EditorTest::kMainTitle);
        if (main == 0)
            return false;
        const auto shot = x11.snapshot(main);
        if (!shot)
            return false;
        backgroundPixels = whitePixels = counted = 0;
        for (int y = shot->height * 14 / 100; y < shot->height * 6 / 10; ++y)
            for (int x = shot->width / 40; x < shot->width * 6 / 40; ++x) {
                const unsigned long pixel = shot->at(x, y) & 0xFFFFFF;
                backgroundPixels += pixel == background;
                whitePixels += pixel == 0xFFFFFF;
                ++counted;
            }
        // The list is there once its background (the style's, or the
        // toolkit's white) covers most of its part of the pane and the file
        // names show on it.
        return counted > 0 && (backgroundPixels + whitePixels) * 2 > counted &&
               backgroundPixels + whitePixels < counted;
    });
    EXPECT_TRUE(shown) << "the explorer never showed its list";
    EXPECT_GT(backgroundPixels * 10, counted * 8) << "white: " << whitePixels << " of " << counted;
    EXPECT_LT(whitePixels * 100, counted) << "white: " << whitePixels << " of " << counted;
    closeEditor(x11, editor);
}

// ---------------------------------------------------------------- the panes

// A pane's place in the docking layout: its edges as fractions of the layout
// extents and its dock area (0 left, 1 right, 2 top, 3 bottom, 4 centre),
// and the pixel rectangle of the client area they give.
struct PanePlace {
    const char* name;
    float left;
    float top;
    float right;
    float bottom;
    int area;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The six panes a fresh editor shows, with their first layout records.
std::vector<PanePlace> defaultPanes()
{
    return {
        {"explorer", 0.0f, 0.0f, 0.2f, 0.7f, 0},    {"scene list", 0.0f, 0.7f, 0.2f, 1.0f, 0},
        {"object list", 0.8f, 0.0f, 1.0f, 0.3f, 1}, {"setting window", 0.8f, 0.3f, 1.0f, 0.7f, 1},
        {"preview", 0.2f, 0.0f, 0.8f, 0.7f, 2},     {"timeline", 0.2f, 0.7f, 0.5f, 1.0f, 3},
    };
}

struct Box {
    float left;
    float top;
    float right;
    float bottom;
};

// The docking layout's rules for visible panes, in float as the editor keeps
// the fractions: each area in the order left, right, top, bottom, centre
// takes the share of the free room its own extent has against that of all
// areas after it (a product and quotient in double, stored as float), and
// spreads its panes over it in the order of their centres; then the pixel
// rectangles for the layout extents W × H with separators of S pixels (float
// products truncated toward zero).
void layOut(std::vector<PanePlace>& panes, int layoutWidth, int layoutHeight, int separator)
{
    for (PanePlace& pane : panes) {
        pane.left = std::clamp(pane.left, 0.0f, 0.999f);
        pane.top = std::clamp(pane.top, 0.0f, 0.999f);
        pane.right = pane.right > 1.0f ? 1.0f : std::max(pane.right, pane.left);
        pane.bottom = pane.bottom > 1.0f ? 1.0f : std::max(pane.bottom, pane.top);
    }
    const auto bounds = [&panes](auto predicate) {
        Box box{1.0f, 1.0f, 0.0f, 0.0f};
        for (const PanePlace& pane : panes) {
            if (!predicate(pane))
                continue;
            box = {std::min(box.left, pane.left), std::min(box.top, pane.top), std::max(box.right, pane.right),
                   std::max(box.bottom, pane.bottom)};
        }
        return box.right <= box.left || box.bottom <= box.top ? Box{0.0f, 0.0f, 0.0f, 0.0f} : box;
    };
    const auto share = [](float whole, float own, float after) {
        return after > 0.0f ? static_cast<float>(static_cast<double>(whole) * own / (static_cast<double>(after) + own))
                            : whole;
    };
    Box free{0.0f, 0.0f, 1.0f, 1.0f};
    for (int area = 0; area < 5; ++area) {
        std::vector<PanePlace*> members;
        for (PanePlace& pane : panes)
            if (pane.area == area)
                members.push_back(&pane);
        if (members.empty())
            continue;
        Box own = bounds([area](const PanePlace& pane) { return pane.area == area; });
        if (own.right <= own.left || own.bottom <= own.top)
            own = {0.0f, 0.0f, 0.001f, 0.001f};
        const Box after = bounds([area](const PanePlace& pane) { return pane.area > area; });
        const float ownWidth = std::max(own.right - own.left, 0.0f);
        const float afterWidth = std::max(after.right - after.left, 0.0f);
        const float ownHeight = std::max(own.bottom - own.top, 0.0f);
        const float afterHeight = std::max(after.bottom - after.top, 0.0f);
        Box room = free;
        if (area == 0) {
            room.right = free.left + share(free.right - free.left, ownWidth, afterWidth);
            free.left = room.right;
        } else if (area == 1) {
            room.left = free.right - share(free.right - free.left, ownWidth, afterWidth);
            free.right = room.left;
        } else if (area == 2) {
            room.bottom = free.top + share(free.bottom - free.top, ownHeight, afterHeight);
            free.top = room.bottom;
        } else if (area == 3) {
            room.top = free.bottom - share(free.bottom - free.top, ownHeight, afterHeight);
            free.bottom = room.top;
        }
        // Left and right areas stack top to bottom, the others left to right.
        const bool vertical = area <= 1;
        const auto low = [vertical](PanePlace& pane) -> float& { return vertical ? pane.top : pane.left; };
        const auto high = [vertical](PanePlace& pane) -> float& { return vertical ? pane.bottom : pane.right; };
        std::stable_sort(members.begin(), members.end(),
                         [&](PanePlace* a, PanePlace* b) { return low(*a) + high(*a) < low(*b) + high(*b); });
        std::vector<float> sizes;
        float total = 0.0f;
        for (PanePlace* pane : members) {
            sizes.push_back(std::max(high(*pane) - low(*pane), 0.001f));
            total += sizes.back();
        }
        const float roomLow = vertical ? room.top : room.left;
        const float roomHigh = vertical ? room.bottom : room.right;
        float position = roomLow;
        float sum = 0.0f;
        for (std::size_t index = 0; index < members.size(); ++index) {
            PanePlace& pane = *members[index];
            pane.left = room.left;
            pane.top = room.top;
            pane.right = room.right;
            pane.bottom = room.bottom;
            low(pane) = position;
            sum += sizes[index];
            position = roomLow + (roomHigh - roomLow) * sum / total;
            high(pane) = position;
        }
    }
    const auto width = static_cast<float>(layoutWidth);
    const auto height = static_cast<float>(layoutHeight);
    for (PanePlace& pane : panes) {
        const auto left = static_cast<int>(width * pane.left);
        const auto right = static_cast<int>(width * pane.right) - separator;
        const auto top = static_cast<int>(height * pane.top);
        const auto bottom = static_cast<int>(height * pane.bottom) - separator;
        pane.x = left + 1;
        pane.y = top;
        pane.width = std::max(right - left, 0);
        pane.height = std::max(bottom - top, 0);
    }
}

const PanePlace& placeOf(const std::vector<PanePlace>& panes, const std::string& name)
{
    return *std::find_if(panes.begin(), panes.end(), [&](const PanePlace& p) { return p.name == name; });
}

// What the editor's client area shows, read from the window's pixels.
struct ClientArea {
    int top = -1; // the first row below the menu bar
    int width = 0;
    int height = 0;
};

// The shipped style's colours of the panes, separators and footer, and the
// separator and footer sizes the layout extents depend on.
struct Style {
    unsigned long background = shippedColour("Background");
    unsigned long titleHeader = shippedColour("TitleHeader");
    unsigned long rowOutline = shippedColour("Border");
    unsigned long separator = shippedColour("WindowSeparator");
    unsigned long border = shippedColour("WindowBorder");
    unsigned long focus = shippedColour("BorderFocus");
    unsigned long footer = shippedColour("Footer");
    int separatorSize = std::stoi(shippedStyleValue("Layout", "WindowSeparatorSize"));
    int footerHeight = std::stoi(shippedStyleValue("Layout", "FooterHeight"));
    int explorerHeaderHeight = std::stoi(shippedStyleValue("Layout", "ExplorerHeaderHeight"));
};

// The client area starts at the first row whose left column is the outline of
// the left area's panes (in "WindowBorder", or "BorderFocus" while they are
// dragged) and whose next pixels are the top pane's background: the menu bar
// above it has none of these colours.
ClientArea findClientArea(const X11Session::Snapshot& image, const Style& style)
{
    ClientArea client;
    for (int y = 0; y < std::min(image.height, 200); ++y) {
        const unsigned long outline = image.at(0, y);
        if ((outline == style.border || outline == style.focus) && image.at(1, y) == style.background &&
            image.at(2, y) == style.background) {
            client.top = y;
            client.width = image.width;
            client.height = image.height - y;
            break;
        }
    }
    return client;
}

// Where the pixels differ from the panes at their rectangles: each pane's
// inside in "Background" (its title stays at its top left; the timeline's
// left column is its layer rows, each outlined in "Border"; the scene and
// object lists have a "TitleHeader" band along their top; the preview's
// picture view is left out), its one-pixel
// outline around it in "WindowBorder" (or "BorderFocus" for the panes
// named in focused), the "WindowSeparator" bar right of it and below it
// unless it ends at the layout's edge (the bar below covering the corner),
// and the "Footer" strip at the bottom. Empty when everything is in place.
std::vector<std::string> layoutMismatches(const X11Session::Snapshot& image, const ClientArea& client,
                                          const std::vector<PanePlace>& panes, const Style& style,
                                          const std::set<std::string>& focused = {})
{
    std::vector<std::string> wrong;
    const int layoutWidth = client.width + style.separatorSize - 2;
    const int layoutHeight = client.height + style.separatorSize - style.footerHeight;
    const auto expect = [&](const std::string& what, int x, int y, unsigned long colour) {
        const unsigned long seen = image.at(x, client.top + y);
        if (seen != colour) {
            std::ostringstream text;
            text << what << " at (" << x << ", " << y << "): " << std::hex << seen << " instead of " << colour;
            wrong.push_back(text.str());
        }
    };
    for (const PanePlace& p : panes) {
        const std::string name = p.name;
        const int right = p.x + p.width;
        const int bottom = p.y + p.height;
        const int middleX = p.x + p.width / 2;
        const int middleY = p.y + p.height / 2;
        for (const auto& [x, y] : {std::pair{middleX, middleY},
                                   {p.x, middleY},
                                   {p.x, bottom - 1},
                                   {right - 1, bottom - 1},
                                   {right - 1, p.y},
                                   {middleX, bottom - 1}}) {
            // Below its toolbar the explorer shows the folder view, a child
            // widget of its own that is not drawn into the back buffer.
            if (name == "explorer" && y >= p.y + style.explorerHeaderHeight)
                continue;
            // The preview's middle and left edge lie in its picture view (the
            // frame or "OutsideDisplay"); its bottom row is the player bar and
            // its right column the level meter, both on the background.
            if (name == "preview" && y == middleY)
                continue;
            // The timeline's object area paints its layer rows ("Layer", and
            // "LayerDisable" past the scene's end): its own tests read them.
            if (name == "timeline" && x != p.x && y != p.y)
                continue;
            // The scene and object lists draw a title header band along
            // their top; the rest of an empty list is "Background".
            const bool titled = name == "scene list" || name == "object list";
            expect(name + " inside", x, y,
                   name == "timeline" && x == p.x && y == middleY ? style.rowOutline
                   : titled && y == p.y                           ? style.titleHeader
                                                                  : style.background);
        }
        const unsigned long outline = focused.count(name) != 0 ? style.focus : style.border;
        expect(name + " left outline", p.x - 1, middleY, outline);
        expect(name + " right outline", right, middleY, outline);
        expect(name + " bottom outline", middleX, bottom, outline);
        if (p.y > 0)
            expect(name + " top outline", middleX, p.y - 1, outline);
        const int size = style.separatorSize;
        if (right + size < layoutWidth)
            for (int x = right + 1; x < right + size - 1; ++x)
                expect(name + " separator right", x, middleY, style.separator);
        if (bottom + size < layoutHeight) {
            for (int y = bottom + 1; y < bottom + size - 1; ++y)
                expect(name + " separator below", middleX, y, style.separator);
            if (right + size < layoutWidth)
                expect(name + " separator corner", right + size / 2, bottom + size / 2, style.separator);
        }
    }
    for (const int x : {0, client.width / 2, client.width - 1}) {
        expect("footer top", x, client.height - style.footerHeight + 1, style.footer);
        expect("footer bottom", x, client.height - 1, style.footer);
    }
    return wrong;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The editor's main window once it is mapped (0 when the time is up).
Window waitForMainWindow(X11Session& x11, EditorProcess& editor)
{
    Window main = 0;
    editor.waitUntil(EditorTest::kStartLimit, [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle))
            if (!x11.isDialog(window))
                main = window;
        return main != 0;
    });
    return main;
}

// Reads the window until its pixels show the panes as expected, or the time
// is up; the mismatches of the last reading (empty: shown as expected).
std::vector<std::string> waitForLayout(X11Session& x11, EditorProcess& editor, Window main, const Style& style,
                                       ClientArea& client, const std::function<std::vector<PanePlace>()>& expected,
                                       const std::set<std::string>& focused = {})
{
    std::vector<std::string> wrong{"the window could not be read"};
    editor.waitUntil(std::chrono::seconds(60), [&] {
        const auto image = x11.snapshot(main);
        if (!image)
            return false;
        client = findClientArea(*image, style);
        if (client.top < 0) {
            wrong = {"no client area below the menu bar"};
            return false;
        }
        wrong = layoutMismatches(*image, client, expected(), style, focused);
        return wrong.empty();
    });
    return wrong;
}

// The panes of a fresh editor at the client size.
std::vector<PanePlace> defaultLayout(const ClientArea& client, const Style& style)
{
    std::vector<PanePlace> panes = defaultPanes();
    layOut(panes, client.width + style.separatorSize - 2, client.height + style.separatorSize - style.footerHeight,
           style.separatorSize);
    return panes;
}

// The panes along the separator between the explorer and the preview moved
// by dx pixels.
std::vector<PanePlace> movedSeparator(std::vector<PanePlace> panes, int dx)
{
    for (PanePlace& p : panes) {
        const std::string name = p.name;
        if (name == "explorer" || name == "scene list") {
            p.width += dx;
        } else if (name == "preview" || name == "timeline") {
            p.x += dx;
            p.width -= dx;
        }
    }
    return panes;
}

// A float key of a section of the main ini ("key=value" lines below
// "[section]"); NaN when it is missing.
float mainIniFloat(const std::filesystem::path& data, const std::string& section, const std::string& key)
{
    std::ifstream in(data / "vomira2" / "vomira2.ini");
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            inSection = line == "[" + section + "]";
        else if (inSection && line.rfind(key + "=", 0) == 0) {
            float value = std::nanf("");
            std::from_chars(line.data() + key.size() + 1, line.data() + line.size(), value);
            return value;
        }
    }
    return std::nanf("");
}

// Activates the window as a user would, with a click that only activates it
// (the window does not pass on the press that activates it): into the footer,
// where a click does nothing else. True once the window has the focus.
bool activate(X11Session& x11, TestSupport::XTestPointer& pointer, EditorProcess& editor, Window main,
              const ClientArea& client, const Style& style)
{
    const auto [originX, originY] = x11.screenOrigin(main);
    pointer.moveTo(originX + client.width / 2, originY + client.top + client.height - style.footerHeight / 2);
    pointer.button(1, true);
    pointer.button(1, false);
    return editor.waitUntil(std::chrono::seconds(30), [&] { return x11.hasInputFocus(main); });
}

TEST(MainWindow, ShowsTheDefaultPanesWhereTheLayoutPutsThemAndAPaneMenuThatEscapeCloses)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const Style style;

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}});
    ASSERT_TRUE(editor.started());
    const Window main = waitForMainWindow(x11, editor);
    ASSERT_NE(main, 0u) << "the main window never mapped";

    // The layout follows the client size the window really has.
    ClientArea client;
    const auto expected = [&] { return defaultLayout(client, style); };
    const std::vector<std::string> wrong = waitForLayout(x11, editor, main, style, client, expected);
    EXPECT_TRUE(wrong.empty()) << "client " << client.width << " x " << client.height << " below row " << client.top
                               << ":\n"
                               << joined(wrong);
    ASSERT_GT(client.top, 0) << "no menu bar above the client area";
    const std::vector<PanePlace> panes = expected();

    // A right click in the timeline maps its menu: a new override-redirect
    // window over the click point.
    ASSERT_TRUE(activate(x11, pointer, editor, main, client, style)) << "the window did not take the focus";
    std::set<Window> before;
    for (const auto& window : x11.viewableTopLevels())
        before.insert(window.id);
    const auto [originX, originY] = x11.screenOrigin(main);
    const PanePlace& timeline = placeOf(panes, "timeline");
    const int clickX = originX + timeline.x + timeline.width / 2;
    const int clickY = originY + client.top + timeline.y + timeline.height / 2;
    pointer.moveTo(clickX, clickY);
    pointer.button(3, true);
    pointer.button(3, false);
    X11Session::TopLevel popup;
    const bool shown = editor.waitUntil(std::chrono::seconds(30), [&] {
        for (const auto& window : x11.viewableTopLevels()) {
            if (before.count(window.id) == 0 && window.overrideRedirect && window.x <= clickX &&
                clickX <= window.x + window.width && window.y <= clickY && clickY <= window.y + window.height) {
                popup = window;
                return true;
            }
        }
        return false;
    });
    ASSERT_TRUE(shown) << "no menu over the click point";

    // Escape closes it and leaves the panes as they were.
    pointer.key("Escape", true);
    pointer.key("Escape", false);
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !x11.isViewable(popup.id); }))
        << "Escape left the menu open";
    EXPECT_TRUE(waitForLayout(x11, editor, main, style, client, expected).empty());
    closeEditor(x11, editor);
}

TEST(MainWindow, ADraggedSeparatorMovesItsPanesAndStaysThereAfterARestart)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const Style style;
    constexpr int kDistance = 100;

    std::vector<PanePlace> panes;
    ClientArea client;
    {
        EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}});
        ASSERT_TRUE(editor.started());
        const Window main = waitForMainWindow(x11, editor);
        ASSERT_NE(main, 0u) << "the main window never mapped";
        const auto expected = [&] { return defaultLayout(client, style); };
        ASSERT_TRUE(waitForLayout(x11, editor, main, style, client, expected).empty());
        panes = expected();

        // A press on the bar between the explorer and the preview grabs the
        // whole line down to the scene list and the timeline: the four are
        // outlined in "BorderFocus" while the drag runs.
        ASSERT_TRUE(activate(x11, pointer, editor, main, client, style)) << "the window did not take the focus";
        const PanePlace& explorer = placeOf(panes, "explorer");
        const auto [originX, originY] = x11.screenOrigin(main);
        const int pressX = originX + explorer.x + explorer.width + style.separatorSize / 2;
        const int pressY = originY + client.top + explorer.y + explorer.height / 2;
        pointer.moveTo(pressX, pressY);
        pointer.button(1, true);
        const std::set<std::string> dragged{"explorer", "scene list", "preview", "timeline"};
        const std::vector<std::string> grabbed = waitForLayout(x11, editor, main, style, client, expected, dragged);
        EXPECT_TRUE(grabbed.empty()) << joined(grabbed);

        // Ten steps to the right, then the release: the bar, the outlines and
        // the panes along the line follow by exactly the distance.
        for (int step = 1; step <= 10; ++step) {
            pointer.moveTo(pressX + kDistance * step / 10, pressY);
            pointer.sync();
        }
        pointer.button(1, false);
        const auto moved = [&] { return movedSeparator(panes, kDistance); };
        const std::vector<std::string> wrong = waitForLayout(x11, editor, main, style, client, moved);
        EXPECT_TRUE(wrong.empty()) << joined(wrong);
        closeEditor(x11, editor);
    }

    // The main ini keeps the new edge of both sides of the line.
    const float layoutWidth = static_cast<float>(client.width + style.separatorSize - 2);
    const float edge = placeOf(panes, "explorer").right + kDistance / layoutWidth;
    EXPECT_NEAR(mainIniFloat(data.path(), "Window.explorer:1", "right"), edge, 2e-6);
    EXPECT_NEAR(mainIniFloat(data.path(), "Window.scene.list", "right"), edge, 2e-6);
    EXPECT_NEAR(mainIniFloat(data.path(), "Window.preview", "left"), edge, 2e-6);
    EXPECT_NEAR(mainIniFloat(data.path(), "Window.edit", "left"), edge, 2e-6);

    // The next start shows the separator at its new place.
    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}});
    ASSERT_TRUE(editor.started());
    const Window main = waitForMainWindow(x11, editor);
    ASSERT_NE(main, 0u) << "the main window never mapped again";
    ClientArea again;
    const auto moved = [&] { return movedSeparator(panes, kDistance); };
    const std::vector<std::string> wrong = waitForLayout(x11, editor, main, style, again, moved);
    EXPECT_EQ(again.width, client.width);
    EXPECT_EQ(again.height, client.height);
    EXPECT_TRUE(wrong.empty()) << joined(wrong);
    closeEditor(x11, editor);
}

TEST(MainWindow, OpensMaximisedWhenTheConfigurationSaysSoAndKeepsItsMinimumSize)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder data;
    std::filesystem::create_directories(data.path() / "vomira2");
    std::ofstream(data.path() / "vomira2" / "vomira2.ini", std::ios::binary) << "[Window]\r\nzoom=1\r\n";

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}});
    ASSERT_TRUE(editor.started());
    Window main = 0;
    std::vector<std::string> state;
    const bool maximised = editor.waitUntil(EditorTest::kStartLimit, [&] {
        for (Window window : x11.findWindows(EditorTest::kMainTitle))
            if (!x11.isDialog(window))
                main = window;
        if (main == 0)
            return false;
        state = x11.atomNames(main, "_NET_WM_STATE");
        return std::count(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_HORZ") == 1 &&
               std::count(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_VERT") == 1;
    });
    ASSERT_NE(main, 0u) << "the main window never mapped";
    EXPECT_TRUE(maximised);
    EXPECT_EQ(x11.minimumSize(main), std::make_pair(256, 256));
    closeEditor(x11, editor);
}

} // namespace
