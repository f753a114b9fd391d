#!/usr/bin/env python3
"""Places the pickup spawn points of every road section: a row of coins on the driving line and
one power-up spot (any kind the pickup manager draws) further on.

The points follow the road as roadgen.py draws it: across a bend on its centre line, down a slope
or the fog dip at the road's height. Where the car leaves the ground on a path of the section's
own, the coins follow that path instead: over the jump ramp along the jump's spline, and round
the loop on the lane the loop carries the car along, turned with the track so that they hang
from it upside down at the top (`parentToObject`, so a coin takes its point's rotation).

    python3 tools/roadgen/pickups.py      # from the repository root

Rewrites only each section's "Pickups" child; everything else in the templates stays as it is.
"""
import json
import math
import os

SECTIONS = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "Gruvel", "Sections")
COIN, ANY = 1, None  # allowedSpawns: coins only, or the component's default (every kind)


def r3(v):
    v = round(v, 3)
    return int(v) if v == int(v) else v


def find(obj, name):
    return next((c for c in obj.get("children", []) if c["name"] == name), None)


def pos(obj):
    return obj.get("transform", {}).get("position", [0, 0, 0])


class Road:
    """The centre line of a section as roadgen.py builds its strip."""
    def __init__(self, sec):
        sp, ep = pos(find(sec, "StartPoint")), pos(find(sec, "EndPoint"))
        self.y0, self.y1, self.L = sp[1], ep[1], ep[2] - sp[2]
        road = find(sec, "Road")
        bend, dip = find(road, "Offset_2"), find(road, "Dip")
        self.bend = pos(bend)[0] if bend else 0.0
        self.dip = -pos(dip)[1] if dip else 0.0

    def at(self, z, dx=0.0):
        t = z / self.L
        x = self.bend * (1 - math.cos(2 * math.pi * t)) / 2 + dx
        y = self.y0 + (self.y1 - self.y0) * t - self.dip * (1 - math.cos(2 * math.pi * t)) / 2
        return [x, y, z]


def spline_points(sec, fractions, drop):
    """Points along the section's jump spline (quadratic segments: node, control, next node), each
    `drop` below the path the car's body is carried along, so its trigger meets the body."""
    hazards = find(sec, "Hazards")
    spline = find(hazards, "JumpSpline")
    nodes = spline["components"][0]["nodes"]
    out = []
    for f in fractions:
        seg = min(int(f), len(nodes) - 2)
        t = f - seg
        p0, c, p1 = nodes[seg]["position"], nodes[seg]["ctrlPos"], nodes[seg + 1]["position"]
        p = [(1 - t) ** 2 * p0[i] + 2 * (1 - t) * t * c[i] + t * t * p1[i] for i in range(3)]
        p[1] -= drop
        out.append(p)
    return out


def loop_points(sec, angles_deg):
    """Points on the loop's running surface at the given angles round it, with the rotation that
    stands a pickup on the track there (its up towards the loop's axis)."""
    trig = find(find(sec, "Hazards"), "LoopTrigger")
    base = pos(trig)
    loop = next(c for c in trig["components"] if c["type"] == "LoopTrigger")
    radius, lane = loop["radius"], loop["laneOffset"]
    out = []
    for deg in angles_deg:
        a = math.radians(deg)
        p = [base[0] - lane * math.cos(a / 2), base[1] + radius * (1 - math.cos(a)), base[2] + radius * math.sin(a)]
        out.append((p, [r3(-deg), 0, 0]))
    return out


def row(road, z0, step, n, dx=0.0):
    return [road.at(z0 + k * step, dx) for k in range(n)]


def plan(name, sec):
    """The coin points and the power-up point of one section: (coins, power-up)."""
    road = Road(sec)
    straight = {  # sections on plain ground: first coin, spacing, count, power-up, across
        "AnimalField": (24, 3, 6, 72, 0), "BendLeft": (31, 3, 7, 70, 0), "BendRight": (31, 3, 7, 70, 0),
        "Bridge": (26, 3, 7, 60, 0), "CliffEdge": (34, 3, 6, 70, 2.2), "CoinRow": (14, 4, 8, 50, 0),
        "FogDip": (36, 3, 7, 76, 0), "Ford": (24, 3, 5, 48, 0), "GentleDownhill": (25, 3, 7, 64, 0),
        "LampStraight": (18, 3, 6, 48, 0), "SteepDownhill": (12, 3, 6, 45, 0), "Straight": (18, 3, 5, 44, 0),
        "StraightLong": (30, 3, 6, 70, 0), "TrafficCrossing": (6, 3, 5, 40, 0),
        # beside the flip wedge (right half of the road): the coins reward keeping clear of it
        "FlipRamp": (24, 3, 5, 50, -2),
    }
    if name in straight:
        z0, step, n, power, dx = straight[name]
        return [(p, None) for p in row(road, z0, step, n, dx)], (road.at(power), None)
    if name == "JumpRamp":
        # the run-up, then the arc of the jump with the power-up at its top
        coins = row(road, 10, 3, 4) + spline_points(sec, [0.35, 0.7, 1.5, 1.85], 0.5)
        return [(p, None) for p in coins], (spline_points(sec, [1.0], 0.5)[0], None)
    if name == "Loop":
        coins = [(p, None) for p in row(road, 6, 3, 4, -2.3)] + loop_points(sec, [135, 180, 225])
        return coins, (road.at(60, 2.3), None)
    raise SystemExit(f"{name}: no pickup plan; add it to pickups.py")


def point(name, p, rot, mask):
    obj = {"name": name, "transform": {"position": [r3(v) for v in p]}}
    if rot:
        obj["transform"]["rotation"] = rot
    comp = {"type": "PickupSpawn"}
    if mask is not None:
        comp["allowedSpawns"] = mask
    if rot:
        comp["parentToObject"] = True
    obj["components"] = [comp]
    return obj


def main():
    for file in sorted(os.listdir(SECTIONS)):
        if not file.endswith(".json"):
            continue
        path = os.path.join(SECTIONS, file)
        with open(path) as f:
            sec = json.load(f)
        coins, (power, power_rot) = plan(sec["name"], sec)
        children = [point(f"Coin{k}", p, rot, COIN) for k, (p, rot) in enumerate(coins)]
        children.append(point("PowerUp", power, power_rot, ANY))
        # one "Pickups" child per section, where the first one stood
        at = next(i for i, c in enumerate(sec["children"]) if c["name"] == "Pickups")
        sec["children"] = [c for i, c in enumerate(sec["children"]) if c["name"] != "Pickups" or i == at]
        sec["children"][at] = {"name": "Pickups", "children": children}
        with open(path, "w") as f:
            json.dump(sec, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
