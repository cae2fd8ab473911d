#!/usr/bin/python3
"""Draws the program's 32 x 32 interface icons into <id>-<name>.png.

Light glyphs on a transparent ground, drawn four times larger and scaled
down for smooth edges. Run it again after changing a drawing; the PNG files
are committed and compiled into the program.
"""

import math
import os

from PIL import Image, ImageDraw

SCALE = 4
SIZE = 32 * SCALE
WHITE = (255, 255, 255, 255)
GREY = (128, 128, 128, 255)
GREEN = (64, 208, 96, 255)
BLACK = (0, 0, 0, 255)


def s(*values):
    """Coordinates on the 32-pixel grid to the drawing grid."""
    return [v * SCALE for v in values]


def new():
    image = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    return image, ImageDraw.Draw(image)


def arrow(up):
    image, d = new()
    d.rectangle(s(2, 2, 30, 30), fill=BLACK)
    if up:
        d.polygon(s(16, 6, 26, 17, 20, 17, 20, 26, 12, 26, 12, 17, 6, 17), fill=WHITE)
    else:
        d.polygon(s(16, 26, 26, 15, 20, 15, 20, 6, 12, 6, 12, 15, 6, 15), fill=WHITE)
    return image


def camera(colour):
    image, d = new()
    d.rounded_rectangle(s(3, 11, 21, 25), radius=2 * SCALE, fill=colour)
    d.polygon(s(21, 16, 29, 11, 29, 25, 21, 20), fill=colour)
    d.ellipse(s(4, 3, 12, 11), outline=colour, width=2 * SCALE)
    d.ellipse(s(12, 3, 20, 11), outline=colour, width=2 * SCALE)
    return image


def repeat():
    image, d = new()
    d.arc(s(5, 5, 27, 27), 200, 340, fill=WHITE, width=3 * SCALE)
    d.arc(s(5, 5, 27, 27), 20, 160, fill=WHITE, width=3 * SCALE)
    d.polygon(s(27, 8, 28, 17, 20, 13), fill=WHITE)
    d.polygon(s(5, 24, 4, 15, 12, 19), fill=WHITE)
    return image


def speaker():
    image, d = new()
    d.polygon(s(4, 12, 10, 12, 17, 5, 17, 27, 10, 20, 4, 20), fill=WHITE)
    d.arc(s(13, 9, 23, 23), -50, 50, fill=WHITE, width=2 * SCALE)
    d.arc(s(11, 5, 28, 27), -50, 50, fill=WHITE, width=2 * SCALE)
    return image


def padlock(colour, closed):
    image, d = new()
    if closed:
        d.arc(s(9, 3, 23, 19), 180, 360, fill=colour, width=3 * SCALE)
        d.line(s(10.5, 11, 10.5, 15), fill=colour, width=3 * SCALE)
        d.line(s(21.5, 11, 21.5, 15), fill=colour, width=3 * SCALE)
    else:
        d.arc(s(15, 1, 29, 17), 180, 360, fill=colour, width=3 * SCALE)
        d.line(s(27.5, 9, 27.5, 15), fill=colour, width=3 * SCALE)
    d.rounded_rectangle(s(6, 14, 26, 29), radius=2 * SCALE, fill=colour)
    d.ellipse(s(14, 18, 18, 22), fill=(0, 0, 0, 0))
    return image


def scissors(colour):
    image, d = new()
    for x in range(2, 30, 4):
        d.line(s(x, 2, x + 2, 2), fill=colour, width=SCALE)
        d.line(s(x, 30, x + 2, 30), fill=colour, width=SCALE)
    for y in range(2, 30, 4):
        d.line(s(2, y, 2, y + 2), fill=colour, width=SCALE)
        d.line(s(30, y, 30, y + 2), fill=colour, width=SCALE)
    d.line(s(9, 7, 22, 20), fill=colour, width=2 * SCALE)
    d.line(s(23, 7, 10, 20), fill=colour, width=2 * SCALE)
    d.ellipse(s(5, 19, 12, 26), outline=colour, width=2 * SCALE)
    d.ellipse(s(20, 19, 27, 26), outline=colour, width=2 * SCALE)
    return image


def magnifier():
    image, d = new()
    d.ellipse(s(3, 3, 21, 21), outline=WHITE, width=3 * SCALE)
    d.line(s(18, 18, 28, 28), fill=WHITE, width=4 * SCALE)
    d.line(s(8, 12, 16, 12), fill=WHITE, width=2 * SCALE)
    d.line(s(12, 8, 12, 16), fill=WHITE, width=2 * SCALE)
    return image


def film():
    image, d = new()
    d.rectangle(s(6, 2, 26, 30), fill=WHITE)
    for y in range(4, 29, 5):
        d.rectangle(s(7.5, y, 9.5, y + 2), fill=(0, 0, 0, 0))
        d.rectangle(s(22.5, y, 24.5, y + 2), fill=(0, 0, 0, 0))
    d.rectangle(s(11.5, 4, 20.5, 14.5), fill=(0, 0, 0, 0))
    d.rectangle(s(11.5, 17.5, 20.5, 28), fill=(0, 0, 0, 0))
    return image


def picture():
    image, d = new()
    d.rectangle(s(3, 5, 29, 27), outline=WHITE, width=2 * SCALE)
    d.polygon(s(5, 25, 13, 14, 19, 21, 22, 18, 27, 25), fill=WHITE)
    d.ellipse(s(20, 8, 25, 13), fill=WHITE)
    return image


def chain(colour):
    image, d = new()
    link = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    ld = ImageDraw.Draw(link)
    ld.rounded_rectangle(s(2, 11, 18, 21), radius=5 * SCALE, outline=colour, width=3 * SCALE)
    ld.rounded_rectangle(s(14, 11, 30, 21), radius=5 * SCALE, outline=colour, width=3 * SCALE)
    return link.rotate(-45, resample=Image.BICUBIC)


