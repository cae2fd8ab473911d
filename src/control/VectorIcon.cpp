/*
 * Holds the icon coordinates as constant data and binds them into the records that buttons draw. A
 * record is three pointers, in the order triangle, rectangle, lines, and a null pointer leaves
 * that part out. A line is its start point, its end point and its width, with y growing downwards.
 * The records do not copy the shapes, so the lists and arrays need static storage for as long as
 * an icon can be drawn.
 */
#include "control/VectorIcon.h"

#include <vector>

namespace Control {

namespace {

using Line = VectorIcon::Line;
using Lines = std::vector<Line>;

// The line lists are built when the program starts; the records only point
// at them, so their order of construction does not matter.
const Lines closeLines = {{0.3f, 0.3f, 0.7f, 0.7f, 0.15f}, {0.3f, 0.7f, 0.7f, 0.3f, 0.15f}};
// Each row pairs a stroke from x 0.4 to 0.8 with a dot at x 0.2 on the same y, so moving a row
// means changing two entries. In a box 40 high the strokes are 4 thick and the dots 7 across.
const Lines listLines = {
    {0.4f, 0.2f, 0.8f, 0.2f, 0.1f},   {0.4f, 0.5f, 0.8f, 0.5f, 0.1f},   {0.4f, 0.8f, 0.8f, 0.8f, 0.1f},
    {0.2f, 0.2f, 0.2f, 0.2f, 0.175f}, {0.2f, 0.5f, 0.2f, 0.5f, 0.175f}, {0.2f, 0.8f, 0.2f, 0.8f, 0.175f},
};
// The strokes cross at (0.6, 0.5). One spans 0.64 of the width and the other 0.36 of the height,
// so the arms are equal in a tall box: at 18 by 32 both are 11.52 long.
const Lines plusRightLines = {{0.6f, 0.32f, 0.6f, 0.68f, 0.15f}, {0.28f, 0.5f, 0.92f, 0.5f, 0.15f}};
const Lines minusLeftLines = {{0.15f, 0.5f, 0.7f, 0.5f, 0.15f}};
const Lines pauseLines = {{0.35f, 0.28f, 0.35f, 0.72f, 0.1f}, {0.65f, 0.28f, 0.65f, 0.72f, 0.1f}};
const Lines arrowUpLines = {
    {0.5f, 0.25f, 0.5f, 0.75f, 0.1f}, {0.5f, 0.25f, 0.3f, 0.45f, 0.1f}, {0.5f, 0.25f, 0.7f, 0.45f, 0.1f}};
const Lines folderLines = {
    {0.18f, 0.28f, 0.4f, 0.3f, 0.1f},   {0.4f, 0.28f, 0.5f, 0.38f, 0.1f},   {0.5f, 0.38f, 0.82f, 0.38f, 0.1f},
    {0.82f, 0.38f, 0.82f, 0.72f, 0.1f}, {0.18f, 0.72f, 0.82f, 0.72f, 0.1f}, {0.18f, 0.28f, 0.18f, 0.72f, 0.1f},
};
const Lines arrowLeftLines = {
    {0.25f, 0.5f, 0.75f, 0.5f, 0.1f}, {0.25f, 0.5f, 0.45f, 0.3f, 0.1f}, {0.25f, 0.5f, 0.45f, 0.7f, 0.1f}};
// The left arrow mirrored by x to 1 - x: the tip moves from 0.25 to 0.75 and the barb ends from
// 0.45 to 0.55. A change to one arrow needs the mirrored change in the other.
const Lines arrowRightLines = {
    {0.25f, 0.5f, 0.75f, 0.5f, 0.1f}, {0.75f, 0.5f, 0.55f, 0.3f, 0.1f}, {0.75f, 0.5f, 0.55f, 0.7f, 0.1f}};
const Lines doubleLeftLines = {{0.5f, 0.25f, 0.25f, 0.5f, 0.1f},
                               {0.25f, 0.5f, 0.5f, 0.75f, 0.1f},
                               {0.75f, 0.25f, 0.5f, 0.5f, 0.1f},
                               {0.5f, 0.5f, 0.75f, 0.75f, 0.1f}};
const Lines doubleRightLines = {{0.25f, 0.25f, 0.5f, 0.5f, 0.1f},
                                {0.5f, 0.5f, 0.25f, 0.75f, 0.1f},
                                {0.5f, 0.25f, 0.75f, 0.5f, 0.1f},
                                {0.75f, 0.5f, 0.5f, 0.75f, 0.1f}};
// The shaft begins at x 0.5, inside the triangle whose base is at 0.55, so that no gap shows
// between head and shaft.
const Lines skipStartLines = {{0.5f, 0.5f, 0.82f, 0.5f, 0.1f}, {0.22f, 0.22f, 0.22f, 0.78f, 0.1f}};
const Lines skipEndLines = {{0.18f, 0.5f, 0.5f, 0.5f, 0.1f}, {0.78f, 0.22f, 0.78f, 0.78f, 0.1f}};
const Lines plusLines = {{0.5f, 0.28f, 0.5f, 0.72f, 0.1f}, {0.28f, 0.5f, 0.72f, 0.5f, 0.1f}};

// Triangles: three points (x, y); rectangles: left, top, right, bottom.
constexpr float triangleDown[] = {0.2f, 0.3f, 0.8f, 0.3f, 0.5f, 0.75f};
constexpr float triangleUp[] = {0.2f, 0.7f, 0.8f, 0.7f, 0.5f, 0.25f};
constexpr float triangleLeft[] = {0.7f, 0.2f, 0.7f, 0.8f, 0.25f, 0.5f};
constexpr float triangleRight[] = {0.3f, 0.2f, 0.3f, 0.8f, 0.75f, 0.5f};
constexpr float square[] = {0.25f, 0.25f, 0.75f, 0.75f};
// The triangle's base at 0.6 and the bar's left edge at 0.7 leave a gap of 0.1; the forward pair
// keeps the same gap, mirrored.
constexpr float stepBackTriangle[] = {0.6f, 0.2f, 0.6f, 0.8f, 0.2f, 0.5f};
constexpr float stepBackBar[] = {0.7f, 0.2f, 0.8f, 0.8f};
constexpr float stepForwardTriangle[] = {0.4f, 0.2f, 0.4f, 0.8f, 0.8f, 0.5f};
constexpr float stepForwardBar[] = {0.2f, 0.2f, 0.3f, 0.8f};
constexpr float skipStartTriangle[] = {0.25f, 0.5f, 0.55f, 0.2f, 0.55f, 0.8f};
constexpr float skipEndTriangle[] = {0.75f, 0.5f, 0.45f, 0.2f, 0.45f, 0.8f};

} // namespace

// A const object at namespace scope has internal linkage by default. The extern declarations in
// the header make these visible to other sources, so the header must stay included here.
const VectorIcon IconClose{nullptr, nullptr, &closeLines};
const VectorIcon IconList{nullptr, nullptr, &listLines};
const VectorIcon IconTriangleDown{triangleDown, nullptr, nullptr};
const VectorIcon IconPlusRight{nullptr, nullptr, &plusRightLines};
const VectorIcon IconMinusLeft{nullptr, nullptr, &minusLeftLines};
const VectorIcon IconPause{nullptr, nullptr, &pauseLines};
const VectorIcon IconTriangleUp{triangleUp, nullptr, nullptr};
const VectorIcon IconTriangleLeft{triangleLeft, nullptr, nullptr};
const VectorIcon IconArrowUp{nullptr, nullptr, &arrowUpLines};
const VectorIcon IconFolder{nullptr, nullptr, &folderLines};
const VectorIcon IconArrowLeft{nullptr, nullptr, &arrowLeftLines};
const VectorIcon IconArrowRight{nullptr, nullptr, &arrowRightLines};
const VectorIcon IconTriangleRight{triangleRight, nullptr, nullptr};
const VectorIcon IconSquare{nullptr, square, nullptr};
const VectorIcon IconStepBack{stepBackTriangle, stepBackBar, nullptr};
const VectorIcon IconStepForward{stepForwardTriangle, stepForwardBar, nullptr};
const VectorIcon IconDoubleLeft{nullptr, nullptr, &doubleLeftLines};
const VectorIcon IconDoubleRight{nullptr, nullptr, &doubleRightLines};
const VectorIcon IconSkipStart{skipStartTriangle, nullptr, &skipStartLines};
const VectorIcon IconSkipEnd{skipEndTriangle, nullptr, &skipEndLines};
const VectorIcon IconPlus{nullptr, nullptr, &plusLines};

} // namespace Control
