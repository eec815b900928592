#!/usr/bin/env python3
"""Draws the design kit's symbol SVGs into src/OrlentisDesign/symbols/.

Every symbol is our own drawing on a 24-unit grid: black strokes of width 2 (SymbolIcon scales the
width with the font weight), black fills, and white where a filled shape has a hole (SymbolIcon
turns white into transparency). Run it again after adding or changing a drawing here.
"""
import math
import os
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src', 'OrlentisDesign', 'symbols')
B, W = '#000', '#fff'


def svg(*parts):
    return ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#000" '
            'stroke-width="2" stroke-linecap="round" stroke-linejoin="round">' + ''.join(parts) + '</svg>\n')


def line(x1, y1, x2, y2, color=B):
    return f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{color}"/>'


def poly(points, color=B, closed=False, fill='none'):
    pts = ' '.join(f'{x},{y}' for x, y in points)
    tag = 'polygon' if closed else 'polyline'
    return f'<{tag} points="{pts}" stroke="{color}" fill="{fill}"/>'


def path(d, color=B, fill='none', stroke=True):
    s = color if stroke else 'none'
    return f'<path d="{d}" stroke="{s}" fill="{fill}"/>'


def circle(cx, cy, r, color=B, fill='none', stroke=True):
    s = color if stroke else 'none'
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" stroke="{s}" fill="{fill}"/>'


def dot(cx, cy, r=1.25, color=B):
    return circle(cx, cy, r, color, fill=color, stroke=False)


def rect(x, y, w, h, rx=0, color=B, fill='none', stroke=True):
    s = color if stroke else 'none'
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" stroke="{s}" fill="{fill}"/>'


def group(scale, cx, cy, *parts, dx=0, dy=0):
    # Scales a drawing about (cx, cy) and keeps its strokes as thick as unscaled ones.
    inner = ''.join(parts).replace('stroke-width="2"', '')
    return (f'<g transform="translate({cx + dx} {cy + dy}) scale({scale}) translate({-cx} {-cy})" '
            f'stroke-width="{2 / scale:.3f}">{inner}</g>')


def arc(cx, cy, r, a0, a1, color=B):
    """An arc from angle a0 to a1 (degrees, clockwise on screen, 0 = right)."""
    x0, y0 = cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0))
    x1, y1 = cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1))
    large = 1 if (a1 - a0) % 360 > 180 else 0
    return path(f'M{x0:.2f} {y0:.2f} A{r} {r} 0 {large} 1 {x1:.2f} {y1:.2f}', color)


def arrowhead(x, y, angle, size=3.5, color=B):
    """An open arrowhead whose tip is at (x, y), pointing along `angle` degrees."""
    a = math.radians(angle)
    pts = []
    for side in (-1, 1):
        b = a + math.pi + side * math.radians(40)
        pts.append((x + size * math.cos(b), y + size * math.sin(b)))
    return poly([(round(pts[0][0], 2), round(pts[0][1], 2)), (x, y), (round(pts[1][0], 2), round(pts[1][1], 2))], color)


# Glyphs that stand alone and inside circles.
def g_check(c=B): return poly([(6, 12.5), (10, 16.5), (18, 7.5)], c)
def g_x(c=B): return line(7, 7, 17, 17, c) + line(17, 7, 7, 17, c)
def g_plus(c=B): return line(12, 6, 12, 18, c) + line(6, 12, 18, 12, c)
def g_minus(c=B): return line(6, 12, 18, 12, c)
def g_excl(c=B): return line(12, 6.5, 12, 13, c) + dot(12, 17, 1.3, c)
def g_info(c=B): return dot(12, 7.2, 1.3, c) + poly([(10, 11), (12, 11), (12, 17.5)], c) + line(10, 17.5, 14, 17.5, c)
def g_question(c=B): return path('M9 9a3 3 0 1 1 4.2 2.7c-.8.4-1.2 1-1.2 1.8V14', c) + dot(12, 17.3, 1.3, c)
def g_play(c=B): return path('M9.5 7.5v9l7-4.5z', c, fill=c)
def g_pause(c=B): return line(9.5, 8, 9.5, 16, c) + line(14.5, 8, 14.5, 16, c)
def g_stop(c=B): return rect(8.5, 8.5, 7, 7, 1, c, fill=c)
def g_arrow_down(c=B): return line(12, 6.5, 12, 17, c) + poly([(7.5, 12.5), (12, 17), (16.5, 12.5)], c)
def g_arrow_up(c=B): return line(12, 17.5, 12, 7, c) + poly([(7.5, 11.5), (12, 7), (16.5, 11.5)], c)
def g_pencil(c=B): return path('M8 16.5l1-3.5 6-6 2.5 2.5-6 6z', c) + line(13.5, 8.5, 16, 11, c)
def g_ellipsis(c=B): return dot(7, 12, 1.6, c) + dot(12, 12, 1.6, c) + dot(17, 12, 1.6, c)


