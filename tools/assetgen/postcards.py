#!/usr/bin/env python3
"""Writes the picture recipes of the map's postcards: one painted view per map location (sky, far
hills, the ground, the road winding into the distance and the place's own things: pines, oaks,
mesas, palms, houses, water, snow), shown on the "New place unlocked!" card.

Output: tools/assetgen/recipes/sprite/MapPhotos/<pin name>.json, pictures written by assetgen to
Common/Map/Photos/<pin name>.png (a place's photo has its pin's file name). Placement is seeded by
the place's name, so running it again writes the same files. Run from the repository root after
changing a place here.
"""
import json
import os
import random

OUT = "tools/assetgen/recipes/sprite/MapPhotos"
W, H = 352, 222
HORIZON = 112

# Per place: sky top and bottom, far hills, ground near and far, the road's asphalt, water (or
# None), the sun (or None), what stands on the land with weights, how many, and extras.
PLACES = {
    "Forest":         dict(sky=("#6fa8dc", "#bcd9ef"), far="#7f9f8a", ground=("#6a9a3a", "#4a7a2a"),
                           road="#5a5d63", water=None, sun="#fff4d6",
                           props={"pine": 3, "oak": 3, "birch": 1}, count=16),
    "Meadow":         dict(sky=("#7fb8e8", "#d6ecf6"), far="#9cc08a", ground=("#7fb545", "#5d9433"),
                           road="#5f6268", water="#4f9fd8", sun="#fff4d6",
                           props={"oak": 2, "bale": 2, "fence": 2}, count=10),
    "SnowyPeaks":     dict(sky=("#8fb4dc", "#dfe8f2"), far="#b8c8dc", ground=("#eef3f8", "#d4dee8"),
                           road="#6a6e76", water=None, sun="#ffffff",
                           props={"snowpine": 4}, count=14, extras=["peaks"]),
    "AutumnWoods":    dict(sky=("#d99f6a", "#e8c9a0"), far="#b07a4a", ground=("#a87a36", "#7e5a28"),
                           road="#5d585a", water=None, sun="#ffe8c0",
                           props={"autumn": 4, "pine": 1, "dead": 1}, count=15),
    "DesertCanyon":   dict(sky=("#e8b878", "#f2dcb0"), far="#d89a60", ground=("#e0b878", "#c8955a"),
                           road="#6e645c", water=None, sun="#fff8e0",
                           props={"dead": 1, "cactus": 2}, count=6, extras=["mesas"]),
    "MistyMoor":      dict(sky=("#8a9894", "#b4c0bc"), far="#9aa69e", ground=("#6a7a58", "#525f44"),
                           road="#55585c", water="#5f7f8f", sun=None,
                           props={"dead": 2, "post": 2}, count=8, extras=["mist"]),
    "SunsetCoast":    dict(sky=("#e0785a", "#f4b890"), far="#b87080", ground=("#e8c890", "#c8a070"),
                           road="#5a5458", water="#3f8fd0", sun="#ffe0a0",
                           props={"palm": 2, "lamp": 1}, count=6, extras=["sea"]),
    "PineHighlands":  dict(sky=("#6f98b8", "#a8c8d8"), far="#6f8a80", ground=("#4f7a32", "#3a5e26"),
                           road="#575a60", water=None, sun="#f4f0e0",
                           props={"pine": 6}, count=20),
    "FrozenLake":     dict(sky=("#9cc4e4", "#cfe4f4"), far="#b0c4d8", ground=("#e8f0f6", "#ccdae6"),
                           road="#686c74", water="#bfe3f5", sun="#ffffff",
                           props={"snowpine": 3}, count=10),
    "RedRockMesa":    dict(sky=("#e09a70", "#f0c09a"), far="#c06a48", ground=("#c87a50", "#a85c3c"),
                           road="#66585a", water=None, sun="#fff0d0",
                           props={"dead": 1, "cactus": 1}, count=4, extras=["mesas"]),
    "GoldenFields":   dict(sky=("#8fc0ec", "#dce8f8"), far="#c8b070", ground=("#e0c060", "#c49c40"),
                           road="#5f6066", water=None, sun="#fff4d6",
                           props={"bale": 4, "oak": 1}, count=12, extras=["rows"]),
    "TwilightHills":  dict(sky=("#5a4a88", "#b0a0c8"), far="#6a5a88", ground=("#4a6a48", "#36503a"),
                           road="#4c4a56", water=None, sun="#fff0c0",
                           props={"lamp": 2, "pine": 2}, count=9, extras=["stars"]),
    "BlossomValley":  dict(sky=("#a8cce8", "#f0d8e4"), far="#c8a8c0", ground=("#7fb050", "#5f903c"),
                           road="#5f6068", water="#6fb8e0", sun="#fff8f0",
                           props={"blossom": 4, "birch": 1}, count=12),
    "Countryside":    dict(sky=("#7fb4e8", "#cfe3f5"), far="#90b080", ground=("#78a848", "#5a8a36"),
                           road="#5f6268", water=None, sun="#fff4d6",
                           props={"oak": 2, "bale": 1, "fence": 2, "house": 2}, count=11),
    "Badlands":       dict(sky=("#6a5a58", "#9a8a84"), far="#6a4a40", ground=("#8a6448", "#6a4a36"),
                           road="#4e4648", water=None, sun="#f0d8b0",
                           props={"dead": 3, "cone": 1}, count=7, extras=["mesas"]),
    "TropicalLagoon": dict(sky=("#5ab8e8", "#bce8ec"), far="#60b890", ground=("#f0dca0", "#d8bc80"),
                           road="#5c5c60", water="#2fc0c8", sun="#fffbe8",
                           props={"palm": 3}, count=6, extras=["sea"]),
    "WinterVillage":  dict(sky=("#a0b8d8", "#e4eaf2"), far="#c0cad8", ground=("#f0f4f8", "#d8e0ea"),
                           road="#6a6e76", water=None, sun="#ffffff",
                           props={"snowpine": 2, "house": 3, "lamp": 1}, count=10),
}


