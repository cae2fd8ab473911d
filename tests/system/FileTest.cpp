// Files, folder listings and the two grow-only buffers.
#include "system/AlignedBuffer.h"
#include "system/DataBuffer.h"
#include "system/DeleteFileGuard.h"
#include "system/File.h"
#include "system/LastError.h"
#include "system/StringHelper.h"

#include "platform/SystemMemory.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TestSupport::LogCapture;
using TestSupport::TempFolder;

std::vector<std::wstring> pathsOf(const std::vector<System::FileEntry>& list)
{
    std::vector<std::wstring> paths;
    for (const auto& entry : list)
        paths.push_back(entry.path);
    return paths;
}

TEST(File, OpenMissingFileNamesThePathAndLogsBothLines)
{
    TempFolder temp;
    std::wstring path = temp.wstr() + L"/missing.txt";
    LogCapture log;
    System::File file;
    try {
        file.open(path, System::File::Read);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "failed to open file.\n\n[Note]\n" + temp.str() + "/missing.txt\n\n[Place]\nSystem::File::open()");
    }
    EXPECT_FALSE(file.isOpen());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message.rfind("CreateFileW() failed in System::File::open() [", 0), 0u) << lines[0].message;
    EXPECT_NE(lines[0].message.find("(HRESULT: 0x80070002)"), std::string::npos) << lines[0].message;
    EXPECT_EQ(lines[1].message, "failed to open file. in System::File::open() [" + temp.str() + "/missing.txt]");
}

TEST(File, WriteSeekAndReadBlockRoundTrip)
{
    TempFolder temp;
    std::wstring path = temp.wstr() + L"/block.bin";
    {
        System::File out;
        out.open(path, System::File::Write);
        out.write("0123456789", 10);
    }
    System::File in;
    in.open(path, System::File::Read);
    EXPECT_EQ(in.getSize(), 10u);
    in.seek(6);
    char four[4];
    in.readBlock(four, 4);
    EXPECT_EQ(std::string(four, 4), "6789");
    in.seek(0);
    char two[2];
    in.readBlock(two, 2);
    EXPECT_EQ(std::string(two, 2), "01");
}

TEST(File, ReadBlockPastTheEndIsTheReadFault)
{
    TempFolder temp;
    temp.write("short.bin", "abc");
    System::File in;
    in.open(temp.wstr() + L"/short.bin", System::File::Read);
    char buffer[8];
    try {
        in.readBlock(buffer, 8);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), System::getErrorText(30) + "\n\n[Place]\nSystem::File::readBlock()");
    }
    EXPECT_TRUE(in.isOpen());
}

TEST(File, WriteModeTruncatesAndOpenOrCreateKeeps)
{
    TempFolder temp;
    auto path = temp.write("t.txt", "long old text");
    {
        System::File f;
        f.open(path.wstring(), System::File::OpenOrCreate);
        f.write("NEW", 3);
    }
    std::wstring text;
    ASSERT_TRUE(System::File::read(path.wstring().c_str(), text));
    EXPECT_EQ(text, L"NEWg old text");
    {
        System::File f;
        f.open(path.wstring(), System::File::Write);
        f.write("x", 1);
    }
    ASSERT_TRUE(System::File::read(path.wstring().c_str(), text));
    EXPECT_EQ(text, L"x");
}

