#!/usr/bin/env python3
"""Writes the map's location dioramas: one small island world per map location, with its ground
and hills (baked ground), a winding road across it (baked road) and the theme's props on top.

Output: assets/Common/Map Dioramas/Diorama<Theme>.json (the templates the after-run map shows) and
their meshes under assets/Common/Meshes/MapDioramas/. Placement is seeded by the theme's name, so
running it again writes the same files. Run from the repository root after changing a theme here.
"""
import json
import math
import os
import random

TEMPLATES = "assets/Common/Map Dioramas"
MESHES = "assets/Common/Meshes/MapDioramas"
RADIUS = 10.0

# The ground and hills are painted in the road terrain's own greens (GRASS, HILL) and the theme's
# colour filters recolour them at the bake into sand, snow or autumn, as they do the road's
# terrain. Per theme: hills (count); water colour or None; props with weights; count; extras:
# "houses", "mesas", "snowcaps", "palms", "fields", "blossom".
GRASS, HILL, SIDE = "#588c32", "#51832e", "#6b4a2f"
THEMES = {
    "Forest":         dict(ground=GRASS, side=SIDE, hill=HILL, hills=2, water=None,
                           props={"Tree_Oak": 3, "Tree_Pine": 2, "Tree_Birch": 2, "Log_Pile": 1}, count=22),
    "Meadow":         dict(ground=GRASS, side=SIDE, hill=HILL, hills=3, water="#4f9fd8",
                           props={"Tree_Oak": 2, "Hay_Bale": 2, "Fence_Wood": 2, "Mailbox": 1}, count=14),
    "SnowyPeaks":     dict(ground=GRASS, side=SIDE, hill=HILL, hills=3, water=None,
                           props={"Tree_SnowPine": 4, "Sign_Warning": 1}, count=18, extras=["snowcaps"]),
    "AutumnWoods":    dict(ground=GRASS, side=SIDE, hill=HILL, hills=2, water=None,
                           props={"Tree_Oak": 3, "Tree_Birch": 2, "Log_Pile": 1, "Tree_Dead": 1}, count=20),
    "DesertCanyon":   dict(ground=GRASS, side=SIDE, hill=HILL, hills=1, water=None,
                           props={"Tree_Dead": 2, "Sign_Arrow_Left": 1, "Barrel_Red": 1}, count=8, extras=["mesas"]),
    "MistyMoor":      dict(ground=GRASS, side=SIDE, hill=HILL, hills=4, water="#5f7f8f",
                           props={"Tree_Dead": 2, "Fence_Post": 2, "Milestone": 1}, count=10),
    "SunsetCoast":    dict(ground=GRASS, side=SIDE, hill=HILL, hills=1, water="#3f8fd0",
                           props={"LampPost": 2, "Crate_Stack": 1, "Barrel_Red": 1}, count=9, extras=["palms"]),
    "PineHighlands":  dict(ground=GRASS, side=SIDE, hill=HILL, hills=4, water=None,
                           props={"Tree_Pine": 5, "Log_Pile": 1}, count=24),
    "FrozenLake":     dict(ground=GRASS, side=SIDE, hill=HILL, hills=2, water="#bfe3f5",
                           props={"Tree_SnowPine": 3, "Sign_Warning": 1}, count=14),
    "RedRockMesa":    dict(ground=GRASS, side=SIDE, hill=HILL, hills=1, water=None,
                           props={"Tree_Dead": 1, "Sign_Speed": 1}, count=6, extras=["mesas"]),
    "GoldenFields":   dict(ground=GRASS, side=SIDE, hill=HILL, hills=2, water=None,
                           props={"Hay_Bale": 4, "Fence_Wood": 2, "Tree_Oak": 1}, count=16, extras=["fields"]),
    "TwilightHills":  dict(ground=GRASS, side=SIDE, hill=HILL, hills=4, water=None,
                           props={"LampPost": 2, "Tree_Pine": 2, "Fence_Post": 1}, count=12),
    "BlossomValley":  dict(ground=GRASS, side=SIDE, hill=HILL, hills=2, water="#6fb8e0",
                           props={"Tree_Birch": 3, "Tree_Oak": 1, "Fence_Wood": 1}, count=16, extras=["blossom"]),
    "Countryside":    dict(ground=GRASS, side=SIDE, hill=HILL, hills=3, water=None,
                           props={"Tree_Oak": 2, "Hay_Bale": 2, "Fence_Wood": 2, "Mailbox": 1}, count=14,
                           extras=["houses", "fields"]),
    "Badlands":       dict(ground=GRASS, side=SIDE, hill=HILL, hills=2, water=None,
                           props={"Tree_Dead": 3, "Barrel_Red": 1, "Cone": 1}, count=9, extras=["mesas"]),
    "TropicalLagoon": dict(ground=GRASS, side=SIDE, hill=HILL, hills=1, water="#2fc0c8",
                           props={"Crate_Stack": 1, "Barrel_Red": 1}, count=4, extras=["palms"]),
    "WinterVillage":  dict(ground=GRASS, side=SIDE, hill=HILL, hills=2, water=None,
                           props={"Tree_SnowPine": 3, "LampPost": 1}, count=14, extras=["houses"]),
}


