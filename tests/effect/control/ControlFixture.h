#pragma once

// The filter-test services and the 2-D drawing service that the figures and
// the transition wipes are drawn with.

#include "media/Direct2DService.h"

#include "support/FilterTest.h"

namespace ControlTest {

class ControlFixture : public TestSupport::FilterTest {
protected:
    static void SetUpTestSuite()
    {
        FilterTest::SetUpTestSuite();
        direct2D_ = new Media::Direct2DService;
    }
    static void TearDownTestSuite()
    {
        delete direct2D_;
        direct2D_ = nullptr;
        FilterTest::TearDownTestSuite();
    }

private:
    static inline Media::Direct2DService* direct2D_ = nullptr;
};

} // namespace ControlTest