def in_circle(glyph, filled=False):
    if filled:
        return svg(circle(12, 12, 10, B, fill=B, stroke=False), glyph(W))
    return svg(circle(12, 12, 10), group(0.85, 12, 12, glyph()))


def video(fill=False, scale=1.0, dx=0, dy=0):
    body = rect(2, 6.5, 13.5, 11, 2.5, fill=B if fill else 'none')
    lens = path('M15.5 10.5l6-3.5v10l-6-3.5z', fill=B if fill else 'none')
    if scale == 1.0:
        return body + lens
    return group(scale, 12, 12, body, lens, dx=dx, dy=dy)


def speaker(fill=True):
    return path('M3 9.5h3.5l5-4.5v14l-5-4.5H3z', fill=B if fill else 'none')


def person(cx=12, scale=1.0, fill=False):
    f = B if fill else 'none'
    head = circle(cx, 7.5, 3.8, fill=f)
    body = path(f'M{cx - 7.5} 21c0-4.5 3.4-7.5 7.5-7.5s7.5 3 7.5 7.5z', fill=f)
    return head + body


def shield():
    return 'M12 2.5l8 3v6c0 5-3.4 8.7-8 10.2-4.6-1.5-8-5.2-8-10.2v-6z'


def triangle_excl(fill=False):
    tri = path('M12 3.2l9.6 16.8H2.4z', fill=B if fill else 'none')
    return tri + g_excl(W if fill else B).replace('y1="6.5"', 'y1="9"').replace('y2="13"', 'y2="13.5"')


S = {}
S['circle'] = svg(circle(12, 12, 10))
S['checkmark'] = svg(poly([(4.5, 12.5), (9.5, 17.5), (19.5, 6.5)]))
S['xmark'] = svg(line(5.5, 5.5, 18.5, 18.5), line(18.5, 5.5, 5.5, 18.5))
S['plus'] = svg(line(12, 4, 12, 20), line(4, 12, 20, 12))
S['minus'] = svg(line(4, 12, 20, 12))
S['ellipsis'] = svg(dot(5, 12, 1.8), dot(12, 12, 1.8), dot(19, 12, 1.8))
S['chevron.right'] = svg(poly([(9, 4.5), (16.5, 12), (9, 19.5)]))
S['chevron.left'] = svg(poly([(15, 4.5), (7.5, 12), (15, 19.5)]))
S['chevron.up'] = svg(poly([(4.5, 15.5), (12, 8), (19.5, 15.5)]))
S['chevron.down'] = svg(poly([(4.5, 8.5), (12, 16), (19.5, 8.5)]))
S['arrow.right'] = svg(line(4, 12, 20, 12), poly([(14, 6), (20, 12), (14, 18)]))
S['arrow.up.right'] = svg(line(6, 18, 18, 6), poly([(8, 6), (18, 6), (18, 16)]))
S['arrow.clockwise'] = svg(arc(12, 12, 8, 350, 660), arrowhead(16, 5.07, 30))
S['arrow.triangle.2.circlepath'] = svg(arc(12, 12, 8, 200, 330), arrowhead(18.93, 8, 60, 3.2),
                                       arc(12, 12, 8, 20, 150), arrowhead(5.07, 16, 240, 3.2))
S['arrow.triangle.branch'] = svg(line(7, 21, 7, 10), path('M7 10c0-3 2-4 5-4h6'), poly([(15, 3), (18, 6), (15, 9)]),
                                 path('M7 14c0 2.5 2 4 5 4h6'), poly([(15, 15), (18, 18), (15, 21)]))
