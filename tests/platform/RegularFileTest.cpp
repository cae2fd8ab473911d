// The guard every reader of a named file opens through: only a regular file
// (also behind a link) opens, at once, and what is read whole stops at the
// size asked for.
#include "platform/RegularFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

TEST(RegularFile, OnlyARegularFileOpensAndEveryOtherKindFailsAtOnceWithItsReason)
{
    TestSupport::TempFolder folder;
    const std::filesystem::path file = folder.write("file.txt", "text");
    std::filesystem::create_symlink(file, folder.path() / "link-to-file");
    std::filesystem::create_symlink("/dev/zero", folder.path() / "link-to-zero");
    std::filesystem::create_symlink(folder.path(), folder.path() / "link-to-folder");
    std::filesystem::create_symlink("missing", folder.path() / "dangling");
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0644), 0);

    const struct {
        std::filesystem::path path;
        int error; // 0: opens
    } cases[] = {
        {file, 0},
        {folder.path() / "link-to-file", 0},
        {folder.path() / "missing", ENOENT},
        {folder.path() / "dangling", ENOENT},
        {file / "below-a-file", ENOTDIR},
        {folder.path(), EISDIR},
        {folder.path() / "link-to-folder", EISDIR},
        {folder.path() / "link-to-zero", ENOTSUP},
        {"/dev/null", ENOTSUP},
        // Its plain open would wait for a writer for ever.
        {folder.path() / "fifo", ENOTSUP},
    };
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path.string());
        errno = 0;
        const int descriptor = Platform::openRegularFile(path.c_str());
        if (error == 0) {
            ASSERT_GE(descriptor, 0) << std::strerror(errno);
            char bytes[8] = {};
            EXPECT_EQ(::read(descriptor, bytes, sizeof bytes), 4);
            EXPECT_STREQ(bytes, "text");
            ::close(descriptor);
        } else {
            EXPECT_EQ(descriptor, -1);
            EXPECT_EQ(errno, error) << std::strerror(errno);
        }
    }
}

TEST(RegularFile, AWholeReadStopsAtTheSizeAskedForBeforeReadingAnything)
{
    TestSupport::TempFolder folder;
    const std::filesystem::path file = folder.write("file.txt", "0123456789");
    std::string bytes = "old";
    EXPECT_TRUE(Platform::readRegularFile(file.c_str(), 10, bytes));
    EXPECT_EQ(bytes, "0123456789");

    bytes = "old";
    errno = 0;
    EXPECT_FALSE(Platform::readRegularFile(file.c_str(), 9, bytes));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(bytes.empty());

    // From the descriptor's position on.
    const int descriptor = Platform::openRegularFile(file.c_str());
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::lseek(descriptor, 4, SEEK_SET), 4);
    EXPECT_TRUE(Platform::readToEnd(descriptor, 6, bytes));
    EXPECT_EQ(bytes, "456789");
    ::close(descriptor);

    // A file of 1 GiB (sparse) asked for in 1 MiB: refused, nothing read.
    const std::filesystem::path large = folder.write("large.bin", "");
    std::filesystem::resize_file(large, 1ull << 30);
    errno = 0;
    EXPECT_FALSE(Platform::readRegularFile(large.c_str(), 1u << 20, bytes));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_LT(bytes.capacity(), std::size_t{2} << 20);

    errno = 0;
    EXPECT_FALSE(Platform::readRegularFile("/dev/zero", 1u << 20, bytes));
    EXPECT_EQ(errno, ENOTSUP);
}

} // namespace
