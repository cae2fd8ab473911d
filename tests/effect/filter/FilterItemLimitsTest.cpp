// Every built-in video filter of the registry, each of its number items fed
// values far past its limits, as a script movement or a curve may hand them
// over: the image never grows beyond what the item's own range can ask, and
// it holds no value that is not finite.

#include "effect/MovementBase.h"
#include "system/StringHelper.h"

#include "support/FilterTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using TestSupport::Picture;

// Gives one value wherever it is asked, whatever the item's limits.
class FixedMovement final : public Effect::MovementBase {
public:
    FixedMovement() : MovementBase(L"固定値", -1, -1, -1, 0, 0, 0, 0) {}
    double getValue(const Effect::EffectItemNumber&, const Effect::SectionPosition&,
                    const Render::RenderObject&) const override
    {
        return value;
    }
    double value = 0.0;
};

struct Outcome {
    bool drawn = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Set for small outputs only: reading back a large one takes long.
    bool finite = true;
    std::string failure;
};

class FilterItemLimitsTest : public TestSupport::FigureFilterTest {
protected:
    static bool isAngle(const std::wstring& name)
    {
        return name == L"角度" || name == L"回転" || name == L"基準角" || name == L"色相";
    }

    static Outcome runWith(Effect::EffectBase& filter, const Picture& input)
    {
        Outcome outcome;
        Render::RenderObject context;
        try {
            auto output = filter.filterVideo(context, upload(input));
            if (!output)
                return outcome;
            outcome.drawn = true;
            outcome.width = output->getWidth();
            outcome.height = output->getHeight();
            if (static_cast<std::uint64_t>(outcome.width) * outcome.height <= 64 * 64) {
                const Picture picture = readBack(*output);
                outcome.finite = std::all_of(picture.rgba.begin(), picture.rgba.end(),
                                             [](float value) { return std::isfinite(value); });
            }
        } catch (const std::exception& failure) {
            outcome.failure = failure.what();
        }
        return outcome;
    }
};

// Each item's range is narrowed to a few units around its default for the
// test: the filter must hold a value to the item's own limits, whatever they
// are, and the images stay tiny (a blur's real limit would make thousands
// of pixels).
TEST_F(FilterItemLimitsTest, NoItemPastItsLimitsGrowsTheImageBeyondWhatItsRangeCanAsk)
{
    const Picture input = randomPicture(8, 6, 41);
    const double distances[] = {1e6, 1e30};
    FixedMovement fixed;
    std::vector<std::wstring> names;
    for (const auto& [name, define] : effects().getEffects())
        names.push_back(name);
    std::sort(names.begin(), names.end());
    std::size_t filters = 0;
    for (const std::wstring& name : names) {
        const std::shared_ptr<Effect::EffectBase> filter = effects().findEffect(name).createEffect();
        if (!filter || filter->type != Effect::EffectType::Filter || (filter->media & Effect::EffectMedia::Video) == 0)
            continue;
        ++filters;
        for (Effect::EffectItem* item : filter->items) {
            auto* number = dynamic_cast<Effect::EffectItemNumber*>(item);
            if (number == nullptr)
                continue;
            SCOPED_TRACE(System::toUtf8String(name) + " / " + System::toUtf8String(number->name));
            const Effect::MovementBase* ownMovement = number->movement;
            const std::int32_t ownMin = number->minValue;
            const std::int32_t ownMax = number->maxValue;
            // An angle's range spans whole turns: every direction is inside
            // it, so a turn around the default is what it can ask.
            const bool angle = isAngle(number->name);
            const std::int32_t reach = 4 * number->denominator;
            if (!angle) {
                number->minValue = std::max(ownMin, number->defaultValue - reach);
                number->maxValue = std::min(ownMax, number->defaultValue + reach);
            }
            number->movement = &fixed;
            const double low = static_cast<double>(number->minValue) / number->denominator;
            const double high = static_cast<double>(number->maxValue) / number->denominator;
            const double standard = static_cast<double>(number->defaultValue) / number->denominator;
            std::vector<double> asked = {low, standard, high};
            if (angle) {
                asked.clear();
                for (int degrees = -180; degrees < 180; degrees += 15)
                    asked.push_back(standard + degrees);
            }

            // What the range can ask: its ends and its default.
            std::uint32_t widest = 0;
            std::uint32_t tallest = 0;
            for (double value : asked) {
                fixed.value = value;
                const Outcome inside = runWith(*filter, input);
                EXPECT_EQ(inside.failure, "") << "at " << fixed.value;
                widest = std::max(widest, inside.width);
                tallest = std::max(tallest, inside.height);
            }
            for (double distance : distances) {
                for (double value : {low - distance, high + distance}) {
                    fixed.value = value;
                    const Outcome past = runWith(*filter, input);
                    EXPECT_EQ(past.failure, "") << "at " << value;
                    EXPECT_LE(past.width, widest) << "at " << value;
                    EXPECT_LE(past.height, tallest) << "at " << value;
                    EXPECT_TRUE(past.finite) << "at " << value;
                }
            }
            number->movement = ownMovement;
            number->minValue = ownMin;
            number->maxValue = ownMax;
        }
    }
    EXPECT_GT(filters, 40u) << "the registry's built-in video filters";
}

} // namespace