S['arrow.turn.up.left'] = svg(path('M20 20v-6a4 4 0 0 0-4-4H5'), poly([(9.5, 5.5), (5, 10), (9.5, 14.5)]))
S['arrow.turn.down.right'] = svg(path('M4 4v6a4 4 0 0 0 4 4h11'), poly([(14.5, 9.5), (19, 14), (14.5, 18.5)]))
S['arrow.up.and.down'] = svg(line(12, 3.5, 12, 20.5), poly([(7.5, 8), (12, 3.5), (16.5, 8)]),
                             poly([(7.5, 16), (12, 20.5), (16.5, 16)]))
S['arrow.left.and.right'] = svg(line(3.5, 12, 20.5, 12), poly([(8, 7.5), (3.5, 12), (8, 16.5)]),
                                poly([(16, 7.5), (20.5, 12), (16, 16.5)]))
S['arrow.down.right.and.arrow.up.left'] = svg(line(4, 4, 10.5, 10.5), poly([(10.5, 5), (10.5, 10.5), (5, 10.5)]),
                                              line(20, 20, 13.5, 13.5), poly([(13.5, 19), (13.5, 13.5), (19, 13.5)]))
S['arrow.up.and.down.righttriangle.up.righttriangle.down'] = svg(
    line(7, 4, 7, 20), poly([(3.5, 7.5), (7, 4), (10.5, 7.5)]), path('M14 5h6l-6 6z', fill=B),
    path('M14 19h6l-6-6z', fill=B))
S['arrow.left.and.right.righttriangle.left.righttriangle.right'] = svg(
    line(4, 7, 20, 7), poly([(7.5, 3.5), (4, 7), (7.5, 10.5)]), poly([(16.5, 3.5), (20, 7), (16.5, 10.5)]),
    path('M4 20l6-6v6z', fill=B), path('M20 20l-6-6v6z', fill=B))
S['rotate.right'] = svg(rect(3, 10, 11, 11, 2), path('M10 6.5h4a5 5 0 0 1 5 5v1.5'), poly([(16, 10.5), (19, 13.5), (22, 10.5)]),
                        poly([(12, 4), (9.5, 6.5), (12, 9)]))

for name, glyph in [('checkmark', g_check), ('xmark', g_x), ('plus', g_plus), ('exclamationmark', g_excl),
                    ('info', g_info), ('stop', g_stop), ('ellipsis', g_ellipsis)]:
    S[f'{name}.circle.fill'] = in_circle(glyph, filled=True)
for name, glyph in [('checkmark', g_check), ('xmark', g_x), ('plus', g_plus), ('minus', g_minus),
                    ('exclamationmark', g_excl), ('info', g_info), ('questionmark', g_question), ('play', g_play),
                    ('pause', g_pause), ('stop', g_stop), ('arrow.down', g_arrow_down), ('arrow.up', g_arrow_up),
                    ('pencil', g_pencil)]:
    S[f'{name}.circle'] = in_circle(glyph)
S['record.circle'] = svg(circle(12, 12, 10), dot(12, 12, 4.5))
S['exclamationmark.triangle'] = svg(triangle_excl())
S['exclamationmark.triangle.fill'] = svg(triangle_excl(fill=True))
S['questionmark.square.dashed'] = svg(
    '<rect x="3" y="3" width="18" height="18" rx="3" stroke="#000" stroke-dasharray="3 3"/>',
    group(0.8, 12, 12, g_question()))

S['video'] = svg(video())
S['video.fill'] = svg(video(fill=True))
S['video.slash'] = svg(video(), line(3, 3, 21, 21, W).replace('/>', ' stroke-width="4"/>'), line(3, 3, 21, 21))
S['video.badge.plus'] = svg(group(0.8, 12, 12, video(), dx=-2, dy=2.5), line(19, 2, 19, 8), line(16, 5, 22, 5))
S['camera'] = svg(path('M3 8.5a2 2 0 0 1 2-2h2.5l1.5-2.5h6l1.5 2.5H19a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z'),
                  circle(12, 13, 3.8))
