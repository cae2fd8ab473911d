/*
 * Checks Platform::DynamicLibrary against real Lua shared libraries: opening by name and by path,
 * binding functions, the error texts of failures, moving and closing. BoundLua takes plain
 * function pointers out of an open library and runs Lua chunks through them, which proves that the
 * bound addresses are callable and not merely non-null. Those pointers lead into the library's
 * code, so the library has to stay open for as long as the BoundLua lives. The tests keep their
 * libraries in local objects, and the closing test relies on that, because it needs a process in
 * which nothing else still holds LuaJIT.
 */
#include "platform/DynamicLibrary.h"

#include "support/NamedFileKinds.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using Platform::DynamicLibrary;

// The Lua 5.1 C API as both libraries export it (checked with nm -D); the
// library headers are never included. lua_Number is double in both builds.
struct lua_State;
using LuaNewState = lua_State* (*)();
using LuaOpenLibs = void (*)(lua_State*);
using LuaLoadString = int (*)(lua_State*, const char*);
using LuaPCall = int (*)(lua_State*, int, int, int);
using LuaToNumber = double (*)(lua_State*, int);
using LuaToLString = const char* (*)(lua_State*, int, std::size_t*);
using LuaGetTop = int (*)(lua_State*);
using LuaSetTop = void (*)(lua_State*, int);
using LuaClose = void (*)(lua_State*);

constexpr int luaMultipleResults = -1; // LUA_MULTRET

// A Lua state driven only through functions bound by name.
class BoundLua {
public:
    // Every name is looked up before the body makes a state. A missing symbol throws out of
    // function(), and since the object was never completed its destructor does not run, so there
    // is no half-made state to close.
    explicit BoundLua(const DynamicLibrary& library)
        : newState_(library.function<LuaNewState>("luaL_newstate")),
          openLibs_(library.function<LuaOpenLibs>("luaL_openlibs")),
          loadString_(library.function<LuaLoadString>("luaL_loadstring")),
          pcall_(library.function<LuaPCall>("lua_pcall")),
          toNumber_(library.function<LuaToNumber>("lua_tonumber")),
          toLString_(library.function<LuaToLString>("lua_tolstring")),
          getTop_(library.function<LuaGetTop>("lua_gettop")),
          setTop_(library.function<LuaSetTop>("lua_settop")),
          close_(library.function<LuaClose>("lua_close"))
    {
        // luaL_newstate answers null when it cannot allocate. The libraries are then not opened,
        // and valid() tells the caller.
        state_ = newState_();
        if (state_ != nullptr)
            openLibs_(state_);
    }
    // Calls into the library, so the DynamicLibrary must still be open here. Declaring it before
    // the BoundLua is enough, since locals are destroyed in reverse order.
    ~BoundLua()
    {
        if (state_ != nullptr)
            close_(state_);
    }

    // Must be true before run() is called, which hands the state to Lua unchecked.
    bool valid() const { return state_ != nullptr; }

    // Runs a chunk; returns its first result as a number, or the error text.
    std::pair<double, std::string> run(const char* chunk)
    {
        // The half that does not apply keeps its start value: a failure has the number 0.0, a
        // success has an empty text. Comparing the whole pair therefore also checks that no error
        // came back.
        std::pair<double, std::string> result{0.0, ""};
        // Loading only compiles the chunk and pushes it as a function. A syntax error gives a
        // non-zero status and leaves its message on the stack, just as a failed call does, so one
        // branch below serves both.
        int status = loadString_(state_, chunk);
        if (status == 0)
            status = pcall_(state_, 0, luaMultipleResults, 0);
        if (status != 0) {
            // The message is on top of the stack, index -1. lua_tolstring gives null for an error
            // value that is neither string nor number, such as a table, hence the fallback text.
            // The characters belong to Lua and are copied before the stack is cleared.
            const char* text = toLString_(state_, -1, nullptr);
            result.second = text != nullptr ? text : "(no message)";
        } else if (getTop_(state_) >= 1) {
            // The stack was empty before the chunk was loaded, so index 1 is its first result:
            // "return 40+2" leaves 42 there.
            result.first = toNumber_(state_, 1);
        }
        // Drops results or message alike. The next run counts from index 1 again, so leftovers
        // would be read as its result.
        setTop_(state_, 0);
        return result;
    }

private:
    LuaNewState newState_;
    LuaOpenLibs openLibs_;
    LuaLoadString loadString_;
    LuaPCall pcall_;
    LuaToNumber toNumber_;
    LuaToLString toLString_;
    LuaGetTop getTop_;
    LuaSetTop setTop_;
    LuaClose close_;
    // Owned: made in the constructor body, closed in the destructor, null if Lua could not make
    // one.
    lua_State* state_ = nullptr;
};

