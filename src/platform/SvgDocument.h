#pragma once

// An SVG document as an element tree: parsed from a file's bytes, read and changed
// attribute by attribute, and written back as XML text for drawing
// (ImageDrawTarget::drawSvg). Attribute values are handed over as they stand
// in the file; their meaning (paints, lengths) is the caller's.

#include <memory>
#include <string>
#include <string_view>

namespace Platform {

// One element of a document; a null element stands for "none". Copies refer
// to the same element.
class SvgElement {
public:
    SvgElement();
    ~SvgElement();
    SvgElement(const SvgElement& other);
    SvgElement& operator=(const SvgElement& other);

    bool isNull() const;
    // True when the element itself specifies the attribute.
    bool hasAttribute(const char* name) const;
    // The attribute's text (UTF-8), empty when not specified.
    std::string attribute(const char* name) const;
    void setAttribute(const char* name, const std::string& value);
    // The first child element, or a null element.
    SvgElement firstChild() const;
    // The next sibling element, or a null element.
    SvgElement nextSibling() const;

    struct Impl;
    std::unique_ptr<Impl> impl;
};

class SvgDocument {
public:
    SvgDocument();
    ~SvgDocument();
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;

    // Parses a file's whole content, which the caller has read; false when
    // it is not well-formed XML or its root is not an "svg" element.
    bool parse(std::string_view content);
    SvgElement root() const;
    // The document as XML text (UTF-8), with every change made so far.
    std::string toXml() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
