#pragma once

// The vector icons of icon buttons: static records of a triangle, a
// rectangle and round-capped lines in fractions (0..1) of the drawing box,
// drawn with Media::RenderTarget::drawIcon scaled to the button. They take
// the colour of the brush they are drawn with and stay sharp at any size.
// Line widths are fractions of the box height, so an icon drawn into a wide
// box keeps its line weight; a zero-length line is a round dot.

#include "media/RenderTarget.h"

namespace Control {

using VectorIcon = Media::IconShape;

extern const VectorIcon IconClose;
extern const VectorIcon IconList;
extern const VectorIcon IconTriangleDown;
extern const VectorIcon IconPlusRight; // off centre, towards the right (slider input)
extern const VectorIcon IconMinusLeft; // off centre, towards the left (slider input)
extern const VectorIcon IconPause;
extern const VectorIcon IconTriangleUp;
extern const VectorIcon IconTriangleLeft;
extern const VectorIcon IconArrowUp;
extern const VectorIcon IconFolder;
extern const VectorIcon IconArrowLeft;
extern const VectorIcon IconArrowRight;
extern const VectorIcon IconTriangleRight;
extern const VectorIcon IconSquare;
extern const VectorIcon IconStepBack;
extern const VectorIcon IconStepForward;
extern const VectorIcon IconDoubleLeft;
extern const VectorIcon IconDoubleRight;
extern const VectorIcon IconSkipStart;
extern const VectorIcon IconSkipEnd;
extern const VectorIcon IconPlus;

} // namespace Control
