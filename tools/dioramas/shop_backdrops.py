#!/usr/bin/env python3
"""Paints the shop's sky-ring backdrops: one seamless panorama per world theme of the backdrop
table (assets/Gruvel/Dioramas/Backgrounds/Backdrop_<name>.jpg), read by the shop's
DioramaBackgroundLoader and wrapped once around the inside of the sky ring.

The table names the pictures by world theme index (0 "Forest", 1 "Desert", ... 13 "Outback"): each
picture is painted for the theme at that index of assets/Gruvel/ThemeSet.json, from that theme's
own colours (fog, ambient sky, equator and ground, the warm and cool tints) and its state flags
(snow, desert, coast, fog, forest, autumn, farm, flowers, dusk, ice), so the shop's horizon
matches the world the player drives through. Themes past the table get no picture.

The panorama covers the ring (130 units around the shop's camera) from 34.5 units below the
camera's height to 70.5 above: the horizon lies a third of the way up, and the band the camera
sees (10 degrees below the horizon to 15 above) takes half the picture. Columns run once around
the ring, and every shape is a sum of whole-period waves, so the two edges meet without a seam.
Shapes are seeded by the picture's name: running it again writes the same files.

Needs numpy and Pillow (Debian: python3-numpy, python3-pil). Run from the repository root:
    python3 tools/dioramas/shop_backdrops.py            # writes the pictures
    python3 tools/dioramas/shop_backdrops.py --check    # exit 1 when a written picture differs
"""
import io
import json
import multiprocessing
import os
import sys
import zlib

import numpy as np
from PIL import Image

OUT = "assets/Gruvel/Dioramas/Backgrounds"
THEME_SET = "assets/Gruvel/ThemeSet.json"
# The backdrop table, by world theme index.
NAMES = ["Forest", "Desert", "Snow", "Acid", "Apoc", "Halloween", "Xmas", "China", "Japan", "Noir", "Retro", "Indy",
         "July", "Outback"]
W, H = 3072, 400
RADIUS, BELOW, ABOVE = 130.0, 34.5, 70.5  # the ring around the camera, in world units
HORIZON = int(round(H * ABOVE / (BELOW + ABOVE)))  # row of the camera's height


def rows_up(degrees):
    """How many rows above the horizon a point seen `degrees` above it lies on the ring."""
    return np.tan(np.radians(degrees)) * RADIUS / (BELOW + ABOVE) * H
QUALITY = 88


def rgb(hex_colour):
    h = hex_colour.lstrip("#")
    return np.array([int(h[i:i + 2], 16) for i in (0, 2, 4)], dtype=np.float64) / 255.0


def mix(a, b, t):
    return a * (1 - t) + b * t


def deepen(c, amount):
    """A deeper, more saturated version of a pale colour (the zenith of a pale horizon)."""
    grey = c.mean()
    return np.clip(mix(c, (c - grey) * 2.2 + grey, amount) * (1 - 0.25 * amount), 0, 1)


class Waves:
    """Seamless noise along the ring: a sum of sines of whole periods with seeded phases."""

    def __init__(self, rng, octaves=((2, 1.0), (3, 0.7), (5, 0.5), (9, 0.3), (17, 0.16), (33, 0.08), (65, 0.04))):
        self.terms = [(f, a, rng.uniform(0, 2 * np.pi), rng.uniform(0.7, 1.3)) for f, a in octaves]

    def __call__(self, t, scale=1.0):
        out = np.zeros_like(t)
        total = 0.0
        for f, a, phase, jitter in self.terms:
            k = max(1, int(round(f * scale * jitter)))
            out += a * np.sin(k * t + phase)
            total += a
        return out / total


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0, 1)
    return t * t * (3 - 2 * t)


BLUE = np.array([0.36, 0.58, 0.9])
GRASS = np.array([0.36, 0.56, 0.22])