TEST(File, ReadDecodesUtf8OrLegacyTextAndKeepsTheByteOrderMark)
{
    TempFolder temp;
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring expected;
    };
    // The legacy bytes are "あいう" and "ｱ" in code page 932, made with
    // Python's 'あいうｱ'.encode('cp932').
    const Case cases[] = {
        {"utf8.txt", "a\xe3\x81\x82z", L"a\u3042z"},
        {"bom.txt", "\xef\xbb\xbfx=1", L"\ufeffx=1"},
        {"legacy.txt", "\x82\xa0\x82\xa2\x82\xa4\xb1", L"\u3042\u3044\u3046\uff71"},
        {"empty.txt", "", L""},
        // A zero byte does not end the text.
        {"zero.txt", std::string("ab\0cd", 5), std::wstring(L"ab\0cd", 5)},
    };
    for (const auto& c : cases) {
        auto path = temp.write(c.name, c.bytes);
        std::wstring text = L"stale";
        ASSERT_TRUE(System::File::read(path.wstring().c_str(), text)) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(File, ReadOfMalformedLegacyBytesNeverFails)
{
    TempFolder temp;
    // A lone lead byte at the end and an invalid pair.
    auto path = temp.write("bad.txt", std::string("a\x82\xa0\xff\x81", 5));
    std::wstring text;
    ASSERT_TRUE(System::File::read(path.wstring().c_str(), text));
    EXPECT_EQ(text.substr(0, 2), L"a\u3042");
    EXPECT_NE(text.find(L'\ufffd'), std::wstring::npos);
}

TEST(File, ReadOfMissingFileGivesFalse)
{
    TempFolder temp;
    LogCapture log;
    std::wstring text;
    EXPECT_FALSE(System::File::read((temp.wstr() + L"/none.txt").c_str(), text));
    EXPECT_FALSE(log.lines().empty());
}

TEST(File, CreateDirectoryMakesParentsAndAcceptsExistingFolders)
{
    TempFolder temp;
    std::wstring deep = temp.wstr() + L"/a/b/c";
    System::File::createDirectory(deep.c_str());
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "a/b/c"));
    EXPECT_NO_THROW(System::File::createDirectory(deep.c_str()));
}

TEST(File, CreateDirectoryOverAFileFails)
{
    TempFolder temp;
    temp.write("plain", "x");
    std::wstring path = temp.wstr() + L"/plain/sub";
    try {
        System::File::createDirectory(path.c_str());
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        std::string text = e.what();
        EXPECT_EQ(text.rfind("SHCreateDirectory() failed.\n\n[Note]\nHRESULT: 0x80070003\n", 0), 0u) << text;
        // The note ends with the folder that was asked for.
        const std::string folder = (temp.path() / "plain/sub").string();
        EXPECT_NE(text.find("\n" + folder + "\n\n[Place]\nSystem::File::createDirectory()"), std::string::npos) << text;
    }
}

class FileSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"b.png", "a.PNG", "a.pngx", "noext", "C.png", "z.jpg", ".hidden.png"}) {
            temp.write(name, "12345");
        }
        temp.makeFolder("x.png");
        temp.makeFolder("sub");
        temp.makeFolder(".hidden");
    }
    TempFolder temp;
};

TEST_F(FileSearch, FindFilesMatchesCaseInsensitivelyWithFullLengthExtensionSortedByName)
{
    auto list = System::File::findFiles(temp.wstr() + L"/*.png", nullptr);
    EXPECT_EQ(pathsOf(list), (std::vector<std::wstring>{L".hidden.png", L"a.PNG", L"b.png", L"C.png"}));
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[1].size, 5u);
    // A file written now has a time after 2020-01-01 in 100-ns units since 1601.
    EXPECT_GT(list[1].lastWriteTime, 132223104000000000ull);
}

TEST_F(FileSearch, FindFilesWithBaseFolderGivesFullPaths)
{
    std::wstring base = temp.wstr();
    auto list = System::File::findFiles(base + L"/*.jpg", base.c_str());
    EXPECT_EQ(pathsOf(list), (std::vector<std::wstring>{base + L"/z.jpg"}));
    EXPECT_EQ(pathsOf(System::File::getFileList(base + L"/*.jpg")), pathsOf(list));
}

TEST_F(FileSearch, PatternWithoutExtensionListsOnlyFilesWithoutOne)
{
    auto all = System::File::findFiles(temp.wstr() + L"/*", nullptr);
    EXPECT_EQ(pathsOf(all), (std::vector<std::wstring>{L"noext"}));
}

TEST_F(FileSearch, FindDirectoriesSkipsDotFolders)
{
    auto list = System::File::findDirectories(temp.wstr() + L"/*");
    EXPECT_EQ(pathsOf(list), (std::vector<std::wstring>{L"sub", L"x.png"}));
}

// Sets LC_ALL for the scope and puts the old locale back after it.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name)
    {
        old_ = std::setlocale(LC_ALL, nullptr);
        available_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    bool available() const { return available_; }

private:
    std::string old_;
    bool available_ = false;
};

