// Vertex buffers: creation takes the record count and stride and replaces
// the GPU buffer there was; a failed creation names its call and leaves no
// buffer behind.

#include "media/VertexBufferCommon.h"

#include "support/GpuServices.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

using testing::AllOf;
using testing::HasSubstr;
using TestSupport::thrownText;

using VertexBufferCommonTest = TestSupport::GpuTest;

TEST_F(VertexBufferCommonTest, CreateTakesCountAndStrideAndReplacesTheBuffer)
{
    Media::VertexBufferCommon records;
    const Media::XYZ_UV corners[3] = {{-1, -1, 0, 0, 0, 1, 0}, {3, -1, 0, 1, 0, 1, 0}, {-1, 3, 0, 0, 1, 1, 0}};
    records.create(corners, 3, sizeof corners[0]);
    EXPECT_EQ(records.count, 3u);
    EXPECT_EQ(records.stride, 28u);
    ASSERT_NE(records.buffer, nullptr);
    EXPECT_EQ(records.buffer->size(), 84u);

    records.create(nullptr, 4, 12);
    EXPECT_EQ(records.count, 4u);
    EXPECT_EQ(records.stride, 12u);
    ASSERT_NE(records.buffer, nullptr);
    EXPECT_EQ(records.buffer->size(), 48u);
}

TEST_F(VertexBufferCommonTest, AFailedCreationNamesTheCallAndLeavesNoBuffer)
{
    Media::VertexBufferCommon records;
    records.create(nullptr, 4, 12);
    ASSERT_NE(records.buffer, nullptr);
    // count × stride beyond what a GL buffer size can express.
    EXPECT_THAT(thrownText([&] { records.create(nullptr, 0xFFFFFFFFu, 0x80000001u); }),
                AllOf(HasSubstr("Direct3DService::Get().device->CreateBuffer"),
                      HasSubstr("Media::VertexBufferCommon::create")));
    EXPECT_EQ(records.buffer, nullptr);
    EXPECT_EQ(records.count, 0xFFFFFFFFu);
    EXPECT_EQ(records.stride, 0x80000001u);
}

} // namespace