// The parameter is the name given to the loader, so the same checks run once for each Lua build.
class DynamicLibraryLuaTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DynamicLibraryLuaTest, BoundFunctionsRunLuaCode)
{
    const DynamicLibrary library(GetParam());
    ASSERT_TRUE(library.isOpen());
    // The name is the one the library was opened with, not the path the loader found.
    EXPECT_EQ(library.name(), GetParam());

    BoundLua lua(library);
    ASSERT_TRUE(lua.valid());
    EXPECT_EQ(lua.run("return 1+1"), std::make_pair(2.0, std::string()));
    // lua5.1 -e 'print(7/2 + math.floor(2.5))' and luajit print 5.5.
    EXPECT_EQ(lua.run("return 7/2 + math.floor(2.5)"), std::make_pair(5.5, std::string()));

    // A Lua error comes back through lua_pcall as a status and a message,
    // also from the C++ build, which raises errors as C++ exceptions inside.
    const auto failed = lua.run("error('boom')");
    // Lua puts the chunk name and line number before the text, so only a part of the message is
    // compared.
    EXPECT_NE(failed.second.find("boom"), std::string::npos) << failed.second;
    EXPECT_EQ(lua.run("return 40+2").first, 42.0); // the state is still usable
}

INSTANTIATE_TEST_SUITE_P(BothLuaBuilds, DynamicLibraryLuaTest,
                         ::testing::Values("liblua5.1-c++.so.0", "libluajit-5.1.so.2"));

TEST(DynamicLibraryTest, MissingLibraryNamesTheCallAndTheLibrary)
{
    try {
        DynamicLibrary library("libvomira-does-not-exist.so.7");
        FAIL() << "a missing library opened";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("dlopen"), std::string::npos) << text;
        EXPECT_NE(text.find("libvomira-does-not-exist.so.7"), std::string::npos) << text;
    }
}

TEST(DynamicLibraryTest, MissingSymbolNamesTheCallTheSymbolAndTheLibrary)
{
    // Opened outside the try block, so a library that fails to open is not taken for a missing
    // symbol.
    const DynamicLibrary library("libluajit-5.1.so.2");
    try {
        library.function<void (*)()>("luaL_noSuchFunction");
        FAIL() << "a missing symbol was bound";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("dlsym"), std::string::npos) << text;
        EXPECT_NE(text.find("luaL_noSuchFunction"), std::string::npos) << text;
        EXPECT_NE(text.find("libluajit-5.1.so.2"), std::string::npos) << text;
    }
    // The optional lookup answers null instead.
    EXPECT_EQ(library.findSymbol("luaL_noSuchFunction"), nullptr);
    EXPECT_NE(library.findSymbol("luaL_newstate"), nullptr);
    EXPECT_EQ(library.findSymbol("luaL_newstate"), library.symbol("luaL_newstate"));
}