// Only "*" and "?" are wildcards; brackets and backslashes are ordinary
// characters, "?" is one character however many bytes it takes, and case is
// folded by code point, under every locale.
TEST(FileSearchWildcards, MatchByCodePointWithCaseFoldingUnderEveryLocale)
{
    TempFolder temp;
    for (const char* name :
         {"shot[1]_001.png", "shot1_001.png", "back\\slash.png", "\xE3\x81\x82\xE3\x81\x84.png",
          "\xC3\xA9t\xC3\xA9.png", "\xC3\xA9.png", "\xCF\x82.png", "b.png", "b.PNG", "b", "a.tar.gz", "x.pngx"}) {
        temp.write(name, "x");
    }
    temp.makeFolder("folder.png");
    struct Case {
        const wchar_t* pattern;
        std::vector<std::wstring> expected;
    };
    const std::vector<std::wstring> allPng = {L"b.PNG",           L"b.png",      L"back\\slash.png",   L"shot1_001.png",
                                              L"shot[1]_001.png", L"\u00E9.png", L"\u00E9t\u00E9.png", L"\u03C2.png",
                                              L"\u3042\u3044.png"};
    const Case cases[] = {
        {L"shot[1]_*.png", {L"shot[1]_001.png"}},
        {L"SHOT?_*.PNG", {L"shot1_001.png"}},
        {L"back\\s*.png", {L"back\\slash.png"}},
        {L"\u3042?.png", {L"\u3042\u3044.png"}},
        {L"\u00C9T\u00C9.PNG", {L"\u00E9t\u00E9.png"}},
        // Folding, not lower-casing: capital and final sigma both fold to
        // small sigma.
        {L"\u03A3.png", {L"\u03C2.png"}},
        {L"?.png", {L"b.PNG", L"b.png", L"\u00E9.png", L"\u03C2.png"}},
        {L"*.png", allPng},
        // A "*" in the extension stands for any extension, and for none.
        {L"*.*",
         {L"a.tar.gz", L"b", L"b.PNG", L"b.png", L"back\\slash.png", L"shot1_001.png", L"shot[1]_001.png", L"x.pngx",
          L"\u00E9.png", L"\u00E9t\u00E9.png", L"\u03C2.png", L"\u3042\u3044.png"}},
        {L"b.*", {L"b", L"b.PNG", L"b.png"}},
        {L"*.g*", {L"a.tar.gz"}},
        {L"*.pn?", allPng},
    };
    for (const char* locale : {"C", "C.UTF-8", "de_DE.UTF-8"}) {
        ScopedLocale scoped(locale);
        if (!scoped.available())
            continue;
        for (const auto& c : cases) {
            EXPECT_EQ(pathsOf(System::File::findFiles(temp.wstr() + L"/" + c.pattern, nullptr)), c.expected)
                << "locale " << locale << ", pattern " << System::toUtf8String(std::wstring_view(c.pattern));
        }
    }
}

