// Reading OBJ models and their MTL libraries: faces and their fans, the
// groups and materials, map options and textures, the coordinate adjustment,
// and every error of a load, checked by text.

#include "media/ModelBuffer.h"
#include "media/ModelLoaderObj.h"
#include "plugin/io/InputService.h"
#include "system/Log.h"

#include "support/LogCapture.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Media::ModelBuffer;
using Media::ModelLoaderObj;
using Media::ModelVertex;

// A square's corners, four normals and two texture coordinates, ready for
// faces to be added.
const std::string squareData =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vn 0 0 1\nvn 0 0 -1\nvn 1 0 0\nvn 0 1 0\n"
    "vt 0.25 0.75\nvt 1 0\n";

class ModelLoaderObjTest : public testing::Test {
protected:
    // Writes model.obj (and optional model.mtl beside it) and loads it.
    std::shared_ptr<ModelBuffer> load(const std::string& obj, const std::string& mtl = {}, bool adjust = false)
    {
        write(obj, mtl);
        return ModelLoaderObj().loadFromFile(objPath(), adjust);
    }
    // The text of the error the load raises.
    std::string loadError(const std::string& obj, const std::string& mtl = {})
    {
        write(obj, mtl);
        return TestSupport::thrownText([&] { ModelLoaderObj().loadFromFile(objPath(), false); });
    }
    void write(const std::string& obj, const std::string& mtl)
    {
        folder.write("model.obj", obj);
        if (!mtl.empty())
            folder.write("model.mtl", mtl);
    }
    std::wstring objPath() const { return (folder.path() / "model.obj").wstring(); }

    TestSupport::TempFolder folder;
};

void expectVertex(const ModelVertex& v, std::vector<float> expected)
{
    const float actual[8] = {v.x, v.y, v.z, v.u, v.v, v.nx, v.ny, v.nz};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << "component " << i;
}

// --- Faces ----------------------------------------------------------------

TEST_F(ModelLoaderObjTest, QuadOfNormalReferencesBecomesTwoTrianglesOfAFan)
{
    auto model = load(squareData + "f 1//1 2//2 3//3 4//4\n");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->groups.size(), 1u);
    const auto& v = model->groups[0].vertices;
    ASSERT_EQ(v.size(), 6u);
    // (1, 2, 3) then (1, 3, 4); y and the normal's y flipped; no texture
    // reference gives (0, 0).
    expectVertex(v[0], {0, -0.f, 0, 0, 0, 0, -0.f, 1});
    expectVertex(v[1], {1, -0.f, 0, 0, 0, 0, -0.f, -1});
    expectVertex(v[2], {1, -1, 0, 0, 0, 1, -0.f, 0});
    expectVertex(v[3], {0, -0.f, 0, 0, 0, 0, -0.f, 1});
    expectVertex(v[4], {1, -1, 0, 0, 0, 1, -0.f, 0});
    expectVertex(v[5], {0, -1, 0, 0, 0, 0, -1, 0});
}

TEST_F(ModelLoaderObjTest, FacesTakeTextureCoordinatesAndFanOutPentagons)
{
    auto model = load(squareData + "v 0.5 2 0\nf 1/1/1 2/2/1 3/1/1 4//1 5/-3/1\nf 1//1 2//1\n");
    ASSERT_NE(model, nullptr);
    const auto& v = model->groups[0].vertices;
    // A pentagon gives three triangles; a face of two references nothing.
    ASSERT_EQ(v.size(), 9u);
    const int expectedPositions[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    const float expectedU[9] = {0.25f, 1, 0.25f, 0.25f, 0.25f, 0, 0.25f, 0, 0};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const float x[5] = {0, 1, 1, 0, 0.5f};
        EXPECT_FLOAT_EQ(v[static_cast<std::size_t>(i)].x, x[expectedPositions[i]]);
        // A relative texture index counts as missing: (0, 0).
        EXPECT_FLOAT_EQ(v[static_cast<std::size_t>(i)].u, expectedU[i]);
    }
    EXPECT_FLOAT_EQ(v[0].v, 0.75f);
}