def rect(x, y, w, h, fill, bottom=None):
    s = {"shape": "roundRect", "rect": [round(x, 1), round(y, 1), round(w, 1), round(h, 1)], "radius": 0, "fill": fill}
    if bottom:
        s["fillBottom"] = bottom
    return s


def circle(x, y, r, fill):
    return {"shape": "circle", "center": [round(x, 1), round(y, 1)], "radius": round(r, 1), "fill": fill}


def poly(points, fill):
    return {"shape": "polygon", "points": [[round(x, 1), round(y, 1)] for x, y in points], "fill": fill}


def road_x(y):
    """The road's centre at height y: it winds from the lower middle to a point on the horizon."""
    t = (y - HORIZON) / (H - HORIZON)  # 0 at the horizon, 1 at the bottom
    return W * 0.52 + (1 - t) * t * 110 - (1 - t) * 30


def road_half(y):
    t = (y - HORIZON) / (H - HORIZON)
    return 3 + t * 70


def road(p):
    steps = 12
    ys = [HORIZON + (H - HORIZON) * i / steps for i in range(steps + 1)]
    left = [(road_x(y) - road_half(y), y) for y in ys]
    right = [(road_x(y) + road_half(y), y) for y in reversed(ys)]
    shapes = [poly(left + right, p["road"])]
    # The centre line: dashes that grow towards the viewer.
    for i in range(1, steps, 2):
        y0, y1 = ys[i], ys[i + 1]
        w0, w1 = road_half(y0) * 0.06, road_half(y1) * 0.06
        shapes.append(poly([(road_x(y0) - w0, y0), (road_x(y0) + w0, y0),
                            (road_x(y1) + w1, y1), (road_x(y1) - w1, y1)], "#ecebdf"))
    return shapes


def off_road(rng, y):
    """An x beside the road at height y."""
    half = road_half(y) + 8 + (y - HORIZON) * 0.25
    while True:
        x = rng.uniform(6, W - 6)
        if abs(x - road_x(y)) > half:
            return x