// Names equal after case folding are ordered by their raw code points, so the
// listing is the same whatever order the folder hands them out in.
TEST(FileSearchWildcards, CaseVariantsSortTheSameWhateverTheCreationOrder)
{
    const std::vector<std::string> names = {"k.png", "K.PNG", "k.PNG", "K.png"};
    const std::vector<std::wstring> expected = {L"K.PNG", L"K.png", L"k.PNG", L"k.png"};
    std::vector<std::string> order = names;
    std::sort(order.begin(), order.end());
    do {
        TempFolder temp;
        for (const auto& name : order)
            temp.write(name, "x");
        EXPECT_EQ(pathsOf(System::File::findFiles(temp.wstr() + L"/*.png", nullptr)), expected)
            << order[0] << " " << order[1] << " " << order[2] << " " << order[3];
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(FileSearchMissing, MissingFolderGivesEmptyListAndNoLogLine)
{
    LogCapture log;
    EXPECT_TRUE(System::File::findFiles(L"/nonexistent-vomira2-folder/*.png", nullptr).empty());
    EXPECT_TRUE(System::File::findDirectories(L"/nonexistent-vomira2-folder/*").empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(FileSearchSort, SortFileListIsOrdinalOnUtf16Units)
{
    std::vector<System::FileEntry> list;
    for (const wchar_t* name : {L"a.svg", L"Z.svg", L"9.png", L"10.png", L"ab", L"a", L"\U0001F600", L"\uFF21"}) {
        list.push_back({name, 0, 0});
    }
    auto sorted = System::File::sortFileList(list);
    std::vector<std::wstring> paths;
    for (const auto* entry : sorted)
        paths.push_back(entry->path);
    // A character beyond the basic plane is a surrogate pair (D83D ...), so it
    // sorts before U+FF21 as UTF-16 units, not after it as code points.
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"10.png", L"9.png", L"Z.svg", L"a", L"a.svg", L"ab", L"\U0001F600",
                                                L"\uFF21"}));
    EXPECT_EQ(list[0].path, L"a.svg") << "the listing itself is not reordered";
}

TEST(Buffers, DataBufferGrowsAndKeepsTheBlockForSmallerSizes)
{
    System::DataBuffer buffer;
    EXPECT_EQ(buffer.getData(), nullptr);
    buffer.allocMemory(64);
    EXPECT_EQ(buffer.getSize(), 64u);
    EXPECT_EQ(buffer.getCapacity(), 64u);
    uint8_t* block = buffer.getData();
    block[0] = 42;
    buffer.allocMemory(16);
    EXPECT_EQ(buffer.getData(), block);
    EXPECT_EQ(buffer.getData()[0], 42);
    EXPECT_EQ(buffer.getSize(), 16u);
    EXPECT_EQ(buffer.getCapacity(), 64u);
    buffer.allocMemory(100);
    EXPECT_EQ(buffer.getCapacity(), 100u);
}

TEST(Buffers, AlignedBufferIsAlignedAndReleases)
{
    System::AlignedBuffer buffer;
    for (uint32_t size : {1u, 33u, 4097u}) {
        buffer.allocMemory(size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.getData()) % 32, 0u);
        EXPECT_EQ(buffer.getSize(), size);
    }
    buffer.allocMemory(10);
    EXPECT_EQ(buffer.getSize(), 10u);
    EXPECT_EQ(buffer.getCapacity(), 4097u);
    buffer.release();
    EXPECT_EQ(buffer.getData(), nullptr);
    EXPECT_EQ(buffer.getCapacity(), 0u);
    EXPECT_EQ(buffer.getSize(), 0u);
}

// Frame-sized blocks are mapped from the system; a released one serves the
// next block of its length without new pages, and what is kept for that stays
// within kKeptBlockBytes (the rest goes back to the system).
TEST(Buffers, BigBlocksAreReusedAndKeptWithinTheirBound)
{
    using System::AlignedBuffer;
    constexpr uint32_t frame = 1920 * 1080 * 4; // an 8-bit 1080p frame
    ASSERT_GE(frame, AlignedBuffer::kMappedBlockBytes);
    const uint64_t liveBefore = AlignedBuffer::getLiveBytes();

    // Released and asked for again: the same block, no new mapping, its
    // bytes counted live again and no longer kept.
    uint8_t* first = nullptr;
    {
        AlignedBuffer block;
        block.allocMemory(frame);
        first = block.getData();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % AlignedBuffer::alignment, 0u);
        first[0] = 1;
        first[frame - 1] = 2;
        EXPECT_EQ(AlignedBuffer::getLiveBytes(), liveBefore + frame);
    }
    EXPECT_EQ(AlignedBuffer::getLiveBytes(), liveBefore);
    const uint64_t keptAfterOne = AlignedBuffer::getKeptBytes();
    EXPECT_GE(keptAfterOne, uint64_t{frame});
    const uint64_t mappedBefore = AlignedBuffer::getMappedBlockCount();
    {
        AlignedBuffer again;
        again.allocMemory(frame - 100); // the same number of pages
        EXPECT_EQ(again.getData(), first);
        EXPECT_EQ(AlignedBuffer::getMappedBlockCount(), mappedBefore);
        EXPECT_LT(AlignedBuffer::getKeptBytes(), keptAfterOne);
        // A block of another length is mapped anew.
        AlignedBuffer other;
        other.allocMemory(frame / 2);
        EXPECT_EQ(AlignedBuffer::getMappedBlockCount(), mappedBefore + 1);
    }

    // Many released at once: at most kKeptBlockBytes stay kept, and the
    // newest released are the ones kept.
    {
        std::vector<AlignedBuffer> blocks(12);
        for (AlignedBuffer& block : blocks)
            block.allocMemory(frame);
    }
    EXPECT_LE(AlignedBuffer::getKeptBytes(), AlignedBuffer::kKeptBlockBytes);
    EXPECT_GE(AlignedBuffer::getKeptBytes(), AlignedBuffer::kKeptBlockBytes - frame);
    const uint64_t mappedAfterMany = AlignedBuffer::getMappedBlockCount();
    {
        std::vector<AlignedBuffer> blocks(AlignedBuffer::kKeptBlockBytes / frame);
        for (AlignedBuffer& block : blocks)
            block.allocMemory(frame);
        EXPECT_EQ(AlignedBuffer::getMappedBlockCount(), mappedAfterMany);
    }

    // A block larger than the bound is never kept.
    const uint64_t keptBefore = AlignedBuffer::getKeptBytes();
    {
        AlignedBuffer huge;
        huge.allocMemory(static_cast<uint32_t>(AlignedBuffer::kKeptBlockBytes + 4096));
        huge.getData()[0] = 1;
    }
    EXPECT_EQ(AlignedBuffer::getKeptBytes(), keptBefore);
    EXPECT_EQ(AlignedBuffer::getLiveBytes(), liveBefore);
}

