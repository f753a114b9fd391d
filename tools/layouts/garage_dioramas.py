#!/usr/bin/env python3
"""Writes the customization scene's theme dioramas: one ground-and-props template per theme that
every player may play (assets/Gruvel/Garage/Dioramas/*.json) and its ground mesh
(assets/Gruvel/Meshes/Garage/Diorama*.mesh.json).

The vehicle stand is at the origin and the costume stand at (7.5, 0, 6); the cameras look along +z,
so the props stand behind and beside the stands and leave the lines of sight free. Run from the
repository root after changing the shapes here.
"""
import json
import math
import random


def prop(template, pos, rot=0, scale=1.0):
    n = {"template": "res:" + template, "transform": {"position": [round(pos[0], 2), 0, round(pos[1], 2)],
                                                      "rotation": [0, round(rot, 1), 0]}}
    if scale != 1.0:
        n["transform"]["scale"] = [round(scale, 2)] * 3
    return n


def ring(rng, templates, count, r0, r1, a0, a1, s0=0.9, s1=1.3):
    """Props scattered over the arc between angles a0 and a1 (degrees from +z, clockwise)."""
    out = []
    for _ in range(count):
        a = math.radians(rng.uniform(a0, a1))
        r = rng.uniform(r0, r1)
        out.append(prop(rng.choice(templates), (math.sin(a) * r, math.cos(a) * r), rng.uniform(0, 360),
                        rng.uniform(s0, s1)))
    return out


def ground(name, parts):
    with open(f"assets/Gruvel/Meshes/Garage/Diorama{name}.mesh.json", "w") as f:
        json.dump({"parts": parts}, f, indent=2)
        f.write("\n")


def mountain(x, z, r, h, rock, snow):
    return [{"type": "cone", "radius": r, "height": h, "segments": 7, "position": [x, h / 2 - 0.2, z], "color": rock},
            {"type": "cone", "radius": r * 0.38, "height": h * 0.38, "segments": 7,
             "position": [x, h - h * 0.19 - 0.2, z], "color": snow}]


def house(x, z, rot, wall, roof):
    return [{"type": "box", "size": [3.2, 2.4, 2.6], "position": [x, 1.2, z], "rotation": [0, rot, 0], "color": wall},
            {"type": "wedge", "size": [3.6, 1.4, 3.0], "position": [x, 3.1, z], "rotation": [0, rot, 0], "color": roof},
            {"type": "box", "size": [0.8, 1.4, 0.1], "position": [x - math.sin(math.radians(rot)) * 1.31,
                                                              0.7, z - math.cos(math.radians(rot)) * 1.31],
             "rotation": [0, rot, 0], "color": "#5b3a24"}]


def diorama(name, ground_color, ring_color, extra_parts, props):
    parts = [{"type": "cylinder", "radius": 70, "height": 0.1, "segments": 64, "position": [0, 0, 0],
              "color": ground_color, "smooth": True},
             {"type": "cylinder", "radius": 5.2, "height": 0.02, "segments": 48, "position": [0, 0.06, 0],
              "color": ring_color, "smooth": True},
             {"type": "cylinder", "radius": 2.6, "height": 0.02, "segments": 40, "position": [7.5, 0.06, 6],
              "color": ring_color, "smooth": True}] + extra_parts
    ground(name, parts)
    t = {"name": "Diorama" + name, "children": [
        {"name": "Ground", "components": [{"type": "MeshFilter", "mesh": f"res:Gruvel/Meshes/Garage/Diorama{name}"},
                                          {"type": "MeshRenderer", "materials": ["res:Gruvel/Materials/Props"]}]},
        {"name": "Props", "children": props}]}
    with open(f"assets/Gruvel/Garage/Dioramas/{name}.json", "w") as f:
        json.dump(t, f, indent=1)
        f.write("\n")


def main():
    import os
    os.makedirs("assets/Gruvel/Garage/Dioramas", exist_ok=True)
    rng = random.Random(35)
    # Summer valley: oaks and birches in a green meadow, flowers and bushes near the stands.
    green = ["Gruvel/Props/Tree_Oak", "Gruvel/Props/Tree_Birch", "Gruvel/Props/Tree_Pine"]
    props = (ring(rng, green, 26, 16, 34, -70, 70) + ring(rng, green, 10, 12, 22, -120, -75) +
             ring(rng, green, 8, 20, 30, 75, 115) +
             ring(rng, ["Common/Props/Bush_Round", "Common/Props/Flower_Red", "Common/Props/Flower_Yellow",
                        "Common/Props/Flower_White", "Common/Props/Grass_Tall"], 30, 7, 14, -80, 40, 0.8, 1.2) +
             [prop("Gruvel/Props/Fence_Wood", (-6 + 2.6 * i, 12), 0) for i in range(5)] +
             [prop("Gruvel/Props/Hay_Bale", (-9, 7), 30), prop("Gruvel/Props/Hay_Bale", (-10.2, 8.4), 75),
              prop("Common/Props/Rock_Large", (12, 14), 20), prop("Gruvel/Props/Mailbox", (4.5, 9), 180)])
    diorama("Forest", "#5d8a3f", "#6f9c4c",
            mountain(-26, 60, 18, 20, "#6c8a5a", "#f4f7fb") + mountain(14, 66, 22, 26, "#5f7f52", "#f4f7fb"), props)
    # Snowy peaks: snow pines and boulders under white mountains.
    snow = ["Gruvel/Props/Tree_SnowPine"]
    props = (ring(rng, snow, 30, 15, 34, -75, 75) + ring(rng, snow, 10, 12, 22, -120, -78) +
             ring(rng, snow, 8, 20, 30, 78, 115) +
             ring(rng, ["Common/Props/Boulder", "Common/Props/Rock_Small", "Common/Props/Rock_Large"], 16, 8, 16,
                  -85, 40, 0.7, 1.2) +
             [prop("Gruvel/Props/Sign_Warning", (-5.5, 9), 160), prop("Gruvel/Props/Log_Pile", (10.5, 12), -20)])
    diorama("SnowyPeaks", "#e9eff6", "#d6e0ec",
            mountain(-30, 58, 20, 30, "#8e9bb0", "#ffffff") + mountain(4, 70, 26, 38, "#7d8aa1", "#ffffff") +
            mountain(34, 60, 18, 26, "#8e9bb0", "#ffffff"), props)
    # Winter village: little houses, lamp posts and snowy pines.
    props = (ring(rng, snow, 22, 20, 34, -75, 75) + ring(rng, snow, 8, 12, 22, -120, -80) +
             ring(rng, snow, 6, 22, 30, 80, 115) +
             [prop("Gruvel/Props/LampPost", (-5.5, 8), 0), prop("Gruvel/Props/LampPost", (4.5, 11), 0),
              prop("Gruvel/Props/LampPost", (13, 9), 0), prop("Gruvel/Props/Crate_Stack", (-8.5, 6), 25),
              prop("Gruvel/Props/Barrel_Red", (-7.6, 4.6), 0)])
    diorama("WinterVillage", "#e6ecf4", "#d2dbe8",
            house(-9, 15, 10, "#c4563f", "#f3f6fa") + house(0, 19, -5, "#e0b25c", "#f3f6fa") +
            house(11, 18, -15, "#5d8fc4", "#f3f6fa") + house(-18, 10, 35, "#7aa35d", "#f3f6fa") +
            mountain(-20, 64, 22, 28, "#8e9bb0", "#ffffff") + mountain(24, 66, 24, 32, "#7d8aa1", "#ffffff"), props)


if __name__ == "__main__":
    main()
