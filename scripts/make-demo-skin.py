#!/usr/bin/env python3
"""Draws the demo skin's pictures and writes its cg.txt (GBK).

Everything is drawn here from geometry, with the standard library only, so
the demo package holds no picture from anywhere else. Run it from anywhere:
    python3 scripts/make-demo-skin.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "demo", "skin", "config")


# ---- PNG writing -------------------------------------------------------------

def write_png(path, width, height, pixels):
    """pixels: list of rows, each a bytearray of RGBA."""
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]  # straight RGBA 0..1

    def blend(self, x, y, rgb, a):
        if a <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        p = self.px[y * self.w + x]
        da = p[3]
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for i in range(3):
            p[i] = (rgb[i] * a + p[i] * da * (1 - a)) / oa
        p[3] = oa

    def fill(self, shape, color, x0=0, y0=0, x1=None, y1=None):
        """shape(x, y) -> (coverage 0..1, optional colour override)."""
        x1 = self.w if x1 is None else min(x1, self.w)
        y1 = self.h if y1 is None else min(y1, self.h)
        for y in range(max(y0, 0), y1):
            for x in range(max(x0, 0), x1):
                cov = shape(x + 0.5, y + 0.5)
                if cov > 0:
                    rgb = color(x, y) if callable(color) else color
                    self.blend(x, y, rgb, cov)

    def rows(self):
        out = []
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a < 1.0 / 255:
                    row += b"\x00\x00\x00\x00"  # fully transparent: alpha 0
                else:
                    row += bytes((round(r * 255), round(g * 255), round(b * 255), round(a * 255)))
            out.append(row)
        return out

    def save(self, name):
        write_png(os.path.join(OUT, name), self.w, self.h, self.rows())


def clamp(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def rounded_rect(x0, y0, x1, y1, r):
    def shape(x, y):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        d = math.hypot(x - cx, y - cy) - r
        return clamp(0.5 - d)
    return shape


def circle(cx, cy, r):
    return lambda x, y: clamp(0.5 - (math.hypot(x - cx, y - cy) - r))


def rect(x0, y0, x1, y1):
    return lambda x, y: 1.0 if x0 <= x < x1 and y0 <= y < y1 else 0.0


def ring(cx, cy, r, width):
    return lambda x, y: clamp(0.5 - abs(math.hypot(x - cx, y - cy) - r) + width / 2)


def segment(ax, ay, bx, by, width):
    def shape(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        d = math.hypot(x - (ax + t * dx), y - (ay + t * dy)) - width / 2
        return clamp(0.5 - d)
    return shape


def vgrad(y0, y1, c0, c1):
    def color(x, y):
        t = clamp((y - y0) / max(1, y1 - y0))
        return tuple(c0[i] + (c1[i] - c0[i]) * t for i in range(3))
    return color


def rgb(hexcolor):
    return tuple(int(hexcolor[i:i + 2], 16) / 255 for i in (1, 3, 5))


# ---- launcher picture: 858 x 597, transparent around its shape -----------------

def main1():
    c = Canvas(858, 597)
    # Emblem rising above the panel, then the panel itself.
    c.fill(circle(168, 168, 150), vgrad(18, 318, rgb("#ffcf5a"), rgb("#c2410c")), 10, 10, 330, 330)
    c.fill(rounded_rect(14, 150, 852, 592, 26), vgrad(150, 592, rgb("#1e3a5f"), rgb("#0b1526")), 0, 140, 858, 597)
    c.fill(ring(168, 168, 150, 3), rgb("#fde68a"), 10, 10, 330, 330)
    # Gold rim of the panel.
    inner = rounded_rect(18, 154, 848, 588, 22)
    outer = rounded_rect(14, 150, 852, 592, 26)
    c.fill(lambda x, y: clamp(outer(x, y) - inner(x, y)), rgb("#e0b84c"), 0, 140, 858, 597)
    # Header band behind the window buttons.
    c.fill(rounded_rect(290, 160, 842, 200, 10), vgrad(160, 200, rgb("#2c5282"), rgb("#1a365d")), 280, 150, 858, 210)
    # Frame around the page area (306, 206) 532 x 324.
    c.fill(rounded_rect(300, 200, 844, 536, 8), rgb("#e0b84c"), 290, 195, 858, 545)
    c.fill(rect(306, 206, 838, 530), rgb("#0b1526"), 300, 200, 844, 536)
    # Emblem artwork: a sword over a shield, drawn from strokes.
    c.fill(rounded_rect(108, 90, 228, 250, 40), vgrad(90, 250, rgb("#b91c1c"), rgb("#7f1d1d")), 100, 80, 240, 260)
    c.fill(segment(168, 60, 168, 270, 10), rgb("#f1f5f9"), 150, 50, 190, 290)
    c.fill(segment(138, 230, 198, 230, 12), rgb("#fbbf24"), 120, 215, 215, 245)
    # Decorative stars on the left part of the panel.
    for i, (sx, sy, r) in enumerate([(60, 380, 5), (120, 440, 3), (230, 400, 4), (90, 520, 4), (250, 540, 3)]):
        c.fill(circle(sx, sy, r), rgb("#fde68a"), sx - 8, sy - 8, sx + 8, sy + 8)
    c.fill(segment(40, 470, 280, 470, 2), rgb("#e0b84c"), 30, 460, 290, 480)
    c.save("main1.png")


# ---- launcher link buttons ----------------------------------------------------

def link_button(name, w, h, glyph, pressed):
    c = Canvas(w, h)
    top, bottom = (rgb("#1e40af"), rgb("#1e3a8a")) if pressed else (rgb("#3b82f6"), rgb("#1d4ed8"))
    c.fill(rounded_rect(0, 0, w, h, 5), vgrad(0, h, top, bottom))
    off = 1 if pressed else 0
    if glyph == "minimize":
        c.fill(segment(7, h - 8 + off, w - 7, h - 8 + off, 3), rgb("#ffffff"))
    else:
        c.fill(segment(8, 7 + off, w - 8, h - 7 + off, 3), rgb("#ffffff"))
        c.fill(segment(w - 8, 7 + off, 8, h - 7 + off, 3), rgb("#ffffff"))
    c.save(name)


# ---- game window sprite sheet: 260 x 120 --------------------------------------

FRAME_TOP = rgb("#2c5282")
FRAME_BOTTOM = rgb("#1a365d")
FRAME_EDGE = rgb("#e0b84c")

# (x, y, width, height, interval) of each gamePic, in configuration order.
PICS = [
    (0, 0, 6, 27, 0),      # 1 top-left corner
    (6, 0, 100, 27, 0),    # 2 title bar (stretched)
    (106, 0, 6, 27, 0),    # 3 top-right corner
    (112, 0, 3, 20, 0),    # 4 left border
    (115, 0, 3, 20, 0),    # 5 right border
    (118, 0, 4, 5, 0),     # 6 bottom-left corner
    (122, 0, 20, 3, 0),    # 7 bottom border
    (142, 0, 4, 5, 0),     # 8 bottom-right corner
    (0, 35, 28, 26, 1),    # 9 close: three frames below each other
    (28, 35, 28, 26, 1),   # 10 maximize
    (56, 35, 28, 26, 1),   # 11 restore
    (84, 35, 28, 26, 1),   # 12 minimize
    (112, 35, 28, 26, 1),  # 13 settings menu
    (140, 35, 28, 26, 1),  # 14 boss key
    (168, 35, 60, 26, 1),  # 15 text button (links, recharge)
]


def style():
    c = Canvas(228, 115)  # exactly what the pictures use
    title = vgrad(0, 27, FRAME_TOP, FRAME_BOTTOM)
    x, y, w, h, _ = PICS[0]
    c.fill(rect(x, y, x + w, y + h), title)
    c.fill(rect(x, y, x + 1, y + h), FRAME_EDGE)
    c.fill(rect(x, y, x + w, y + 1), FRAME_EDGE)
    x, y, w, h, _ = PICS[1]
    c.fill(rect(x, y, x + w, y + h), title)
    c.fill(rect(x, y, x + w, y + 1), FRAME_EDGE)
    x, y, w, h, _ = PICS[2]
    c.fill(rect(x, y, x + w, y + h), title)
    c.fill(rect(x + w - 1, y, x + w, y + h), FRAME_EDGE)
    c.fill(rect(x, y, x + w, y + 1), FRAME_EDGE)
    for i in (3, 4):  # borders: gold line on the outer side
        x, y, w, h, _ = PICS[i]
        c.fill(rect(x, y, x + w, y + h), FRAME_BOTTOM)
        edge = x if i == 3 else x + w - 1
        c.fill(rect(edge, y, edge + 1, y + h), FRAME_EDGE)
    for i in (5, 6, 7):
        x, y, w, h, _ = PICS[i]
        c.fill(rect(x, y, x + w, y + h), FRAME_BOTTOM)
        c.fill(rect(x, y + h - 1, x + w, y + h), FRAME_EDGE)
    c.fill(rect(118, 0, 119, 5), FRAME_EDGE)
    c.fill(rect(145, 0, 146, 5), FRAME_EDGE)

    glyphs = ["close", "maximize", "restore", "minimize", "menu", "boss", None]
    for (x, y, w, h, gap), glyph in zip(PICS[8:], glyphs):
        for state in range(3):  # normal, pressed, hover: the order the client cuts them in
            fy = y + state * (h + gap)
            base = [rgb("#1e4e8c"), rgb("#1e3a8a"), rgb("#3b82f6")][state]
            if glyph == "close":
                base = [rgb("#9b1c1c"), rgb("#7f1d1d"), rgb("#dc2626")][state]
            c.fill(rounded_rect(x + 1, fy + 1, x + w - 1, fy + h - 1, 4), base, x, fy, x + w, fy + h)
            c.fill(lambda px, py, x=x, fy=fy: clamp(rounded_rect(x + 1, fy + 1, x + w - 1, fy + h - 1, 4)(px, py) -
                                                  rounded_rect(x + 2, fy + 2, x + w - 2, fy + h - 2, 3)(px, py)),
                   FRAME_EDGE, x, fy, x + w, fy + h)
            cx, cy = x + w / 2, fy + h / 2 + (1 if state == 1 else 0)
            white = rgb("#ffffff")
            if glyph == "close":
                c.fill(segment(cx - 5, cy - 5, cx + 5, cy + 5, 2.2), white, x, fy, x + w, fy + h)
                c.fill(segment(cx + 5, cy - 5, cx - 5, cy + 5, 2.2), white, x, fy, x + w, fy + h)
            elif glyph == "maximize":
                sq = rounded_rect(cx - 6, cy - 5, cx + 6, cy + 5, 1)
                hole = rounded_rect(cx - 4, cy - 2, cx + 4, cy + 3, 0.5)
                c.fill(lambda px, py, sq=sq, hole=hole: clamp(sq(px, py) - hole(px, py)), white, x, fy, x + w, fy + h)
            elif glyph == "restore":
                for dx, dy in ((2, -2), (-2, 2)):
                    sq = rounded_rect(cx - 4 + dx, cy - 4 + dy, cx + 4 + dx, cy + 4 + dy, 1)
                    hole = rounded_rect(cx - 3 + dx, cy - 2 + dy, cx + 3 + dx, cy + 3 + dy, 0.5)
                    c.fill(lambda px, py, sq=sq, hole=hole: clamp(sq(px, py) - hole(px, py)), white,
                           x, fy, x + w, fy + h)
            elif glyph == "minimize":
                c.fill(segment(cx - 6, cy + 4, cx + 6, cy + 4, 2.4), white, x, fy, x + w, fy + h)
            elif glyph == "menu":
                for dy in (-4, 0, 4):
                    c.fill(segment(cx - 6, cy + dy, cx + 6, cy + dy, 1.8), white, x, fy, x + w, fy + h)
            elif glyph == "boss":
                c.fill(segment(cx - 6, cy - 2, cx, cy + 4, 2.2), white, x, fy, x + w, fy + h)
                c.fill(segment(cx, cy + 4, cx + 6, cy - 2, 2.2), white, x, fy, x + w, fy + h)
    c.save("style.png")


def logo():
    c = Canvas(22, 22)
    c.fill(circle(11, 11, 10.5), vgrad(0, 22, rgb("#ffcf5a"), rgb("#c2410c")))
    c.fill(segment(11, 3, 11, 19, 2.5), rgb("#ffffff"))
    c.fill(segment(6, 15, 16, 15, 2.5), rgb("#ffffff"))
    c.save("logo.png")


# ---- configuration ------------------------------------------------------------

CG_TXT = """\
; 演示游戏的微端配置。文本为 GBK 编码。
[global]
title=梦幻演示 微端
firstUrl=
gameheader=client://loadgame|
linkCount=3
menuCount=3
picCount=15
gameButtonCount =10
edgeImage1=1
edgeImage2=2
edgeImage3=3
edgeImage4=4
edgeImage5=5
edgeImage6=6
edgeImage7=7
edgeImage8=8
titleColor=16777215
loginCenterColor=12492
logx=4
logy=2
titlex= 30
titley=6
titleWidth=400
titleHeight=16
minGameWidth=800
minGameHeight=600
notityTitle=梦幻演示
notifyCloseTitle=退出游戏
clearFlashTitle=清理缓存
clearFlashMsg=将清除本机缓存的游戏网页文件，登录信息不受影响，游戏不会重新载入；之后用到的文件会重新下载。确定要清理吗？
closeMsg=确定要退出游戏吗？
server=127.0.0.1
port=8765
versionUrl=/update/version.txt
exeUrl=/update/Launcher
version=1.00
updateKey=RWSUwfBjPp2NeRwXXFCmAfRFyZt40Z46CHDtbAaSydpqBqJWqQStqWEa
delay=3