// A buffer moved from keeps nothing; the block goes with the move and is
// released once.
TEST(Buffers, BigBlockMovesWithItsBuffer)
{
    using System::AlignedBuffer;
    const uint64_t liveBefore = AlignedBuffer::getLiveBytes();
    AlignedBuffer source;
    source.allocMemory(3u << 20);
    uint8_t* data = source.getData();
    AlignedBuffer target(std::move(source));
    EXPECT_EQ(source.getData(), nullptr);
    EXPECT_EQ(target.getData(), data);
    AlignedBuffer assigned;
    assigned.allocMemory(2u << 20);
    assigned = std::move(target);
    EXPECT_EQ(assigned.getData(), data);
    EXPECT_EQ(AlignedBuffer::getLiveBytes(), liveBefore + (3u << 20));
    assigned.release();
    EXPECT_EQ(AlignedBuffer::getLiveBytes(), liveBefore);
}

// A big block the system has no memory for fails as out of memory (its
// pages would only be found missing as they were written) and leaves the
// buffer empty; blocks below the checked size are never refused.
TEST(Buffers, BigBlockTheSystemCannotGiveFailsAsOutOfMemory)
{
    using System::AlignedBuffer;
    constexpr uint32_t big = 96u << 20;
    const uint64_t liveBefore = AlignedBuffer::getLiveBytes();
    Platform::overrideAvailableMemory(600ull << 20); // 88 MiB beside the reserve
    TestSupport::LogCapture log;
    AlignedBuffer buffer;
    EXPECT_THROW(buffer.allocMemory(big), std::runtime_error);
    EXPECT_EQ(buffer.getData(), nullptr);
    EXPECT_EQ(buffer.getCapacity(), 0u);
    EXPECT_EQ(AlignedBuffer::getLiveBytes(), liveBefore);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines().back().message.find("System::AlignedBuffer::allocMemory"), std::string::npos);
    buffer.allocMemory(4u << 20);
    EXPECT_NE(buffer.getData(), nullptr);
    Platform::overrideAvailableMemory(std::nullopt);
    buffer.allocMemory(big);
    EXPECT_NE(buffer.getData(), nullptr);
}

TEST(DeleteFileGuard, ArmedGuardDeletesDisarmedGuardKeeps)
{
    TempFolder temp;
    auto kept = temp.write("kept.png", "x");
    auto dropped = temp.write("dropped.png", "x");
    std::wstring keptPath = kept.wstring();
    std::wstring droppedPath = dropped.wstring();
    {
        System::DeleteFileGuard guard(&droppedPath);
    }
    {
        System::DeleteFileGuard guard(&keptPath);
        guard.disarm();
    }
    EXPECT_FALSE(std::filesystem::exists(dropped));
    EXPECT_TRUE(std::filesystem::exists(kept));
}

} // namespace
