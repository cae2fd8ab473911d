// The trusted-module list: what it reads from "%AppData%/module.ini", when it
// asks the user, and what it writes back (checked with Python's configparser).
#include "plugin/io/ModuleTrustList.h"

#include "PluginTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using PluginTest::PluginEnvironment;

// Ties a test to the "module.ini" in its environment's app-data folder: write() lays down the
// bytes that a list takes in when it is constructed, and read() fetches what save() left. A test
// that needs a given file must therefore call write() before it makes its list.
class ModuleTrustListTest : public ::testing::Test {
protected:
    void write(const std::string& bytes) const { PluginEnvironment::write(file(), bytes); }
    std::string read() const { return PluginEnvironment::read(file()); }
    std::filesystem::path file() const { return environment.appData / "module.ini"; }

    PluginEnvironment environment;
};

TEST_F(ModuleTrustListTest, KnownModulesAnswerWithoutAsking)
{
    // Any nonzero number counts as trust, so 5 answers like 1 for the "sub\s.anm2" entry checked
    // below.
    write("[good.vof2]\r\ntrust=1\r\n[bad.vof2]\r\ntrust=0\r\n[sub\\s.anm2]\r\ntrust=5\r\n");
    // With the user set to decline, a true answer below can come from nowhere but the stored
    // entries.
    environment.trustAnswer = false;
    Plugin::ModuleTrustList list;
    EXPECT_EQ(Plugin::ModuleTrustList::current(), &list);
    EXPECT_EQ(list.getEntries().size(), 3u);

    // Plug-in files are known by the name after the last '/'.
    EXPECT_TRUE(list.checkPluginFile(L"/any/folder/good.vof2"));
    // The key is put together from the second argument, a backslash and the first: "sub" and
    // "s.anm2" meet the section "[sub\s.anm2]".
    EXPECT_TRUE(list.isTrusted(L"s.anm2", L"sub"));
    EXPECT_TRUE(environment.trustQuestions().empty());

    // Trust 0, another case, unknown, and the same name outside the
    // subfolder are each asked about; declined, nothing is stored.
    EXPECT_FALSE(list.checkPluginFile(L"/any/folder/bad.vof2"));
    EXPECT_FALSE(list.checkPluginFile(L"/any/folder/GOOD.vof2"));
    EXPECT_FALSE(list.checkPluginFile(L"new.vof2"));
    EXPECT_FALSE(list.isTrusted(L"s.anm2", nullptr));
    const auto asked = environment.trustQuestions();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].title, "スクリプト・プラグインの追加");
    EXPECT_EQ(asked[0].yesText, "このプラグイン・スクリプトを信頼して使用する");
    EXPECT_EQ(asked[0].noText, "使用しない");
    EXPECT_NE(asked[0].text.find("\nbad.vof2\n"), std::string::npos) << asked[0].text;
    // The line breaks on both sides pin the whole name: "\ns.anm2\n" would not be found in a
    // question about "sub\s.anm2".
    EXPECT_NE(asked[3].text.find("\ns.anm2\n"), std::string::npos);
    // A declined question leaves the stored 0 in place instead of removing the entry; at() would
    // throw if the key had gone.
    EXPECT_EQ(list.getEntries().at(L"bad.vof2").trust, 0);
    EXPECT_EQ(list.getEntries().count(L"new.vof2"), 0u);
}

TEST_F(ModuleTrustListTest, SubfolderAndTopLevelScriptsAreAskedSeparately)
{
    Plugin::ModuleTrustList list;
    EXPECT_TRUE(list.isTrusted(L"x.anm2", L"sub"));
    EXPECT_TRUE(list.isTrusted(L"x.anm2", nullptr));
    EXPECT_TRUE(list.isTrusted(L"x.anm2", L"sub")); // remembered now
    const auto asked = environment.trustQuestions();
    // Three calls, two questions: the first asks for "sub\x.anm2", the second for "x.anm2", and
    // the third finds the answer the first one stored.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].text.find("\nsub\\x.anm2\n"), std::string::npos) << asked[0].text;
    EXPECT_NE(asked[1].text.find("\nx.anm2\n"), std::string::npos);
    EXPECT_EQ(list.getEntries().count(L"sub\\x.anm2"), 1u);
}