TEST_F(ModelLoaderObjTest, CrLfLinesAndLeadingBlanksAreRead)
{
    auto model = load(
        "mtllib model.mtl\r\n\t  v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nvn 0 0 1\r\n"
        "usemtl red\r\nf 1//1 2//1 3//1\r\n",
        "newmtl red\r\nKd 1 0 0\r\n");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->groups[0].vertices.size(), 3u);
    EXPECT_FLOAT_EQ(model->groups[0].colour[0], 1);
}

// A tab ends the token list: "v 1 2<tab>3" has two tokens and adds nothing,
// so the face refers to a position that does not exist.
TEST_F(ModelLoaderObjTest, TabBetweenTokensEndsTheList)
{
    const std::string expected = "invalid vertex index\n\n[Note]\n2\n\n[Place]";
    EXPECT_EQ(loadError("v 0 0 0\nv 1 0 0\nv 1 2\t3\nvn 0 0 1\nf 1//1 2//1 3//1\n").substr(0, expected.size()),
              expected);
}

// --- Groups and materials ---------------------------------------------------

TEST_F(ModelLoaderObjTest, GroupsFollowMaterialRunsAndNoMaterialCarriesOver)
{
    const std::string mtl =
        "newmtl red\nKd 1 0 0\nd 0.25\n"
        "newmtl blue\nKd 0 0 1\nTr 0.75\nKa 9 9 9\ndisp -bm 3 whatever.png\nillum 2\n"
        "newmtl red\nKs 1 1 1\n";
    const std::string obj = squareData +
                            "mtllib model.mtl\n"
                            "g\nusemtl\n" // neither starts a group
                            "usemtl red\nf 1//1 2//1 3//1\n"
                            "g second\nf 1//1 3//1 4//1\n" // no material: grey
                            "usemtl blue\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n"
                            "g empty\ng still-empty\n";
    auto model = load(obj, mtl);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->groups.size(), 4u);
    struct Expected {
        float r, g, b, alpha;
        std::size_t vertices;
    };
    const Expected expected[4] = {
        {1, 0, 0, 0.25f, 3}, {0.5f, 0.5f, 0.5f, 1, 3}, {0, 0, 1, 0.25f, 6}, {0.5f, 0.5f, 0.5f, 1, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& group = model->groups[i];
        EXPECT_FLOAT_EQ(group.colour[0], expected[i].r);
        EXPECT_FLOAT_EQ(group.colour[1], expected[i].g);
        EXPECT_FLOAT_EQ(group.colour[2], expected[i].b);
        EXPECT_FLOAT_EQ(group.alpha, expected[i].alpha);
        EXPECT_EQ(group.vertices.size(), expected[i].vertices);
        EXPECT_TRUE(group.texturePath.empty());
        for (float s : group.scale)
            EXPECT_EQ(s, 100);
    }
}

TEST_F(ModelLoaderObjTest, OpacityFromDAndTrAndValuesAreNotClamped)
{
    struct Case {
        const char* line;
        float alpha;
    };
    for (const Case& c : {Case{"d 0.25", 0.25f}, Case{"Tr 0.75", 0.25f}, Case{"d 1.5", 1.5f}, Case{"Tr 2", -1},
                          Case{"Kd 2 -1 0.5", 1}}) {
        SCOPED_TRACE(c.line);
        auto model = load(squareData + "mtllib model.mtl\nusemtl m\nf 1//1 2//1 3//1\n",
                          std::string("newmtl m\n") + c.line + "\n");
        ASSERT_NE(model, nullptr);
        EXPECT_FLOAT_EQ(model->groups[0].alpha, c.alpha);
    }
    auto model = load(squareData + "mtllib model.mtl\nusemtl m\nf 1//1 2//1 3//1\n", "newmtl m\nKd 2 -1 0.5\n");
    EXPECT_FLOAT_EQ(model->groups[0].colour[0], 2);
    EXPECT_FLOAT_EQ(model->groups[0].colour[1], -1);
}

TEST_F(ModelLoaderObjTest, SeveralLibrariesFillOneMaterialMapAndNamesKeepTheirSpaces)
{
    folder.write("my lib.mtl", "newmtl a\nKd 0 1 0\n");
    folder.write("sub/b.mtl", "newmtl b\nKd 0 0 1\n");
    auto model = load(squareData +
                      "mtllib my lib.mtl\nmtllib sub\\b.mtl\nusemtl a\nf 1//1 2//1 3//1\n"
                      "usemtl b\nf 1//1 2//1 3//1\n");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->groups.size(), 2u);
    EXPECT_FLOAT_EQ(model->groups[0].colour[1], 1);
    EXPECT_FLOAT_EQ(model->groups[1].colour[2], 1);
}