S['web.camera'] = svg(circle(12, 10, 7), circle(12, 10, 2.5), line(12, 17, 12, 20.5), line(7.5, 21, 16.5, 21))
S['play.fill'] = svg(path('M7 4.5v15l12.5-7.5z', fill=B))
S['pause'] = svg(rect(6, 4.5, 3.5, 15, 1, fill=B), rect(14.5, 4.5, 3.5, 15, 1, fill=B))
S['play.rectangle'] = svg(rect(2, 4.5, 20, 15, 3), path('M10 9v6l5-3z', fill=B))
S['speaker.fill'] = svg(speaker(), path('M15 9.5a4 4 0 0 1 0 5'))
S['speaker.wave.2'] = svg(speaker(fill=False), path('M15 9.5a4 4 0 0 1 0 5'), path('M17.5 6.5a8 8 0 0 1 0 11'))
S['speaker.wave.2.fill'] = svg(speaker(), path('M15 9.5a4 4 0 0 1 0 5'), path('M17.5 6.5a8 8 0 0 1 0 11'))
S['speaker.slash'] = svg(speaker(fill=False), line(15, 9, 21, 15), line(21, 9, 15, 15))
S['speaker.slash.fill'] = svg(speaker(), line(15, 9, 21, 15), line(21, 9, 15, 15))
S['folder'] = svg(path('M3 7a2 2 0 0 1 2-2h4l2 2.5h8a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z'))
S['folder.fill'] = svg(path('M3 7a2 2 0 0 1 2-2h4l2 2.5h8a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z', fill=B))
S['house'] = svg(poly([(3, 11.5), (12, 3.5), (21, 11.5)]), path('M5.5 9.5V20h13V9.5'), path('M10 20v-5.5h4V20'))
S['trash'] = svg(line(3.5, 6, 20.5, 6), path('M9 6V4h6v2'), path('M5.5 6l1 14h11l1-14'), line(10, 10, 10, 16),
                 line(14, 10, 14, 16))
S['magnifyingglass'] = svg(circle(10.5, 10.5, 6.5), line(15.5, 15.5, 21, 21))
S['plus.magnifyingglass'] = svg(circle(10.5, 10.5, 6.5), line(15.5, 15.5, 21, 21), line(10.5, 7.5, 10.5, 13.5),
                                line(7.5, 10.5, 13.5, 10.5))
S['minus.magnifyingglass'] = svg(circle(10.5, 10.5, 6.5), line(15.5, 15.5, 21, 21), line(7.5, 10.5, 13.5, 10.5))
S['doc.text.magnifyingglass'] = svg(path('M13 21H6a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h7l5 5v3'), path('M13 3v5h5'),
                                    line(7.5, 11, 11, 11), line(7.5, 14.5, 10, 14.5), circle(16, 16, 3),
                                    line(18.2, 18.2, 21, 21))
S['clock'] = svg(circle(12, 12, 10), poly([(12, 6.5), (12, 12), (15.5, 14)]))
S['clock.arrow.circlepath'] = svg(arc(12, 12, 9, 190, 520), poly([(1, 9.5), (3.1, 12.8), (6, 10.2)]),
                                  poly([(12, 7.5), (12, 12), (15, 14)]))
S['network'] = svg(circle(12, 12, 10), '<ellipse cx="12" cy="12" rx="4.2" ry="10" stroke="#000"/>', line(2, 12, 22, 12),
                   path('M4 7h16M4 17h16'))
S['network.slash'] = svg(circle(12, 12, 10), '<ellipse cx="12" cy="12" rx="4.2" ry="10" stroke="#000"/>',
                         line(2, 12, 22, 12), line(3, 3, 21, 21, W).replace('/>', ' stroke-width="4"/>'), line(3, 3, 21, 21))
S['wifi.exclamationmark'] = svg(path('M2.5 9a14 14 0 0 1 13-3.5'), path('M6 12.5a9 9 0 0 1 8-2.2'),
                                path('M9.5 16a4 4 0 0 1 4-1'), dot(11.5, 19.5, 1.4), line(19.5, 7, 19.5, 14),
                                dot(19.5, 18.5, 1.4))
S['antenna.radiowaves.left.and.right'] = svg(circle(12, 10, 1.8), line(12, 12, 12, 21), path('M8 6.5a5 5 0 0 0 0 7'),
                                             path('M16 6.5a5 5 0 0 1 0 7'), path('M5 3.5a9.5 9.5 0 0 0 0 13'),
                                             path('M19 3.5a9.5 9.5 0 0 1 0 13'))
S['dot.radiowaves.left.and.right'] = svg(dot(12, 12, 2.2), path('M8 8.5a5 5 0 0 0 0 7'), path('M16 8.5a5 5 0 0 1 0 7'),
                                         path('M5 5.5a9.5 9.5 0 0 0 0 13'), path('M19 5.5a9.5 9.5 0 0 1 0 13'))