class Painter:
    def __init__(self, name, theme):
        self.name = name
        self.rng = np.random.default_rng(zlib.crc32(name.encode()))
        self.flags = set(theme.get("stateFlags", []))
        self.fog = rgb(theme["fogColor"])
        self.sky = rgb(theme["ambientSkyColor"])
        self.equator = rgb(theme["ambientEquatorColor"])
        self.ground = rgb(theme["ambientGroundColor"])
        self.warm = rgb(theme.get("goochWarmColor", "#fff6d8"))
        self.cool = rgb(theme.get("goochCoolColor", "#4a6a7a"))
        self.dusk = "dusk" in self.flags or ("coast" in self.flags and self.fog[0] > self.fog[2] + 0.1)
        self.img = np.zeros((H, W, 3))
        self.t = np.linspace(0, 2 * np.pi, W, endpoint=False)
        self.rows = np.arange(H, dtype=np.float64)[:, None]
        # Distance from the picture's middle around the ring (the middle faces the shop's camera).
        self.du = np.minimum(np.abs(self.t - np.pi), 2 * np.pi - np.abs(self.t - np.pi))[None, :]

    # ---- sky ----

    def paint_sky(self):
        horizon = mix(self.fog, np.ones(3), 0.15)
        if self.dusk:
            zenith = mix(deepen(self.sky, 0.6), self.cool, 0.5)
        elif "fog" in self.flags:
            zenith = mix(deepen(self.sky, 0.5), self.fog, 0.35)
        else:
            # A warm or pale ambient sky still has a blue zenith; the warmth stays at the horizon.
            warmth = np.clip((self.sky[0] - self.sky[2]) * 4, 0, 1)
            zenith = deepen(mix(self.sky, BLUE, 0.35 + 0.4 * warmth), 0.8)
        up = np.clip((HORIZON - self.rows) / rows_up(24), 0, 1)  # 0 at the horizon
        sky = mix(horizon[None, None, :], zenith[None, None, :], (up ** 0.7)[:, :, None])
        sky = np.broadcast_to(sky, (H, W, 3)).copy()
        glow_colour = mix(self.warm, np.array([1.0, 0.7, 0.42]), 0.65 if self.dusk else 0.1)
        strength = 0.8 if self.dusk else 0.3
        height = np.maximum(HORIZON - self.rows, 0) / rows_up(10 if self.dusk else 14)
        glow = np.exp(-(self.du / (0.7 if self.dusk else 1.0)) ** 2) * np.exp(-height ** 2) * strength
        sky = mix(sky, glow_colour[None, None, :], glow[:, :, None])
        if self.dusk:
            sun = np.exp(-((self.du * W / (2 * np.pi)) ** 2 + (self.rows - HORIZON + rows_up(3.2)) ** 2) / 150.0)
            sky = mix(sky, np.array([1.0, 0.93, 0.75])[None, None, :], np.clip(sun * 1.4, 0, 1)[:, :, None])
        self.img[:] = sky
        self.paint_clouds()

    def paint_clouds(self):
        hazy = "fog" in self.flags
        count = 4 if hazy else 8
        white = mix(np.ones(3), self.warm, 0.45 if self.dusk else 0.1)
        if hazy:
            white = mix(white, self.fog, 0.5)
        shade = mix(white, mix(self.cool, self.fog, 0.4), 0.45)
        for _ in range(count):
            centre = HORIZON - rows_up(self.rng.uniform(3.5, 20))
            thickness = self.rng.uniform(4, 9) * (1 + (HORIZON - centre) / HORIZON)
            n = Waves(self.rng, ((3, 1.0), (7, 0.6), (13, 0.35), (29, 0.2)))(self.t)
            cover = smoothstep(0.3, 0.8, n + self.rng.uniform(-0.15, 0.1))[None, :]
            puff = (Waves(self.rng, ((41, 1.0), (83, 0.5), (167, 0.25)))(self.t) * 0.5 + 0.5)[None, :]
            dy = (self.rows - centre) / (thickness * (0.6 + 0.9 * puff))
            body = np.exp(-np.maximum(dy, -dy * 1.6) ** 2) * cover * (0.55 if hazy else 0.85)
            colour = mix(white[None, None, :], shade[None, None, :], np.clip(dy * 0.6 + 0.4, 0, 1)[:, :, None])
            self.img[:] = mix(self.img, colour, body[:, :, None])

    # ---- land ----

    def ridge(self, base, height, scale=1.0, sharp=False, mesa=False):
        """A ridge line as a row per column: `base` and `height` in degrees above the horizon."""
        n = Waves(self.rng)(self.t, scale) * 0.5 + 0.5
        if sharp:
            n = 1 - np.abs(Waves(self.rng)(self.t, scale * 1.3))
            n = n ** 1.6
        if mesa:
            plateau = smoothstep(0.52, 0.6, Waves(self.rng, ((2, 1.0), (3, 0.8), (5, 0.6), (8, 0.4)))(self.t, scale) * 0.5 + 0.5)
            n = plateau * (0.8 + 0.2 * n) + n * 0.12
        return HORIZON - rows_up(base) - (rows_up(base + height) - rows_up(base)) * n

    def fill(self, top, colour_top, colour_bottom, haze, depth=None):
        """Land from the ridge line `top` down to the bottom (or `depth` rows below the horizon)."""
        below = self.rows - top[None, :]
        inside = smoothstep(-1.0, 1.0, below)
        if depth is not None:
            inside = inside * (1 - smoothstep(HORIZON + depth - 1, HORIZON + depth + 1, self.rows))
        shade = np.clip(below / max(H - HORIZON, 1), 0, 1)
        colour = mix(colour_top[None, None, :], colour_bottom[None, None, :], shade[:, :, None])
        colour = mix(colour, self.fog[None, None, :], haze)
        self.img[:] = mix(self.img, colour, inside[:, :, None])

    def caps(self, top, peak_rows, colour):
        """Snow over the highest parts of a range: a jagged snow line below each peak."""
        below = self.rows - top[None, :]
        height = HORIZON - top  # rows above the horizon
        line = np.clip(height - rows_up(2.2), 0, None) * (0.35 + 0.3 * (Waves(
            self.rng, ((23, 1.0), (47, 0.7), (97, 0.5), (193, 0.3)))(self.t) * 0.5 + 0.5))
        snow = smoothstep(-1, 1, below) * (1 - smoothstep(line - 1.5, line + 1.5, below))
        # Lower down the snow takes the range's shadow colour.
        colour = mix(colour[None, None, :], mix(colour, self.cool, 0.3)[None, None, :],
                     np.clip(below / np.maximum(line, 1), 0, 1)[:, :, None])
        self.img[:] = mix(self.img, colour, np.clip(snow, 0, 1)[:, :, None])

    def trees(self, top, colour, height, spacing, pointed):
        """A tree line along a ridge: one crown or spire every `spacing` columns."""
        n = W // spacing
        centres = (np.arange(n) + self.rng.uniform(-0.35, 0.35, n)) * spacing
        heights = height * self.rng.uniform(0.6, 1.25, n)
        widths = spacing * self.rng.uniform(0.6, 1.0, n) * (0.8 if pointed else 1.1)
        x = np.arange(W)
        crown = np.zeros(W)
        for c, h, w in zip(centres, heights, widths):
            d = np.abs((x - c + W / 2) % W - W / 2) / w
            shape = h * (1 - d) if pointed else h * np.sqrt(np.clip(1 - d * d, 0, 1))
            crown = np.maximum(crown, np.where(d < 1, shape, 0))
        lit = mix(colour, self.warm, 0.12)
        self.fill(top - crown, lit, colour * 0.75, 0.0)

    def water(self, colour):
        below = np.clip((self.rows - HORIZON) / (H - HORIZON), 0, 1)
        sea = mix(mix(self.fog, colour, 0.55), colour * 0.75, below ** 0.5)
        sea = np.broadcast_to(sea[:, None, :], (H, W, 3)).copy()
        ripple = Waves(self.rng, ((211, 1.0), (397, 0.7), (613, 0.5)))(self.t)[None, :]
        lines = (np.sin(self.rows * 1.9 + ripple * 5) * 0.5 + 0.5) ** 8
        glint = np.exp(-(self.du / (0.25 if self.dusk else 0.45)) ** 2) * lines * (1 - below) * 0.9
        sea = mix(sea, mix(self.warm, np.ones(3), 0.5)[None, None, :], glint[:, :, None])
        foam = lines * 0.08
        sea = mix(sea, np.ones((1, 1, 3)), foam[:, :, None])
        mask = smoothstep(HORIZON - 0.5, HORIZON + 0.5, self.rows) * np.ones((1, W))
        self.img[:] = mix(self.img, sea, mask[:, :, None])

    def horizon_haze(self, strength):
        d = np.abs(self.rows - HORIZON)
        haze = np.exp(-(d / rows_up(1.4)) ** 2) * strength
        self.img[:] = mix(self.img, mix(self.fog, np.ones(3), 0.1)[None, None, :], haze[:, :, None])

    def strata(self, top, colour):
        """Horizontal bands across mesa faces."""
        below = self.rows - top[None, :]
        bands = (np.sin(self.rows * 0.7 + Waves(self.rng)(self.t)[None, :] * 1.5) * 0.5 + 0.5) ** 5
        mask = smoothstep(3, 6, below) * bands * 0.45
        self.img[:] = mix(self.img, colour[None, None, :], mask[:, :, None])

    def fields(self, top, gold, green):
        """Golden fields in patches, their furrows running along the hills."""
        self.fill(top, gold, mix(gold, green, 0.4), 0.1)
        below = self.rows - top[None, :]
        patch = smoothstep(-0.25, 0.25, Waves(self.rng, ((7, 1.0), (19, 0.5), (37, 0.3)))(self.t))[None, :, None]
        colour = mix(gold[None, None, :], green[None, None, :], patch * 0.6)
        furrows = (np.sin(below * 0.9) * 0.5 + 0.5) ** 3 * 0.3
        mask = smoothstep(-1, 1, below) * (0.45 + furrows)
        self.img[:] = mix(self.img, colour * (1 - furrows[:, :, None] * 0.4), np.clip(mask, 0, 1)[:, :, None])

    def blossom(self, top, height):
        """Pink and white blossom over the crowns of a tree line."""
        count = W // 2
        xs = self.rng.integers(0, W, count)
        ys = top[xs] - self.rng.uniform(0, height, count)
        colours = [np.array([0.98, 0.75, 0.85]), np.array([1.0, 0.95, 0.97]), np.array([0.93, 0.55, 0.72])]
        for x, y in zip(xs, ys):
            yi = int(y)
            if 0 <= yi < H - 3:
                c = colours[int(self.rng.integers(0, 3))]
                self.img[yi:yi + 3, x:x + 3] = mix(self.img[yi:yi + 3, x:x + 3], c, 0.85)

    def paint_land(self):
        f = self.flags
        rock = mix(self.equator, self.cool, 0.4)
        snow = mix(np.ones(3), self.sky, 0.2)
        near = mix(self.ground, self.equator, 0.45)
        if "green" in f:  # grass under a grey or blue ambient light is still green
            near = mix(near, GRASS, 0.45)
        if "coast" in f:
            sea = np.array([0.15, 0.64, 0.70]) if "tropical" in f else mix(np.array([0.17, 0.5, 0.72]), self.cool, 0.25)
            self.water(sea)
            # Headlands across part of the ring, the open sea towards the sun.
            land = smoothstep(0.9, 1.8, self.du[0] + Waves(self.rng, ((3, 1.0), (5, 0.5)))(self.t) * 0.5)
            top = self.ridge(-0.2, 4.5, 0.8)
            top = mix(np.full(W, HORIZON + 2.0), top, land)
            self.fill(top, mix(rock, self.fog, 0.25), mix(rock, self.ground, 0.4), 0.35, depth=rows_up(0.8) + 2)
            sand = mix(self.warm, self.equator, 0.4)
            shore = self.ridge(-1.6, 1.2, 1.1)
            coast = smoothstep(1.3, 2.2, self.du[0] + Waves(self.rng, ((2, 1.0), (4, 0.5)))(self.t) * 0.4)
            self.fill(mix(np.full(W, float(H)), shore, coast), mix(sand, near, 0.35), mix(near, self.ground, 0.4), 0.15)
            self.horizon_haze(0.4)
            return
        if "snow" in f:
            far = self.ridge(-0.5, 10, 0.9, sharp=True)
            self.fill(far, mix(rock, self.fog, 0.35), rock, 0.45)
            self.caps(far, 0, mix(snow, self.fog, 0.3))
            mid = self.ridge(-1.2, 6, 1.3, sharp=True)
            self.fill(mid, rock * 0.92, mix(rock, self.ground, 0.5), 0.2)
            self.caps(mid, 0, snow)
            if "ice" in f:
                lake = np.full(W, HORIZON + rows_up(2.2)) + Waves(self.rng)(self.t) * 4
                self.fill(lake, mix(snow, self.sky, 0.5), mix(snow, self.cool, 0.35), 0.1)
            pines = mix(np.array([0.18, 0.3, 0.28]), self.cool, 0.3)
            forest = self.ridge(-3.4, 1.2, 2.0)
            self.trees(forest, pines, rows_up(1.6), 9, True)
            self.fill(self.ridge(-4.6, 0.8, 2.5), snow * 0.97, mix(snow, self.ground, 0.3), 0.0)
            self.horizon_haze(0.3)
            return
        if "desert" in f or "dry" in f:
            sand = mix(self.equator, self.warm, 0.3)
            red = mix(self.ground, self.equator, 0.55)
            far = self.ridge(-0.3, 5.5, 0.7, mesa=True)
            self.fill(far, mix(red, self.fog, 0.3), red, 0.4)
            self.strata(far, mix(red, self.fog, 0.45))
            mid = self.ridge(-1.4, 4.2, 1.1, mesa=True)
            self.fill(mid, red * 1.04, mix(red, self.ground, 0.55), 0.12)
            self.strata(mid, red * 0.82)
            self.fill(self.ridge(-3.0, 0.8, 1.8), sand, mix(sand, self.ground, 0.35), 0.05)
            self.horizon_haze(0.3)
            return
        # Green, autumn, farm, flower and dusk lands: ranges behind, rolling hills in front.
        hazy = "fog" in f
        far = self.ridge(-0.5, 4.5 if not hazy else 2.5, 0.9)
        self.fill(far, mix(rock, self.fog, 0.35), rock, 0.6 if hazy else 0.45)
        hill = mix(self.equator, self.ground, 0.35)
        if "green" in f:
            hill = mix(hill, GRASS, 0.35)
        mid = self.ridge(-0.8, 2.6, 1.4)
        self.fill(mid, hill, mix(hill, self.ground, 0.6), 0.45 if hazy else 0.22)
        canopy = mix(self.ground, self.cool, 0.15) * 1.1
        if "autumn" in f:
            canopy = mix(np.array([0.74, 0.38, 0.14]), self.ground, 0.25)
        near_top = self.ridge(-2.4, 1.4, 2.0)
        if "farm" in f:
            self.fields(near_top, mix(self.equator, self.warm, 0.35), near)
        elif f & {"forest", "green", "autumn", "flowers"}:
            pointed = "forest" in f
            crowns = rows_up(1.5 if pointed else 1.1)
            self.trees(near_top, mix(canopy, self.fog, 0.45 if hazy else 0.12), crowns, 8 if pointed else 13, pointed)
            if "flowers" in f:
                self.blossom(near_top, crowns * (2.2 if "green" not in f else 0.8))
        self.fill(self.ridge(-4.2, 1.0, 2.6), near, self.ground, 0.35 if hazy else 0.08)
        self.horizon_haze(0.55 if hazy else 0.28)

    def paint(self):
        self.paint_sky()
        self.paint_land()
        return Image.fromarray((np.clip(self.img, 0, 1) * 255 + 0.5).astype(np.uint8), "RGB")