def darker(hex_colour, k):
    c = hex_colour.lstrip("#")
    r, g, b = (int(c[i:i + 2], 16) for i in (0, 2, 4))
    return "#%02x%02x%02x" % (int(r * k), int(g * k), int(b * k))


def road_x(z):
    """The road's centre line: a gentle S across the island along z."""
    return 2.2 * math.sin(z / RADIUS * 1.6)


def write_json(path, data, compact=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        if compact:
            json.dump(data, f, separators=(",", ":"))
        else:
            json.dump(data, f, indent=1)
        f.write("\n")


def ground_mesh(name, t, rng):
    parts = [
        # The island: a thick slab with earthy sides and a grassy top.
        {"type": "cylinder", "radius": RADIUS, "height": 1.6, "segments": 40, "position": [0, -0.8, 0],
         "color": t["side"], "night": darker(t["side"], 0.35)},
        {"type": "cylinder", "radius": RADIUS - 0.15, "height": 0.06, "segments": 40, "position": [0, 0.0, 0],
         "color": t["ground"], "night": darker(t["ground"], 0.3)},
    ]
    for i in range(t["hills"]):
        # Hills sit off the road, towards the back of the island.
        side = -1 if i % 2 == 0 else 1
        x = side * rng.uniform(4.5, 7.0)
        z = rng.uniform(0.0, 6.0)
        r = rng.uniform(2.2, 3.4)
        parts.append({"type": "sphere", "radius": r, "segments": 14, "rings": 7, "position": [x, -r * 0.45, z],
                      "scale": [1, 0.55, 1], "color": t["hill"], "night": darker(t["hill"], 0.3)})
        if "snowcaps" in t.get("extras", []):
            parts.append({"type": "cone", "radius": r * 0.8, "height": r * 1.6, "segments": 8,
                          "position": [x, 0.2, z], "color": "#9aa6b5", "night": "#2a3040"})
            parts.append({"type": "cone", "radius": r * 0.36, "height": r * 0.72, "segments": 8,
                          "position": [x, r * 0.95, z], "color": "#ffffff", "night": "#4a5670"})
    if t["water"]:
        x = -5.0 if rng.random() < 0.5 else 5.0
        t["_lake"] = (x, -4.0)
        parts.append({"type": "cylinder", "radius": 2.6, "height": 0.04, "segments": 24, "position": [x, 0.04, -4.0],
                      "scale": [1.3, 1, 0.9], "color": t["water"], "night": darker(t["water"], 0.3), "smooth": True})
    if "mesas" in t.get("extras", []):
        for k in range(3):
            x = (-1 if k % 2 else 1) * rng.uniform(5.0, 7.5)
            z = rng.uniform(-4.0, 6.0)
            h = rng.uniform(1.6, 3.2)
            parts.append({"type": "cylinder", "radius": rng.uniform(1.0, 1.8), "height": h, "segments": 7,
                          "position": [x, h / 2, z], "color": darker(t["hill"], 0.85), "night": darker(t["hill"], 0.25)})
            parts.append({"type": "cylinder", "radius": 0.4, "height": 0.05, "segments": 7,
                          "position": [x, h + 0.01, z], "color": darker(t["ground"], 1.05)})
    if "fields" in t.get("extras", []):
        for k in range(4):
            x = (-1 if k % 2 else 1) * rng.uniform(4.0, 6.0)
            z = -6.0 + k * 3.2
            colour = ["#d9b44a", "#9fc04a", "#c9a040", "#b8c85a"][k]
            parts.append({"type": "box", "size": [3.0, 0.05, 2.4], "position": [x, 0.05, z], "color": colour,
                          "night": darker(colour, 0.3)})
    return {"name": name + "_Ground", "subMeshes": 1, "parts": parts}


def road_mesh(name):
    path = [[round(road_x(z), 3), 0.06, round(z, 3)] for z in [-RADIUS + 0.3 + i * 0.8 for i in range(25)]
            if abs(z) <= RADIUS - 0.3]
    return {"name": name + "_Road", "subMeshes": 1, "parts": [
        {"type": "extrude", "profile": [[-1.15, 0], [-1.0, 0], [-0.9, 0], [0.9, 0], [1.0, 0], [1.15, 0]],
         "path": path, "profileColors": ["#5a5d63", "#ecebdf", "#5a5d63", "#ecebdf", "#5a5d63"], "night": "#1c2030"},
        {"type": "extrude", "profile": [[-0.05, 0.01], [0.05, 0.01]], "path": path,
         "faceColors": ["#ecebdf", "#5a5d63"], "night": "#1c2030"},
    ]}


def props(t, rng):
    out = []
    names = list(t["props"].keys())
    weights = list(t["props"].values())
    tries = 0
    while len(out) < t["count"] and tries < 500:
        tries += 1
        a = rng.uniform(0, 2 * math.pi)
        d = math.sqrt(rng.uniform(0.05, 1.0)) * (RADIUS - 1.0)
        x, z = d * math.cos(a), d * math.sin(a)
        if abs(x - road_x(z)) < 1.9:
            continue
        lake = t.get("_lake")
        if lake and ((x - lake[0]) / 3.8) ** 2 + ((z - lake[1]) / 2.8) ** 2 < 1:
            continue  # nothing stands in the water
        if any((x - p[0]) ** 2 + (z - p[1]) ** 2 < 1.6 for p in [(o["_x"], o["_z"]) for o in out]):
            continue
        kind = rng.choices(names, weights)[0]
        s = round(rng.uniform(0.35, 0.5), 2)
        out.append({"_x": x, "_z": z, "template": "res:Gruvel/Props/" + kind,
                    "transform": {"position": [round(x, 2), 0, round(z, 2)],
                                  "rotation": [0, round(rng.uniform(0, 360), 1), 0], "scale": [s, s, s]}})
    for o in out:
        del o["_x"], o["_z"]
    return out


def extras_props(name, t, rng):
    """Houses and palms are small meshes of their own (not baked: they keep their own look)."""
    out = []
    extras = t.get("extras", [])
    if "houses" in extras:
        parts = []
        for k, (x, z) in enumerate([(-4.2, 3.5), (4.6, 1.0), (-5.5, -2.5), (3.8, -5.0)]):
            wall = ["#f2e6d0", "#e8c9a0", "#d9e2ea", "#f0d8d8"][k]
            roof = "#ffffff" if name == "DioramaWinterVillage" else ["#b5452f", "#7a3f2f", "#4a5f8f", "#8f3f3f"][k]
            parts.append({"type": "box", "size": [1.4, 1.0, 1.1], "position": [x, 0.5, z], "color": wall,
                          "night": "#f5d27a"})
            parts.append({"type": "wedge", "size": [1.6, 0.7, 1.3], "position": [x, 1.35, z], "color": roof,
                          "night": darker(roof, 0.3)})
        write_json(os.path.join(MESHES, name + "_Houses.mesh.json"), {"subMeshes": 1, "parts": parts}, compact=True)
        out.append({"name": "Houses", "components": [
            {"type": "MeshFilter", "mesh": "res:Common/Meshes/MapDioramas/" + name + "_Houses"},
            {"type": "MeshRenderer", "materials": ["res:Gruvel/Materials/Props"]}]})
    if "palms" in extras or "blossom" in extras:
        parts = []
        spots = [(-6.0, 4.0), (6.5, 3.0), (-7.0, -1.0), (5.5, -3.5), (-3.5, 6.5), (7.0, 6.0)]
        for x, z in spots:
            if "palms" in extras:
                parts.append({"type": "cylinder", "radius": 0.12, "height": 2.4, "segments": 6,
                              "position": [x, 1.2, z], "rotation": [0, 0, 8], "color": "#8a6a3f"})
                for k in range(5):
                    ang = k * 72
                    parts.append({"type": "box", "size": [1.6, 0.06, 0.4], "position": [x, 2.45, z],
                                  "rotation": [0, ang, -18], "color": "#3f9f3f", "night": "#0f2a18"})
            else:
                parts.append({"type": "cylinder", "radius": 0.12, "height": 1.4, "segments": 6,
                              "position": [x, 0.7, z], "color": "#6b4a2f"})
                parts.append({"type": "sphere", "radius": 0.9, "segments": 8, "rings": 5,
                              "position": [x, 1.8, z], "color": "#f5a8c8", "night": "#3a2a40"})
        write_json(os.path.join(MESHES, name + "_Trees.mesh.json"), {"subMeshes": 1, "parts": parts}, compact=True)
        out.append({"name": "Trees", "components": [
            {"type": "MeshFilter", "mesh": "res:Common/Meshes/MapDioramas/" + name + "_Trees"},
            {"type": "MeshRenderer", "materials": ["res:Gruvel/Materials/Props"]}]})
    return out


def diorama(theme, t):
    name = "Diorama" + theme
    rng = random.Random(name)
    write_json(os.path.join(MESHES, name + "_Ground.mesh.json"), ground_mesh(name, t, rng), compact=True)
    write_json(os.path.join(MESHES, name + "_Road.mesh.json"), road_mesh(name), compact=True)
    mesh = "res:Common/Meshes/MapDioramas/" + name
    return {
        "name": name,
        "components": [{"type": "MapDiorama", "themeInfo": "res:Gruvel/Themes/" + theme}],
        "children": [
            {"name": "Meshes", "children": [
                {"name": "Ground", "components": [{"type": "MeshFilter", "mesh": mesh + "_Ground"},
                                                  {"type": "MeshRenderer", "materials": ["res:Gruvel/Materials/Terrain"]}]}]},
            {"name": "Road", "children": [
                {"name": "Asphalt", "components": [{"type": "MeshFilter", "mesh": mesh + "_Road"},
                                                   {"type": "MeshRenderer", "materials": ["res:Gruvel/Materials/Road"]}]}]},
            {"name": "Props", "children": props(t, rng) + extras_props(name, t, rng)},
        ],
    }


if __name__ == "__main__":
    for theme, t in THEMES.items():
        write_json(os.path.join(TEMPLATES, "Diorama" + theme + ".json"), diorama(theme, t))
    print(len(THEMES), "dioramas")