S['bolt'] = svg(path('M13.5 2.5L4.5 14h7l-1 7.5 9-11.5h-7z'))
S['bolt.fill'] = svg(path('M13.5 2.5L4.5 14h7l-1 7.5 9-11.5h-7z', fill=B))
S['star'] = svg(poly([(12.0, 3.3), (14.47, 9.4), (21.04, 9.86), (15.99, 14.1), (17.58, 20.49), (12.0, 17.0), (6.42, 20.49), (8.01, 14.1), (2.96, 9.86), (9.53, 9.4)], closed=True))
S['sparkle'] = svg(path('M12 2.5c.8 5 4.5 8.7 9.5 9.5-5 .8-8.7 4.5-9.5 9.5-.8-5-4.5-8.7-9.5-9.5 5-.8 8.7-4.5 9.5-9.5z', fill=B))
S['diamond'] = svg(path('M12 2.5l9.5 9.5-9.5 9.5-9.5-9.5z'))
S['envelope'] = svg(rect(2.5, 5, 19, 14, 2.5), poly([(3, 7), (12, 13.5), (21, 7)]))
S['paperplane'] = svg(path('M21.5 2.5L2.5 10l7.5 3.5 3.5 7.5z'), line(21.5, 2.5, 10, 13.5))
S['paperplane.fill'] = svg(path('M21.5 2.5L2.5 10l7.5 3.5 3.5 7.5z', fill=B), line(21.5, 2.5, 10, 13.5, W))
S['person.fill'] = svg(person(fill=True))
S['person.2'] = svg(group(0.85, 12, 12, person(9), dx=-2.5, dy=1.5), path('M15.5 3.8a3.8 3.8 0 0 1 0 7.4'),
                    path('M17.5 13.8c2.5.8 4.5 3.2 4.5 6.7'))
S['person.crop.circle'] = svg(circle(12, 12, 10), circle(12, 9.5, 3.5), path('M5.5 18.5c1.4-2.5 3.8-4 6.5-4s5.1 1.5 6.5 4'))
S['person.crop.circle.badge.exclamationmark'] = svg(
    path('M19.5 11.3A8.5 8.5 0 1 0 11.3 19.5'), circle(11, 9.5, 3), path('M5 16.8c1.3-2.2 3.4-3.4 5.8-3.4'),
    circle(18, 18, 5, fill=B, stroke=False), line(18, 15.3, 18, 18.5, W), dot(18, 20.6, 1.1, W))
S['photo'] = svg(rect(2.5, 4, 19, 16, 2.5), poly([(3, 17.5), (8.5, 12), (13, 16.5), (16, 13.5), (21, 18.5)]),
                 circle(16.5, 8.5, 1.6))
S['photo.on.rectangle'] = svg(path('M6 4.5V4a2 2 0 0 1 2-2h12a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2h-.5'),
                              rect(2, 7, 16, 14, 2), poly([(2.5, 18.5), (7, 14), (10.5, 17.5), (13, 15), (17.5, 19.5)]),
                              circle(13.5, 11, 1.3))
S['display'] = svg(rect(2, 3.5, 20, 13.5, 2), line(12, 17, 12, 20.5), line(7.5, 20.5, 16.5, 20.5))
S['desktopcomputer'] = svg(rect(2, 3, 20, 15, 2), line(2.5, 14, 21.5, 14), path('M10 18l-.5 3h5l-.5-3'),
                           line(8, 21, 16, 21))
S['laptopcomputer'] = svg(rect(4, 4.5, 16, 11, 1.8), path('M1.5 18.5h21l-1 1.5h-19z'))
S['appletv'] = svg(rect(2, 5, 20, 12, 2), line(8, 20, 16, 20))
S['menubar.rectangle'] = svg(rect(2, 4, 20, 16, 2.5), line(2.5, 8.5, 21.5, 8.5), dot(5.5, 6.3, 0.9))
S['macwindow'] = svg(rect(2, 4, 20, 16, 2.5), line(2.5, 8.5, 21.5, 8.5), dot(5.2, 6.3, 0.8), dot(7.6, 6.3, 0.8),
                    dot(10, 6.3, 0.8))
S['menubar.arrow.up.rectangle'] = svg(rect(2, 4, 20, 16, 2.5), line(2.5, 8.5, 21.5, 8.5), line(12, 17, 12, 11.5),
                                      poly([(9, 14), (12, 11), (15, 14)]))