// --- Texture maps -----------------------------------------------------------

class ModelTextureTest : public ModelLoaderObjTest {
protected:
    // The input service's built-in readers claim png (and tga) as video.
    // The texture path of a one-group model whose material has the map line.
    std::wstring texturePathOf(const std::string& mapLine)
    {
        auto model = load(squareData + "mtllib model.mtl\nusemtl m\nf 1//1 2//1 3//1\n", "newmtl m\n" + mapLine + "\n");
        if (!model)
            return L"(load failed)";
        return model->groups[0].texturePath;
    }
    std::wstring pathOf(const std::string& name) const { return (folder.path() / name).wstring(); }

    Plugin::InputService input;
};

TEST_F(ModelTextureTest, MapOptionsAreSkippedBeforeTheFileName)
{
    folder.write("tex.png", "not checked here");
    folder.write("sub/tex 2.png", "");
    folder.write("1.png", "");
    struct Case {
        const char* line;
        std::string file;
    };
    for (const Case& c :
         {Case{"map_Kd tex.png", "tex.png"}, Case{"map_Kd -s 1 2 3 tex.png", "tex.png"},
          Case{"map_Kd -o 0.5 tex.png", "tex.png"}, Case{"map_Kd -t 1 -s 2 2 tex.png", "tex.png"},
          Case{"map_Kd - s 1 1 1 sub\\tex 2.png", "sub/tex 2.png"}, Case{"map_Kd -s 1 1 1 1.png", "1.png"},
          // a name that starts like a number is taken as one
          Case{"map_Kd -o 1 1.png", ""}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(texturePathOf(c.line), c.file.empty() ? L"" : pathOf(c.file));
    }
}

TEST_F(ModelTextureTest, MissingOrUnreadableMapLogsAWarningAndLeavesTheGroupInColour)
{
    folder.write("tex.png", "");
    folder.write("tex.txt", "");
    for (const char* name : {"absent.png", "tex.txt"}) {
        SCOPED_TRACE(name);
        TestSupport::LogCapture log;
        EXPECT_EQ(texturePathOf(std::string("map_Kd ") + name), L"");
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].type, &System::Log::Type::warning);
        EXPECT_EQ(lines[0].function, "Media::ModelLoaderObj::loadFromFile");
        EXPECT_EQ(lines[0].message, "map file not available : " + (folder.path() / name).string());
    }
    // A readable map logs nothing.
    TestSupport::LogCapture log;
    EXPECT_EQ(texturePathOf("map_Kd tex.png"), pathOf("tex.png"));
    EXPECT_TRUE(log.lines().empty());
}

TEST(ModelTextureWithoutInputService, NoVideoExtensionTableMeansNoTexture)
{
    TestSupport::TempFolder folder;
    folder.write("tex.png", "");
    folder.write("model.mtl", "newmtl m\nmap_Kd tex.png\n");
    folder.write("model.obj", squareData + "mtllib model.mtl\nusemtl m\nf 1//1 2//1 3//1\n");
    auto model = ModelBuffer::loadFromFile((folder.path() / "model.obj").wstring(), false);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->groups[0].texturePath.empty());
}

// --- Coordinate adjustment --------------------------------------------------