TEST_F(ModuleTrustListTest, DamagedFileKeepsTheSectionsBeforeTheDamage)
{
    // The expected keys are written in sorted order, because the keys read back are sorted before
    // they are compared.
    struct Case {
        const char* content;
        std::vector<std::wstring> keys;
    };
    // Reading stops at the first section without a usable trust value and drops what follows, even
    // whole sections: "c.vof2" lacks the key, so "d.vof2" is lost too, and "yes" is no number, so
    // "y.vof2" and "x.vof2" go. An empty value is accepted, and a leading byte order mark does not
    // hide the first section.
    const Case cases[] = {
        {"", {}},
        {"[a.vof2]\r\ntrust=1\r\n[b.vof2]\r\ntrust=1\r\n[c.vof2]\r\nother=1\r\n[d.vof2]\r\ntrust=1\r\n",
         {L"a.vof2", L"b.vof2"}},
        {"[z.vof2]\r\ntrust=1\r\n[y.vof2]\r\ntrust=yes\r\n[x.vof2]\r\ntrust=1\r\n", {L"z.vof2"}},
        {"\xEF\xBB\xBF[e.vof2]\r\ntrust=\r\n", {L"e.vof2"}},
    };
    for (const Case& c : cases) {
        write(c.content);
        Plugin::ModuleTrustList list;
        std::vector<std::wstring> keys;
        for (const auto& [key, entry] : list.getEntries())
            keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys) << c.content;
    }
    std::filesystem::remove(file());
    Plugin::ModuleTrustList missing;
    EXPECT_TRUE(missing.getEntries().empty());
}

std::string pythonRead(const std::filesystem::path& path)
{
    // Setting optionxform to str keeps configparser from lowercasing option names, so "trust" must
    // be spelled exactly so in the file. Sorting the sections makes the answer independent of
    // their order in the file.
    const std::string command =
        "/usr/bin/python3 -c \"import configparser,sys; c=configparser.ConfigParser(); "
        "c.optionxform=str; c.read(sys.argv[1], encoding='utf-8'); "
        "print(';'.join(s+'='+c[s]['trust'] for s in sorted(c.sections())))\" '" +
        path.string() + "'";
    std::string output;
    // A unique_ptr skips its deleter for null, so a failed popen leaves the output empty, and the
    // caller's comparison then fails.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    return output;
}

TEST_F(ModuleTrustListTest, AcceptedModulesAreWrittenWithTheAskedOnes)
{
    write("[a.vof2]\r\ntrust=1\r\n[gone.vof2]\r\ntrust=1\r\n");
    {
        Plugin::ModuleTrustList list;
        EXPECT_TRUE(list.checkPluginFile(L"/p/a.vof2"));
        EXPECT_TRUE(list.checkPluginFile(L"/p/new.voi2"));
        // Cleared just before the save, so that the line searched for below can come from nothing
        // earlier.
        environment.log.clear();
        list.save();
        bool logged = false;
        for (const auto& line : environment.log.lines())
            logged = logged || (line.function == "System::IniFile::Save::Save" &&
                                line.message == "saveFile : " + file().string());
        EXPECT_TRUE(logged);
    }
    // The module not asked about in this run is dropped.
    EXPECT_EQ(read(), "[a.vof2]\r\ntrust=1\r\n[new.voi2]\r\ntrust=1\r\n");
    EXPECT_EQ(pythonRead(file()), "a.vof2=1;new.voi2=1\n");
    // Both sides count the same folder, the right one without ".tmp" files, so they agree just
    // when the save left no temporary file behind.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(environment.appData), std::filesystem::directory_iterator()),
        std::count_if(std::filesystem::directory_iterator(environment.appData), std::filesystem::directory_iterator(),
                      [](const auto& entry) { return entry.path().extension() != ".tmp"; }));

    // The next start knows both; every module known, trusted and used:
    // the file is left untouched (not even rewritten with the same bytes).
    const auto stamp = std::filesystem::last_write_time(file());
    // Moving the time back an hour makes a rewrite visible however coarse the file system's clock
    // is: a new write would stamp the present time.
    std::filesystem::last_write_time(file(), stamp - std::chrono::hours(1));
    {
        Plugin::ModuleTrustList list;
        EXPECT_TRUE(list.checkPluginFile(L"/p/a.vof2"));
        EXPECT_TRUE(list.checkPluginFile(L"/p/new.voi2"));
        list.save();
    }
    EXPECT_EQ(std::filesystem::last_write_time(file()), stamp - std::chrono::hours(1));
    // The single question is the one for "new.voi2" in the first block; its answer went through
    // the file to the second list.
    EXPECT_EQ(environment.trustQuestions().size(), 1u);
}

} // namespace