S['rectangle.portrait.and.arrow.right'] = svg(path('M13 7V5a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2v-2'),
                                              line(9, 12, 21, 12), poly([(17.5, 8.5), (21, 12), (17.5, 15.5)]))
S['rectangle.grid.2x2'] = svg(rect(2.5, 3.5, 8, 7, 2), rect(13.5, 3.5, 8, 7, 2), rect(2.5, 13.5, 8, 7, 2),
                              rect(13.5, 13.5, 8, 7, 2))
S['square.grid.2x2'] = svg(rect(3, 3, 7.5, 7.5, 2), rect(13.5, 3, 7.5, 7.5, 2), rect(3, 13.5, 7.5, 7.5, 2),
                           rect(13.5, 13.5, 7.5, 7.5, 2))
S['square.stack.3d.up'] = svg(path('M12 2.5l9 4.5-9 4.5-9-4.5z'), poly([(3, 11.5), (12, 16), (21, 11.5)]),
                              poly([(3, 16), (12, 20.5), (21, 16)]))
S['square.and.arrow.up'] = svg(path('M8.5 9H6a1.5 1.5 0 0 0-1.5 1.5v9A1.5 1.5 0 0 0 6 21h12a1.5 1.5 0 0 0 1.5-1.5v-9A1.5 1.5 0 0 0 18 9h-2.5'),
                               line(12, 15, 12, 2.5), poly([(8, 6.5), (12, 2.5), (16, 6.5)]))
S['slider.horizontal.3'] = svg(line(3, 6, 21, 6), line(3, 12, 21, 12), line(3, 18, 21, 18),
                               circle(8, 6, 2.2, fill=W), circle(16, 12, 2.2, fill=W), circle(10, 18, 2.2, fill=W))
S['line.3.horizontal.decrease'] = svg(line(3, 6.5, 21, 6.5), line(6.5, 12, 17.5, 12), line(10, 17.5, 14, 17.5))
S['list.bullet'] = svg(dot(4.5, 6, 1.5), dot(4.5, 12, 1.5), dot(4.5, 18, 1.5), line(9, 6, 21, 6), line(9, 12, 21, 12),
                       line(9, 18, 21, 18))
S['lifepreserver'] = svg(circle(12, 12, 10), circle(12, 12, 4.2), line(5, 5, 9, 9), line(19, 5, 15, 9),
                         line(5, 19, 9, 15), line(19, 19, 15, 15))
S['shield.lefthalf.filled'] = svg(path(shield()), path('M12 2.5v19.2c-4.6-1.5-8-5.2-8-10.2v-6z', fill=B))
S['shield.slash'] = svg(path(shield()), line(3, 3, 21, 21, W).replace('/>', ' stroke-width="4"/>'), line(3, 3, 21, 21))
S['hand.raised'] = svg(path('M8 13V5.5a1.5 1.5 0 0 1 3 0V12m0-7.5V4a1.5 1.5 0 0 1 3 0v8m0-6.5a1.5 1.5 0 0 1 3 0V12'
                            'm0-3a1.5 1.5 0 0 1 3 0v6a7 7 0 0 1-7 7h-1a6 6 0 0 1-4.8-2.4L3.6 16a1.6 1.6 0 0 1 2.4-2L8 16'))
S['hand.raised.fill'] = svg(path('M8 16V5.5a1.5 1.5 0 0 1 3 0V4a1.5 1.5 0 0 1 3 0v1.5a1.5 1.5 0 0 1 3 0V9'
                                 'a1.5 1.5 0 0 1 3 0v6a7 7 0 0 1-7 7h-1a6 6 0 0 1-4.8-2.4L3.6 16a1.6 1.6 0 0 1 2.4-2z', fill=B))
S['eye.slash'] = svg(path('M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z'), circle(12, 12, 3),
                     line(3.5, 3.5, 20.5, 20.5, W).replace('/>', ' stroke-width="4"/>'), line(3.5, 3.5, 20.5, 20.5))
S['quote.opening'] = svg(path('M10 6c-3.5 1-5.5 3.5-5.5 7.5V18h5.5v-5.5H7c0-2.5 1-4 3-4.7z', fill=B),
                         path('M19.5 6c-3.5 1-5.5 3.5-5.5 7.5V18h5.5v-5.5h-3c0-2.5 1-4 3-4.7z', fill=B))