TEST_F(ModelLoaderObjTest, AdjustCoordinatesReversesTheOrderAndMirrorsDepth)
{
    const std::string obj =
        "v 1 2 3\nv 4 5 6\nv 7 8 9\nvt 0.1 0.2\nvt 0.3 0.4\nvn 0 0 1\nvn 1 1 1\n"
        "f 1/1/1 2/2/2 3//1\n";
    auto plain = load(obj);
    auto adjusted = load(obj, {}, true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(adjusted, nullptr);
    const auto& p = plain->groups[0].vertices;
    const auto& a = adjusted->groups[0].vertices;
    ASSERT_EQ(a.size(), 3u);
    expectVertex(p[0], {1, -2, 3, 0.1f, 0.2f, 0, -0.f, 1});
    expectVertex(a[0], {7, -8, -9, 0, 1, 0, -0.f, -1});
    expectVertex(a[1], {4, -5, -6, 0.3f, 1 - 0.4f, 1, -1, -1});
    expectVertex(a[2], {1, -2, -3, 0.1f, 1 - 0.2f, 0, -0.f, -1});
}

// --- Errors -----------------------------------------------------------------

TEST_F(ModelLoaderObjTest, EveryErrorEndsTheLoadWithItsText)
{
    struct Case {
        std::string obj;
        std::string mtl;
        std::string text; // the start of the error text
        bool logged;      // the program's own errors are logged, the standard ones not
    };
    const std::string lib = squareData + "mtllib model.mtl\nusemtl m\nf 1//1 2//1 3//1\n";
    const std::vector<Case> cases = {
        {squareData + "f -3//-3 -2//-2 -1//-1\n", "", "invalid vertex index\n\n[Note]\n-4\n\n[Place]\n", true},
        {squareData + "f 1//1 2//1 5//1\n", "", "invalid vertex index\n\n[Note]\n4\n\n[Place]\n", true},
        {squareData + "f 1//1 2//1 3//5\n", "", "invalid normal index\n\n[Note]\n4\n", true},
        {squareData + "f 1//1 2//1 3//-1\n", "", "invalid normal index\n\n[Note]\n-2\n", true},
        {squareData + "f 1/3/1 2//1 3//1\n", "", "invalid texture index\n\n[Note]\n2\n", true},
        {squareData + "f -2147483648//1 2//1 3//1\n", "", "invalid vertex index\n\n[Note]\n-2147483648\n", true},
        {squareData, "", "no model object\n\n[Place]\nMedia::ModelLoaderObj::loadFromFile()", true},
        {"v 0 0 0\no thing\ns 1\n", "", "no model object", true},
        {squareData + "f 1 2 3\n", "", "invalid stoi argument", false},
        {squareData + "f 1/1 2/1 3/1\n", "", "invalid stoi argument", false},
        {squareData + "f 1//1 2//1 x//1\n", "", "invalid stoi argument", false},
        {squareData + "f 1//1 2//1 2147483648//1\n", "", "stoi argument out of range", false},
        {"v 1 x 2\n", "", "invalid stof argument", false},
        {"v 1 1e39 2\n", "", "stof argument out of range", false},
        {squareData + "usemtl none\nf 1//1 2//1 3//1\n", "", "invalid unordered_map<K, T> key", false},
        {"mtllib absent.mtl\n", "", "mtllib file read failed\n\n[Place]\nMedia::ModelLoaderObj::parseMaterial()", true},
        {lib, "Kd 1 1 1\n", "invalid material\n\n[Place]\nMedia::ModelLoaderObj::getCurrentMaterial()", true},
        {lib, "d 0.5\nnewmtl m\n", "invalid material", true},
        {lib, "map_Kd x.png\nnewmtl m\n", "invalid material", true},
        {lib, "newmtl\n", "invalid newmtl params\n\n[Place]\nMedia::ModelLoaderObj::parseMaterialNew()", true},
        {lib, "newmtl m\nKd 1 1\n", "invalid Kd params\n\n[Place]\nMedia::ModelLoaderObj::parseMaterialK()", true},
        {lib, "newmtl m\nd half\n", "invalid stof argument", false},
        {lib, "newmtl m\nmap_Kd -clamp on x.png\n",
         "invalid map option\n\n[Place]\nMedia::ModelLoaderObj::parseMaterialMapOption()", true},
        {lib, "newmtl m\nmap_Kd -\n", "invalid map option", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.obj + "|" + c.mtl);
        TestSupport::LogCapture log;
        EXPECT_EQ(loadError(c.obj, c.mtl).substr(0, c.text.size()), c.text);
        std::size_t errors = 0;
        for (const auto& line : log.lines())
            errors += line.type == &System::Log::Type::error;
        EXPECT_EQ(errors, c.logged ? 1u : 0u);
        // Through the model buffer: no model at all.
        EXPECT_EQ(ModelBuffer::loadFromFile(objPath(), false), nullptr);
        std::filesystem::remove(folder.path() / "model.mtl");
    }
}

TEST_F(ModelLoaderObjTest, MissingFileAndOtherExtensions)
{
    EXPECT_EQ(TestSupport::thrownText([&] { ModelLoaderObj().loadFromFile(objPath(), false); }).substr(0, 20),
              "obj file read failed");
    // An empty group is a model, though there is nothing to draw.
    folder.write("MODEL.OBJ", "g only\n");
    auto model = ModelBuffer::loadFromFile((folder.path() / "MODEL.OBJ").wstring(), false);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->groups.size(), 1u);
    EXPECT_TRUE(model->groups[0].vertices.empty());
    folder.write("model.txt", "g only\n");
    EXPECT_EQ(ModelBuffer::loadFromFile((folder.path() / "model.txt").wstring(), false), nullptr);
}

