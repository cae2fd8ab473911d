#pragma once

// A small effect for the tests: a filter with items chosen per test, and a
// stand-in for a number item whose text form is whatever it was given.

#include "effect/EffectBase.h"

#include <stdexcept>
#include <string>

namespace EffectTest {

class FixedTextItem : public Effect::EffectItem {
public:
    FixedTextItem(ItemList& owner, std::wstring name, std::string text)
        : EffectItem(owner, Effect::ItemKind::Number, std::move(name)), text(std::move(text))
    {
    }
    void copyFrom(const EffectItem& other) override { text = other.to<FixedTextItem>().text; }
    bool isEqual(const EffectItem& other) const override { return text == other.to<FixedTextItem>().text; }
    std::unique_ptr<EffectItem> clone() const override { throw std::logic_error("not used"); }
    std::string toString() const override { return text; }
    // Refuses the text "bad", as an item does for a value it cannot read.
    void fromString(const std::string& value) override
    {
        if (value == "bad")
            throw std::invalid_argument("invalid stoi argument");
        text = value;
    }
    std::string text;
};

class TestFilter : public Effect::EffectBase {
public:
    TestFilter() : EffectBase(L"テストフィルタ", Effect::EffectType::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestFilter>(); }
};

} // namespace EffectTest
