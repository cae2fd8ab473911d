// The trusted-module list: what it reads from "%AppData%/module.ini", how it
// answers for plug-in files, and that it leaves the file alone when nothing
// was trusted anew.
#include "plugin/io/ModuleTrustList.h"

#include "system/FileName.h"
#include "system/Log.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

class ModuleTrustListTest : public ::testing::Test {
protected:
    ModuleTrustListTest()
    {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldDataHome_ = old;
        ::setenv("XDG_DATA_HOME", (folder.path() / "xdg").c_str(), 1);
        System::FileName::clearVariableList();
        System::FileName::initializeVariableList(folder.makeFolder("install").wstring());
        file = std::filesystem::path(System::FileName::getVariable(L"%AppData%")) / "module.ini";
        System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
    }
    ~ModuleTrustListTest() override
    {
        System::Log::setHandler(nullptr);
        System::FileName::clearVariableList();
        if (oldDataHome_)
            ::setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    void write(const std::string& bytes) const { std::ofstream(file, std::ios::binary) << bytes; }
    std::string read() const
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    TestSupport::TempFolder folder;
    std::filesystem::path file;

private:
    std::optional<std::string> oldDataHome_;
};

TEST_F(ModuleTrustListTest, TrustsOnlyModulesTheFileTrusts)
{
    write("[good.vof2]\r\ntrust=1\r\n[bad.vof2]\r\ntrust=0\r\n[sub\\s.anm2]\r\ntrust=5\r\n");
    Plugin::ModuleTrustList list;
    EXPECT_EQ(Plugin::ModuleTrustList::current(), &list);
    EXPECT_EQ(list.getEntries().size(), 3u);

    // Plug-in files are known by the name after the last '/'.
    EXPECT_TRUE(list.checkPluginFile(L"/any/folder/good.vof2"));
    EXPECT_FALSE(list.checkPluginFile(L"/any/folder/bad.vof2"));
    EXPECT_FALSE(list.checkPluginFile(L"/any/folder/GOOD.vof2")); // exact match
    EXPECT_FALSE(list.checkPluginFile(L"new.vof2"));
    EXPECT_TRUE(list.isTrusted(L"s.anm2", L"sub"));
    EXPECT_FALSE(list.isTrusted(L"s.anm2", nullptr));

    // Asked modules are marked; an unknown one is not stored.
    EXPECT_TRUE(list.getEntries().at(L"good.vof2").used);
    EXPECT_TRUE(list.getEntries().at(L"bad.vof2").used);
    EXPECT_EQ(list.getEntries().count(L"new.vof2"), 0u);
}

TEST_F(ModuleTrustListTest, MissingOrDamagedFileLeavesWhatCouldBeRead)
{
    {
        Plugin::ModuleTrustList list;
        EXPECT_TRUE(list.getEntries().empty());
    }
    write("[only.vof2]\r\nother=1\r\n");
    {
        Plugin::ModuleTrustList list;
        EXPECT_TRUE(list.getEntries().empty());
    }
    write("[bad.vof2]\r\ntrust=yes\r\n");
    {
        Plugin::ModuleTrustList list;
        EXPECT_FALSE(list.checkPluginFile(L"bad.vof2"));
    }
    write("[empty.vof2]\r\ntrust=\r\n");
    {
        Plugin::ModuleTrustList list;
        ASSERT_EQ(list.getEntries().count(L"empty.vof2"), 1u);
        EXPECT_EQ(list.getEntries().at(L"empty.vof2").trust, 0);
    }
}

TEST_F(ModuleTrustListTest, SaveWithoutNewAnswersLeavesTheFileAsItWas)
{
    const std::string content = "[good.vof2]\r\ntrust=1\r\n[unasked.vof2]\r\ntrust=1\r\n";
    write(content);
    Plugin::ModuleTrustList list;
    EXPECT_TRUE(list.checkPluginFile(L"good.vof2"));
    EXPECT_FALSE(list.checkPluginFile(L"new.vof2"));
    list.save();
    EXPECT_EQ(read(), content);
}

} // namespace