TEST(ModelBufferFile, CanLoadFileTakesObjInAnyCase)
{
    struct Case {
        const wchar_t* path;
        bool accepted;
    };
    for (const Case& c : {Case{L"/a/b.obj", true}, Case{L"/a/b.OBJ", true}, Case{L"/a/b.Obj", true},
                          Case{L"/a/b.objx", false}, Case{L"/a/obj", false}, Case{L"/a.obj/b.mtl", false}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(ModelBuffer::canLoadFile(c.path), c.accepted);
    }
}

// --- Numbers ----------------------------------------------------------------

// Opacity texts read as the C library's strtof reads them (C locale),
// through ctypes: the same value bit for bit, or the same failure.
TEST_F(ModelLoaderObjTest, NumbersAreReadAsTheCLibraryReadsThem)
{
    const std::vector<std::string> texts = {"0.25",
                                            "  -2",
                                            "\t+3.5e2x",
                                            "1e-50",
                                            "1e-40",
                                            "1e39",
                                            "-1e39",
                                            "0x1.8p1",
                                            "0x",
                                            "0x-1",
                                            "0xg",
                                            "inf",
                                            "-Infinity",
                                            "nan",
                                            ".5",
                                            "5.",
                                            "abc",
                                            "-",
                                            "+-1",
                                            "1,5",
                                            "",
                                            "   ",
                                            "3.4028235e38",
                                            "1.17549435e-38",
                                            "+.e1",
                                            "0e9999",
                                            "0x1p-149",
                                            "0x1.ffffffp-127",
                                            "1.1754942e-38",
                                            "1e-400",
                                            "3.4028236e38"};
    std::string input;
    for (const auto& text : texts)
        input += text + "\n";
    const std::string script = R"(
import ctypes, ctypes.util, struct, sys
libc = ctypes.CDLL(ctypes.util.find_library('c'), use_errno=True)
libc.strtof.restype = ctypes.c_float
libc.strtof.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p)]
for line in sys.stdin.buffer.read().split(b'\n')[:-1]:
    buf = ctypes.create_string_buffer(line)
    end = ctypes.c_char_p()
    ctypes.set_errno(0)
    value = libc.strtof(buf, ctypes.byref(end))
    consumed = ctypes.cast(end, ctypes.c_void_p).value - ctypes.addressof(buf)
    if consumed == 0:
        print('invalid')
    elif ctypes.get_errno() != 0:
        print('range')
    else:
        print(struct.unpack('<I', struct.pack('<f', value))[0])
)";
    std::istringstream expected(TestSupport::runPython(script, input));
    for (const auto& text : texts) {
        SCOPED_TRACE("\"" + text + "\"");
        std::string oracle;
        std::getline(expected, oracle);
        write(squareData + "mtllib model.mtl\nusemtl m\nf 1//1 2//1 3//1\n", "newmtl m\nd " + text + "\n");
        if (oracle == "invalid" || oracle == "range") {
            TestSupport::LogCapture quiet;
            EXPECT_EQ(TestSupport::thrownText([&] { ModelLoaderObj().loadFromFile(objPath(), false); }),
                      oracle == "invalid" ? "invalid stof argument" : "stof argument out of range");
            continue;
        }
        auto model = ModelLoaderObj().loadFromFile(objPath(), false);
        const float alpha = model->groups[0].alpha;
        const std::uint32_t bits = static_cast<std::uint32_t>(std::stoul(oracle));
        if (std::isnan(alpha))
            EXPECT_EQ(bits & 0x7fc00000u, 0x7fc00000u) << oracle;
        else
            EXPECT_EQ(std::bit_cast<std::uint32_t>(alpha), bits) << alpha;
    }
}

} // namespace