def prop(kind, x, y, s):
    """One thing standing at (x, y) (its foot), s its scale (far small, near large)."""
    if kind in ("pine", "snowpine"):
        trunk = [rect(x - 1.5 * s, y - 5 * s, 3 * s, 5 * s, "#5a3a22")]
        green = "#2f5a2a" if kind == "pine" else "#3f6a52"
        tiers = [poly([(x - 9 * s, y - 4 * s), (x + 9 * s, y - 4 * s), (x, y - 20 * s)], green),
                 poly([(x - 7 * s, y - 12 * s), (x + 7 * s, y - 12 * s), (x, y - 27 * s)], green)]
        snow = [poly([(x - 3.5 * s, y - 21 * s), (x + 3.5 * s, y - 21 * s), (x, y - 27 * s)], "#ffffff")] \
            if kind == "snowpine" else []
        return trunk + tiers + snow
    if kind in ("oak", "birch", "autumn", "blossom"):
        trunk = "#e8e4dc" if kind == "birch" else "#5a3a22"
        crown = {"oak": "#3f7a2e", "birch": "#6a9a3a", "autumn": "#d8742a", "blossom": "#f2a8c8"}[kind]
        light = {"oak": "#4f8a3a", "birch": "#7aaa48", "autumn": "#e8a03a", "blossom": "#fac8dc"}[kind]
        return [rect(x - 1.5 * s, y - 10 * s, 3 * s, 10 * s, trunk),
                circle(x, y - 15 * s, 8 * s, crown), circle(x - 2.5 * s, y - 17 * s, 4 * s, light)]
    if kind == "dead":
        return [poly([(x - 1.2 * s, y), (x + 1.2 * s, y), (x + 0.6 * s, y - 16 * s), (x - 0.6 * s, y - 16 * s)], "#4a3a30"),
                poly([(x, y - 9 * s), (x + 7 * s, y - 15 * s), (x + 7.5 * s, y - 14 * s), (x + 0.5 * s, y - 7 * s)], "#4a3a30"),
                poly([(x, y - 11 * s), (x - 6 * s, y - 17 * s), (x - 6.5 * s, y - 16 * s), (x - 0.5 * s, y - 9 * s)], "#4a3a30")]
    if kind == "cactus":
        g = "#4f7a3a"
        return [rect(x - 2 * s, y - 16 * s, 4 * s, 16 * s, g), rect(x - 7 * s, y - 11 * s, 3 * s, 6 * s, g),
                rect(x - 7 * s, y - 7 * s, 6 * s, 2.5 * s, g), rect(x + 4 * s, y - 13 * s, 3 * s, 7 * s, g),
                rect(x + 1 * s, y - 8 * s, 6 * s, 2.5 * s, g)]
    if kind == "bale":
        return [circle(x, y - 4 * s, 4.5 * s, "#d8b050"), circle(x, y - 4 * s, 2 * s, "#c09a40")]
    if kind == "fence":
        return [rect(x - 8 * s, y - 6 * s, 16 * s, 1.5 * s, "#8a6a48"), rect(x - 8 * s, y - 3 * s, 16 * s, 1.5 * s, "#8a6a48"),
                rect(x - 8 * s, y - 8 * s, 2 * s, 8 * s, "#6a4a30"), rect(x + 6 * s, y - 8 * s, 2 * s, 8 * s, "#6a4a30")]
    if kind == "post":
        return [rect(x - 1.2 * s, y - 7 * s, 2.4 * s, 7 * s, "#5a4a3a")]
    if kind == "lamp":
        return [rect(x - 0.8 * s, y - 22 * s, 1.6 * s, 22 * s, "#3a3a44"), circle(x, y - 23 * s, 2.5 * s, "#ffe890")]
    if kind == "cone":
        return [poly([(x - 3 * s, y), (x + 3 * s, y), (x, y - 8 * s)], "#f07828")]
    if kind == "palm":
        leaf = "#3f9a48"
        top = (x + 4 * s, y - 24 * s)
        return [poly([(x - 1.5 * s, y), (x + 1.5 * s, y), (top[0] + 1 * s, top[1]), (top[0] - 1 * s, top[1])], "#8a6a40"),
                poly([top, (top[0] - 13 * s, top[1] + 4 * s), (top[0] - 6 * s, top[1] - 2 * s)], leaf),
                poly([top, (top[0] + 13 * s, top[1] + 5 * s), (top[0] + 6 * s, top[1] - 2 * s)], leaf),
                poly([top, (top[0] - 8 * s, top[1] - 7 * s), (top[0] - 1 * s, top[1] - 4 * s)], leaf),
                poly([top, (top[0] + 9 * s, top[1] - 6 * s), (top[0] + 1 * s, top[1] - 4 * s)], leaf)]
    if kind == "house":
        wall = "#e8dcc8"
        return [rect(x - 9 * s, y - 10 * s, 18 * s, 10 * s, wall),
                poly([(x - 11 * s, y - 10 * s), (x + 11 * s, y - 10 * s), (x, y - 19 * s)], "#a8483a"),
                rect(x - 2 * s, y - 6 * s, 4 * s, 6 * s, "#6a4a30"), rect(x + 4 * s, y - 8 * s, 3 * s, 3 * s, "#8ac0e8")]
    raise ValueError(kind)


