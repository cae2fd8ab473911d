/*
 * Wraps Qt's DOM classes so that callers see only standard types. SvgDocument owns the parsed
 * tree, and each SvgElement holds a handle into it, so attributes set through an element show up
 * in toXml. Navigation starts at root and goes on through firstChild and nextSibling until a null
 * element comes back.
 */
#include "platform/SvgDocument.h"
#include "platform/QtMainThread.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace Platform {

struct SvgElement::Impl {
    QDomElement element;
};

namespace {

// Runs before main() on the process's main thread; see QtMainThread.h.
[[maybe_unused]] const bool svgDocumentAnchorsQtMainThread = anchorQtMainThread();

// Leaves impl unset for a null DOM element, so that isNull needs to test only the pointer.
SvgElement wrap(const QDomElement& element)
{
    SvgElement wrapped;
    if (!element.isNull())
        wrapped.impl = std::make_unique<SvgElement::Impl>(SvgElement::Impl{element});
    return wrapped;
}

} // namespace

SvgElement::SvgElement() = default;
SvgElement::~SvgElement() = default;

// Makes a new Impl, but a copied QDomElement still refers to the same node, so a change through
// either copy is seen by both.
SvgElement::SvgElement(const SvgElement& other) : impl(other.impl ? std::make_unique<Impl>(*other.impl) : nullptr) {}

SvgElement& SvgElement::operator=(const SvgElement& other)
{
    if (this != &other)
        impl = other.impl ? std::make_unique<Impl>(*other.impl) : nullptr;
    return *this;
}

bool SvgElement::isNull() const
{
    return !impl;
}

bool SvgElement::hasAttribute(const char* name) const
{
    return impl && impl->element.hasAttribute(QString::fromUtf8(name));
}

std::string SvgElement::attribute(const char* name) const
{
    if (!impl)
        return {};
    return impl->element.attribute(QString::fromUtf8(name)).toStdString();
}

void SvgElement::setAttribute(const char* name, const std::string& value)
{
    if (impl)
        impl->element.setAttribute(QString::fromUtf8(name), QString::fromStdString(value));
}

SvgElement SvgElement::firstChild() const
{
    return impl ? wrap(impl->element.firstChildElement()) : SvgElement();
}

SvgElement SvgElement::nextSibling() const
{
    return impl ? wrap(impl->element.nextSiblingElement()) : SvgElement();
}

struct SvgDocument::Impl {
    QDomDocument document;
};

SvgDocument::SvgDocument() : impl_(std::make_unique<Impl>()) {}
SvgDocument::~SvgDocument() = default;

bool SvgDocument::parse(std::string_view content)
{
    // Read in place: the bytes stay the caller's for the parse.
    const QByteArray bytes = QByteArray::fromRawData(content.data(), static_cast<qsizetype>(content.size()));
    // Parsed into a local first, so that a failed parse leaves the previous document in place.
    QDomDocument document;
    // Namespace processing keeps "svg" as the local name whatever prefix the
    // file uses for the SVG namespace.
    if (!document.setContent(bytes, true))
        return false;
    if (document.documentElement().localName() != QStringLiteral("svg"))
        return false;
    impl_->document = document;
    return true;
}

SvgElement SvgDocument::root() const
{
    // Before a successful parse the document is empty, and this gives a null element.
    return wrap(impl_->document.documentElement());
}

std::string SvgDocument::toXml() const
{
    // An indent of -1 adds no whitespace, so text content isn't altered by formatting.
    return impl_->document.toByteArray(-1).toStdString();
}

} // namespace Platform