[link1]
type=2
x=800
y=168

[link2]
type=4
x=306
y=206
width=532
height=324
url=http://127.0.0.1:8765/login.html

[link3]
type=3
x=825
y=175

[menu1]
title=重新登陆(F5)
type=1
shortCut=5

[menu2]
title=清理
type=2

[menu3]
title=全屏(F11)
type=3
shortCut=11
"""


def cg_txt():
    text = CG_TXT
    for n, (x, y, w, h, gap) in enumerate(PICS, start=1):
        text += "\n[gamePic%d]\nx=%d\ny=%d\nwidth=%d\nheight=%d\ninterval=%d\ncount=%d\n" % (
            n, x, y, w, h, gap, 3 if gap else 1)
    buttons = [
        # x, y, type, image, shortCut, title, url, tips
        (-32, 1, 5, 9, 0, "", "", "关闭"),
        (-60, 1, 6, 10, 0, "", "", "最大化"),
        (-60, 1, 10, 11, 0, "", "", "还原"),
        (-88, 1, 7, 12, 0, "", "", "最小化"),
        (-116, 1, 11, 13, 0, "", "", "设置"),
        (-144, 1, 8, 14, 9, "", "", "老板键(F9)"),
        (-210, 1, 12, 15, 0, "充值", "http://127.0.0.1:8765/pay.html", "充值"),
        (-272, 1, 1, 15, 0, "官网", "http://127.0.0.1:8765/index.html", "打开官网"),
        (-334, 1, 1, 15, 0, "论坛", "http://127.0.0.1:8765/forum.html", "打开论坛"),
        (-396, 1, 1, 15, 0, "客服", "http://127.0.0.1:8765/help.html", "联系客服"),
    ]
    for n, (x, y, kind, image, key, title, url, tips) in enumerate(buttons, start=1):
        text += "\n[gamebutton%d]\nx=%d\ny=%d\ntype=%d\nimage=%d\n" % (n, x, y, kind, image)
        if key:
            text += "shortCut=%d\n" % key
        text += "title=%s\nurl=%s\ntips=%s\ncolor=16777215\n" % (title, url, tips)
    with open(os.path.join(OUT, "cg.txt"), "wb") as f:
        f.write(text.replace("\n", "\r\n").encode("gbk"))


def main():
    os.makedirs(OUT, exist_ok=True)
    cg_txt()
    logo()
    link_button("1_n.png", 24, 24, "minimize", False)
    link_button("1_d.png", 24, 24, "minimize", True)
    link_button("3_n.png", 26, 24, "close", False)
    link_button("3_d.png", 26, 24, "close", True)
    style()
    main1()


if __name__ == "__main__":
    main()