def picture(name, p):
    rng = random.Random(name)
    # The sky's gradient runs over the whole picture; the land covers its lower part.
    shapes = [rect(0, 0, W, H, p["sky"][0], p["sky"][1])]
    extras = p.get("extras", [])
    if "stars" in extras:
        for _ in range(14):
            shapes.append(circle(rng.uniform(4, W - 4), rng.uniform(4, HORIZON - 30), rng.uniform(0.8, 1.6), "#fff8e0"))
    if p["sun"]:
        shapes.append(circle(W * 0.78, 38, 17, p["sun"] + "60"))
        shapes.append(circle(W * 0.78, 38, 12, p["sun"]))
    # Far hills or peaks along the horizon.
    if "peaks" in extras:
        for i, x in enumerate((20, 110, 200, 300)):
            top = HORIZON - rng.uniform(45, 70)
            half = rng.uniform(55, 75)
            shapes.append(poly([(x - half, HORIZON + 2), (x + half, HORIZON + 2), (x, top)], p["far"]))
            shapes.append(poly([(x - half * 0.3, top + (HORIZON - top) * 0.3), (x + half * 0.3, top + (HORIZON - top) * 0.3),
                                (x, top)], "#ffffff"))
    elif "mesas" in extras:
        for x in (30, 150, 270):
            top = HORIZON - rng.uniform(26, 44)
            half = rng.uniform(28, 46)
            shapes.append(poly([(x - half - 10, HORIZON + 2), (x + half + 10, HORIZON + 2),
                                (x + half, top), (x - half, top)], p["far"]))
    else:
        for i in range(4):
            x = -20 + i * 120 + rng.uniform(-20, 20)
            shapes.append(circle(x, HORIZON + 40, rng.uniform(60, 80), p["far"]))
    if "sea" in extras:
        shapes.append(rect(0, HORIZON - 8, W, 12, p["water"]))
    # The land.
    # The land (a gradient is over the whole picture's height: far colour above, near below).
    shapes.append(rect(0, HORIZON, W, H - HORIZON, p["ground"][1], p["ground"][0]))
    if "rows" in extras:
        for i in range(5):
            y = HORIZON + 8 + i * 20
            shapes.append(rect(0, y, W, 3 + i, "#c8a040"))
    if p["water"] and "sea" not in extras:
        x = W * 0.2 if rng.random() < 0.5 else W * 0.82
        shapes.append(circle(x, HORIZON + 30, 26, p["water"]))
        shapes.append(circle(x + 14, HORIZON + 34, 20, p["water"]))
    shapes += road(p)
    # Things on the land, the far ones first so the near ones stand in front.
    kinds = [k for k, weight in sorted(p["props"].items()) for _ in range(weight)]
    things = []
    for _ in range(p["count"]):
        y = HORIZON + 6 + (H - HORIZON - 10) * rng.random() ** 1.6
        things.append((y, off_road(rng, y), rng.choice(kinds)))
    for y, x, kind in sorted(things):
        scale = 0.45 + 1.6 * (y - HORIZON) / (H - HORIZON)
        shapes += prop(kind, x, y, scale)
    if "mist" in extras:
        shapes.append(rect(0, HORIZON - 16, W, 30, "#d8e0dc50"))
    return {"output": "Common/Map/Photos/Pin" + name, "size": [W, H], "shapes": shapes}


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, place in PLACES.items():
        with open(os.path.join(OUT, "Pin" + name + ".json"), "w", encoding="utf-8") as f:
            json.dump(picture(name, place), f, separators=(",", ":"))
            f.write("\n")