def encode(image):
    out = io.BytesIO()
    image.save(out, "JPEG", quality=QUALITY, subsampling=0, optimize=True)
    return out.getvalue()


def theme_records():
    with open(THEME_SET) as f:
        paths = json.load(f)["data"]
    records = []
    for p in paths[:len(NAMES)]:
        with open("assets/" + p[len("res:"):] + ".json") as f:
            records.append(json.load(f))
    return records


def paint_picture(job):
    name, theme = job
    return encode(Painter(name, theme).paint())


def main():
    check = "--check" in sys.argv[1:]
    os.makedirs(OUT, exist_ok=True)
    differ = []
    jobs = list(zip(NAMES, theme_records()))
    # each picture is seeded by its name alone, so they are painted side by side
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        pictures = pool.map(paint_picture, jobs)
    for (name, _), data in zip(jobs, pictures):
        path = f"{OUT}/Backdrop_{name}.jpg"
        if check:
            with open(path, "rb") as f:
                if f.read() != data:
                    differ.append(path)
            continue
        with open(path, "wb") as f:
            f.write(data)
        print(f"{path}: {len(data) // 1024} KiB")
    if differ:
        print("differs from what this tool paints:", *differ, sep="\n  ")
        sys.exit(1)


if __name__ == "__main__":
    main()