TEST(DynamicLibraryTest, OpensByPathAsWellAsBySoname)
{
    const DynamicLibrary bySoname("libluajit-5.1.so.2");
    Dl_info info{};
    // dladdr finds the loaded object that contains an address and so gives the real path behind
    // the soname. It returns 0 when it finds none.
    ASSERT_NE(::dladdr(bySoname.symbol("luaL_newstate"), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);

    const DynamicLibrary byPath(info.dli_fname);
    // The loader recognises a file it has already mapped, so both objects reach the same copy and
    // the addresses are equal.
    EXPECT_EQ(byPath.symbol("luaL_newstate"), bySoname.symbol("luaL_newstate"));
}

// A path that names no regular file is refused before the loader opens it,
// with the path and the reason: a FIFO kept the loader waiting for a writer
// for ever. A link to a library, and a missing path, go to the loader as
// before.
TEST(DynamicLibraryTest, APathThatIsNoRegularFileIsRefusedAtOnce)
{
    TestSupport::TempFolder folder;
    for (const TestSupport::NamedFileKind& kind : TestSupport::makeNotRegularFiles(folder.path(), "plugin.so")) {
        SCOPED_TRACE(kind.kind);
        const std::string path = kind.path.string();
        // Only a folder has a reason text of its own; the other kinds share one.
        const std::string reason = kind.kind == "a folder" ? "Is a directory" : "not a regular file";
        TestSupport::expectReturnsPromptlyInLittleMemory(kind.kind, [&] {
            DynamicLibrary library;
            std::string error;
            EXPECT_FALSE(library.tryLoad(path, error));
            EXPECT_FALSE(library.isOpen());
            EXPECT_EQ(error, path + ": cannot open shared object file: " + reason);
            try {
                DynamicLibrary thrown(path);
                ADD_FAILURE() << "opened";
            } catch (const std::runtime_error& failure) {
                // The constructor reports the same text as tryLoad, with the call and the quoted
                // path put before it.
                EXPECT_EQ(std::string(failure.what()),
                          "Platform::DynamicLibrary::DynamicLibrary: dlopen failed: \"" + path + "\": " + error);
            }
        });
    }

    const DynamicLibrary bySoname("libluajit-5.1.so.2");
    Dl_info info{};
    ASSERT_NE(::dladdr(bySoname.symbol("luaL_newstate"), &info), 0);
    const std::filesystem::path link = folder.path() / "link.so";
    std::filesystem::create_symlink(info.dli_fname, link);
    DynamicLibrary linked;
    std::string error;
    EXPECT_TRUE(linked.tryLoad(link.string(), error)) << error;
    // Equal addresses show that the link led to the library already loaded, not to a second copy.
    EXPECT_EQ(linked.symbol("luaL_newstate"), bySoname.symbol("luaL_newstate"));

    const std::string missing = (folder.path() / "missing.so").string();
    EXPECT_FALSE(linked.tryLoad(missing, error));
    EXPECT_EQ(error, missing + ": cannot open shared object file: No such file or directory");
}

TEST(DynamicLibraryTest, MovingHandsTheLibraryOver)
{
    DynamicLibrary first("libluajit-5.1.so.2");
    DynamicLibrary second(std::move(first));
    // The moved-from object is read on purpose: it must be closed and nameless, and a lookup on it
    // must throw.
    EXPECT_FALSE(first.isOpen());
    EXPECT_TRUE(first.name().empty());
    EXPECT_THROW(first.symbol("luaL_newstate"), std::runtime_error);
    ASSERT_TRUE(second.isOpen());
    EXPECT_NE(second.findSymbol("luaL_newstate"), nullptr);

    DynamicLibrary third;
    EXPECT_FALSE(third.isOpen());
    // Move assignment is checked apart from move construction, into an object that holds no
    // library yet.
    third = std::move(second);
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(third.name(), "libluajit-5.1.so.2");
    EXPECT_NE(third.findSymbol("luaL_newstate"), nullptr);
}

TEST(DynamicLibraryTest, ClosingUnloadsTheLibrary)
{
    // RTLD_NOLOAD asks whether the library is in the process without loading it.
    auto loaded = [] {
        // RTLD_NOLOAD still adds a reference when the library is present. Without the dlclose the
        // probe itself would keep the library loaded and the later checks would fail.
        void* handle = ::dlopen("libluajit-5.1.so.2", RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr)
            ::dlclose(handle);
        return handle != nullptr;
    };
    // The loader counts references, so one left open elsewhere would keep the library in the
    // process after close() and make the checks below meaningless.
    ASSERT_FALSE(loaded()) << "another test kept the library loaded";
    {
        DynamicLibrary library("libluajit-5.1.so.2");
        EXPECT_TRUE(loaded());
        library.close();
        EXPECT_FALSE(loaded());
        library.close(); // closing again does nothing
    }
    {
        // The second round never calls close(), so the unloading seen afterwards is the
        // destructor's work.
        DynamicLibrary library("libluajit-5.1.so.2");
        EXPECT_TRUE(loaded());
    }
    EXPECT_FALSE(loaded());
}

} // namespace