def gear():
    image, d = new()
    c = 16
    points = []
    teeth = 8
    for i in range(teeth * 4):
        angle = (i / (teeth * 4)) * 2 * math.pi
        radius = 14 if (i % 4) in (1, 2) else 10.5
        points += s(c + radius * math.cos(angle), c + radius * math.sin(angle))
    d.polygon(points, fill=WHITE)
    d.ellipse(s(12, 12, 20, 20), fill=(0, 0, 0, 0))
    return image


def sparkles():
    image, d = new()

    def star(cx, cy, r):
        w = r * 0.28
        d.polygon(s(cx, cy - r, cx + w, cy - w, cx + r, cy, cx + w, cy + w, cx, cy + r, cx - w, cy + w, cx - r, cy,
                    cx - w, cy - w), fill=WHITE)

    star(13, 17, 11)
    star(24, 7, 5)
    star(25, 24, 4)
    return image


def letter_t():
    image, d = new()
    d.rectangle(s(5, 4, 27, 9), fill=WHITE)
    d.rectangle(s(13.5, 4, 18.5, 28), fill=WHITE)
    return image


def eyedropper():
    image, d = new()
    d.line(s(6, 26, 19, 13), fill=WHITE, width=3 * SCALE)
    d.polygon(s(4, 28, 5, 24, 8, 27), fill=WHITE)
    d.line(s(15, 10, 22, 17), fill=WHITE, width=3 * SCALE)
    d.ellipse(s(19, 4, 28, 13), fill=WHITE)
    return image


def clock():
    image, d = new()
    d.ellipse(s(3, 3, 29, 29), outline=WHITE, width=3 * SCALE)
    d.line(s(16, 16, 16, 8), fill=WHITE, width=2 * SCALE)
    d.line(s(16, 16, 22, 19), fill=WHITE, width=2 * SCALE)
    return image


def rgb_circles():
    layers = []
    for colour, box in (((255, 0, 0), (3, 2, 21, 20)), ((0, 255, 0), (11, 2, 29, 20)), ((0, 0, 255), (7, 11, 25, 29))):
        layer = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
        ImageDraw.Draw(layer).ellipse(s(*box), fill=colour + (200,))
        layers.append(layer)
    image = layers[0]
    for layer in layers[1:]:
        image = Image.alpha_composite(image, layer)
    return image


def program():
    """The program's own icon (the notification icon): a play sign on a
    blue rounded square."""
    image, d = new()
    d.rounded_rectangle(s(2, 2, 30, 30), radius=6 * SCALE, fill=(58, 120, 192, 255))
    d.polygon(s(12, 8, 25, 16, 12, 24), fill=WHITE)
    return image


def outlined_polygon(d, points):
    """A white polygon with a black outline, on the 32-pixel grid."""
    d.polygon(s(*points), fill=WHITE, outline=BLACK, width=SCALE)


def cursor_west_east():
    """Cursor 129 (hovering a slider button): a left and a right triangle
    about the hot spot (16, 9)."""
    image, d = new()
    outlined_polygon(d, (3, 9, 12, 3, 12, 15))
    outlined_polygon(d, (29, 9, 20, 3, 20, 15))
    return image


def cursor_cross():
    """Cursor 130 (dragging a slider button): a small cross centred on the
    hot spot (16, 9)."""
    image, d = new()
    outlined_polygon(d, (14, 3, 18, 3, 18, 7, 22, 7, 22, 11, 18, 11, 18, 15, 14, 15, 14, 11, 10, 11, 10, 7, 14, 7))
    return image


def cursor_north_south():
    """Cursor 143 (dragging a slider button of a list): an up and a down
    triangle joined by a black bar through the hot spot (16, 9)."""
    image, d = new()
    d.rectangle(s(14, 6, 18, 13), fill=BLACK)
    outlined_polygon(d, (16, 0, 23, 6, 9, 6))
    outlined_polygon(d, (16, 19, 23, 13, 9, 13))
    return image


ICONS = {
    107: ("program", program),
    129: ("cursor-west-east", cursor_west_east),
    130: ("cursor-cross", cursor_cross),
    143: ("cursor-north-south", cursor_north_south),
    133: ("arrow-up", lambda: arrow(True)),
    134: ("arrow-down", lambda: arrow(False)),
    136: ("camera-green", lambda: camera(GREEN)),
    137: ("camera-grey", lambda: camera(GREY)),
    138: ("camera-white", lambda: camera(WHITE)),
    141: ("repeat", repeat),
    142: ("speaker", speaker),
    144: ("padlock-closed", lambda: padlock(WHITE, True)),
    145: ("padlock-open", lambda: padlock(GREY, False)),
    147: ("clipping-white", lambda: scissors(WHITE)),
    148: ("clipping-grey", lambda: scissors(GREY)),
    149: ("magnifier", magnifier),
    150: ("film-strip", film),
    151: ("picture", picture),
    152: ("chain-white", lambda: chain(WHITE)),
    153: ("chain-grey", lambda: chain(GREY)),
    154: ("gear", gear),
    155: ("sparkles", sparkles),
    156: ("letter-t", letter_t),
    157: ("eyedropper", eyedropper),
    159: ("clock", clock),
    160: ("rgb-circles", rgb_circles),
}


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name in os.listdir(folder):
        if name.endswith(".png"):
            os.remove(os.path.join(folder, name))
    for number, (name, draw) in ICONS.items():
        image = draw().resize((32, 32), Image.LANCZOS)
        image.save(os.path.join(folder, f"{number}-{name}.png"), optimize=True)


if __name__ == "__main__":
    main()