S['curlybraces'] = svg(path('M8 3.5c-2 0-3 1-3 3v2.5c0 1.5-.8 3-2 3 1.2 0 2 1.5 2 3v2.5c0 2 1 3 3 3'),
                       path('M16 3.5c2 0 3 1 3 3v2.5c0 1.5.8 3 2 3-1.2 0-2 1.5-2 3v2.5c0 2-1 3-3 3'))
S['dpad'] = svg(path('M9 3h6v6h6v6h-6v6H9v-6H3V9h6z'), path('M12 5.5l-1.2 1.8h2.4z', fill=B), path('M12 18.5l-1.2-1.8h2.4z', fill=B))
S['power'] = svg(line(12, 2.5, 12, 11), arc(12, 13, 8.5, -55, 235))
S['waveform'] = svg(line(3, 10, 3, 14), line(6.5, 7, 6.5, 17), line(10, 3.5, 10, 20.5), line(13.5, 8, 13.5, 16),
                    line(17, 5.5, 17, 18.5), line(20.5, 10, 20.5, 14))
S['waveform.path'] = svg(poly([(2, 12), (5, 12), (7, 6), (10, 19), (13, 3.5), (16, 17), (18, 9.5), (19.5, 12), (22, 12)]))
S['figure.walk'] = svg(circle(13.5, 4, 2, fill=B), path('M12.5 8l-2 6.5 3.5 2.5 1 5'), path('M10.5 14.5L8 21'),
                       path('M12.5 8l4 3.5 2.5.5'), path('M12.5 8L9 10l-1.5 3'))
S['car.side'] = svg(path('M2.5 16v-3.5l2-1 2.5-4.5h8l3.5 4.5 2.5 1V16'), line(2.5, 16, 5, 16), line(10, 16, 14, 16),
                    line(19, 16, 21.5, 16), circle(7.5, 16.5, 2.3), circle(16.5, 16.5, 2.3), line(11.5, 7.5, 11.5, 11.5),
                    line(5.5, 11.5, 20, 11.5))
S['heart.text.square'] = svg(rect(3, 3, 18, 18, 4),
                             path('M12 17s-5-3-5-6.5A2.5 2.5 0 0 1 12 9a2.5 2.5 0 0 1 5 1.5C17 14 12 17 12 17z', fill=B))
# A neutral sign-in glyph: a key. We draw no company's logo.
S['applelogo'] = svg(circle(8, 12, 4.5), line(12.5, 12, 21, 12), line(18, 12, 18, 15.5), line(21, 12, 21, 14.5))
S['visionpro'] = svg(path('M3 9.5c0-2 1.5-3 3.5-3h11c2 0 3.5 1 3.5 3v3c0 2.5-1.5 4.5-4 4.5-2 0-3-1.5-5-1.5s-3 1.5-5 1.5c-2.5 0-4-2-4-4.5z'))
S['watchos'] = svg(rect(6, 6, 12, 12, 3.5), path('M8.5 6l1-3.5h5l1 3.5'), path('M8.5 18l1 3.5h5l1-3.5'),
                   line(18.5, 11, 19.5, 11))

def gear():
    teeth = []
    for k in range(8):
        a = math.radians(k * 45)
        x1, y1 = 12 + 7.2 * math.cos(a), 12 + 7.2 * math.sin(a)
        x2, y2 = 12 + 10 * math.cos(a), 12 + 10 * math.sin(a)
        teeth.append(line(round(x1, 2), round(y1, 2), round(x2, 2), round(y2, 2)).replace('/>', ' stroke-width="3.2"/>'))
    return ''.join(teeth) + circle(12, 12, 7) + circle(12, 12, 3)


S['gearshape'] = svg(gear())
S['lock'] = svg(rect(4.5, 10.5, 15, 11, 2.5), path('M8 10.5V7a4 4 0 0 1 8 0v3.5'), dot(12, 16, 1.5))
S['lock.fill'] = svg(rect(4.5, 10.5, 15, 11, 2.5, fill=B), path('M8 10.5V7a4 4 0 0 1 8 0v3.5'), dot(12, 16, 1.5, W))
S['bell'] = svg(path('M6 16V11a6 6 0 0 1 12 0v5l2 2H4z'), path('M10 20.5a2 2 0 0 0 4 0'))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, text in sorted(S.items()):
        with open(os.path.join(OUT, name + '.svg'), 'w') as f:
            f.write(text)
    print(f'{len(S)} symbols', file=sys.stderr)


if __name__ == '__main__':
    main()
