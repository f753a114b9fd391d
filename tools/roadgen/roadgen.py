#!/usr/bin/env python3
"""Writes the road's mesh recipes and wires them into the section and prop templates.

Run from the repository root: python3 tools/roadgen/roadgen.py
Every section's road follows its StartPoint -> EndPoint line (linear slopes), the cosine offsets
of the bends, the fog dip and the bridge's valley; the terrain either side repeats the same cross
profile at both ends of every section, so any two sections meet without a seam.
"""
import json, math, os, glob, re, zlib

ROOT = os.getcwd()
MESH_DIR = "assets/Gruvel/Meshes"
MAT = "res:Gruvel/Materials/"

ASPHALT = "#5a5d63"
ASPHALT_NIGHT = "#1c2030"
LINE = "#ecebdf"
CONCRETE = "#a9a59b"

def r3(v): return round(v, 3)

def write_json(path, data, compact=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        if compact:
            json.dump(data, f, separators=(",", ":"))
        else:
            json.dump(data, f, indent=1)
        f.write("\n")

def mesh_ref(rel, root="Gruvel"):
    return "res:" + root + "/Meshes/" + rel

def write_mesh(rel, parts, sub=1, root="Gruvel"):
    write_json(os.path.join("assets", root, "Meshes", rel + ".mesh.json"), {"subMeshes": sub, "parts": parts}, compact=True)
    return mesh_ref(rel, root)

# ---------------------------------------------------------------- road centre lines

class Road:
    def __init__(self, name, length, y0, y1, bend=0.0, dip=0.0, kind="plain"):
        self.name, self.L, self.y0, self.y1, self.bend, self.dip, self.kind = name, length, y0, y1, bend, dip, kind
    def cx(self, z):
        return self.bend * (1 - math.cos(2 * math.pi * z / self.L)) / 2
    def ground(self, z):
        """The land's height line: the markers' straight slope, without the dip."""
        return self.y0 + (self.y1 - self.y0) * z / self.L
    def cy(self, z):
        t = z / self.L
        return self.ground(z) - self.dip * (1 - math.cos(2 * math.pi * t)) / 2
    def path(self, step, z0=0.0, z1=None, dx=0.0, ref=(0, 0, 0), lead=True):
        z1 = self.L if z1 is None else z1
        n = max(1, round((z1 - z0) / step))
        zs = [z0 + (z1 - z0) * i / n for i in range(n + 1)]
        # a short lead-in and lead-out keep the end frames square to the seam, so the profile
        # of one section meets the next one's exactly
        if lead: zs = [zs[0], zs[0] + 0.3] + zs[1:-1] + [zs[-1] - 0.3, zs[-1]]
        return [[r3(self.cx(z) + dx - ref[0]), r3(self.cy(z) - ref[1]), r3(z - ref[2])] for z in zs]

def hash01(*a):
    h = 0
    for v in a:
        h = (h * 1000003 + int(v * 97 + 7919)) & 0xffffffff
    h ^= h >> 13; h = (h * 0x5bd1e995) & 0xffffffff; h ^= h >> 15
    return (h & 0xffff) / 65535.0

# ---------------------------------------------------------------- terrain

def profile(d):
    """Terrain height above the road at distance d from its centre line (same at every seam)."""
    pts = [(0, -0.3), (4.5, -0.3), (5.6, -0.06), (10, -0.1), (13, -0.04), (28, 0.0), (40, 2.2), (60, 6.5), (80, 10), (100, 12)]
    if d <= 0: return pts[0][1]
    for (a, ha), (b, hb) in zip(pts, pts[1:]):
        if d <= b:
            t = (d - a) / (b - a)
            return ha + (hb - ha) * t
    return pts[-1][1]

def hills(x, z, L, seed):
    w = math.sin(math.pi * z / L) ** 2
    n = (math.sin(x * 0.09 + seed) * math.cos(z * 0.07 + seed * 1.7) * 3.0 +
         math.sin(x * 0.21 + z * 0.13 + seed * 2.3) * 1.2)
    return n * w

def terrain_height(road, x, z, seed):
    d = abs(x - road.cx(z))
    y = road.cy(z) + profile(d)
    if road.dip:
        # the dip is a cutting: the land beside it stays level, so the verges keep their height
        k = min(1.0, max(0.0, (d - 4.6) / 1.6))
        y = road.cy(z) * (1 - k) + road.ground(z) * k + profile(d)
    a = min(1.0, max(0.0, (d - 30) / 15))
    y += hills(x, z, road.L, seed) * a
    if road.kind == "bridge":
        # a causeway through a lake: the verges stay at road level, the land either side drops
        # to the water and rises again at both ends of the section
        v = valley(z, road.L) * min(1.0, max(0.0, (d - 10.5) / 4.0))
        y -= v * (5.0 + profile(d))
    if road.kind == "cliff" and x > road.cx(z):
        # a sheer drop beyond the right verge, fading out towards both ends so the seams match
        e = min(1.0, max(0.0, (d - 8.5) / 2.5))
        y -= valley(z, road.L) * e * CLIFF_DEPTH
    if road.kind == "crossing":
        # flat land along the side road, blending back into the hills
        f = min(1.0, max(0.0, (abs(z - 26.5) - 6.0) / 8.0))
        flat = road.cy(z) + (min(profile(d), -0.04) if d < 4.6 else -0.04)
        y = flat + (y - flat) * f
    return y

def valley(z, L):
    a, b = 13.0, L - 13.0
    if z <= a - 6 or z >= b + 6: return 0.0
    if z < a: return (1 - math.cos(math.pi * (z - (a - 6)) / 6)) / 2
    if z > b: return (1 - math.cos(math.pi * ((b + 6) - z) / 6)) / 2
    return 1.0

GRASS = ["#5b8f33", "#578a31", "#609537", "#588c32"]
HILL = ["#4e8230", "#4a7c2e", "#538833"]
HIGH = ["#41712a", "#3d6b28"]
VERGE = "#51832e"
MUD = "#8f7f58"
BED = "#6f6447"
DIRT = "#9c8f6a"
CUTTING = "#8a7452"
CLIFF_DEPTH = 60.0
CLIFF_FACE = ["#7b7368", "#857c70", "#6f685e"]
CLIFF_FLOOR = ["#4a6e34", "#46692f"]

def tri_colour(road, xs, zs, ys, seed):
    x = sum(xs) / 3; z = sum(zs) / 3; y = sum(ys) / 3
    d = abs(x - road.cx(z))
    rel = y - road.cy(z)
    h = hash01(round(x / 7), round(z / 7), seed)
    if road.kind == "bridge" and valley(z, road.L) > 0.25:
        v = rel
        if v < -3.0: return BED
        if v < -0.6: return MUD
    if road.dip and rel > 0.6 and d < 7: return CUTTING
    if road.kind == "cliff" and rel < -1.5:
        return CLIFF_FLOOR[int(h * 2) % 2] if rel < -(CLIFF_DEPTH - 6) else CLIFF_FACE[int(h * 3) % 3]
    if d < 6.5: return VERGE
    if rel > 7: return HIGH[int(h * 2) % 2]
    if rel > 2.5: return HILL[int(h * 3) % 3]
    return GRASS[int(h * 4) % 4]

def heightfield(road, x_from, x_to, nx, nz, ref, seed):
    width = x_to - x_from
    heights, cols = [], []
    P = {}
    for j in range(nz + 1):
        z = road.L * j / nz
        for i in range(nx + 1):
            x = x_from + width * i / nx
            y = terrain_height(road, x, z, seed)
            P[(i, j)] = (x, y, z)
            heights.append(r3(y - ref[1]))
    for j in range(nz):
        for i in range(nx):
            a, b, c, d = P[(i, j)], P[(i, j + 1)], P[(i + 1, j + 1)], P[(i + 1, j)]
            # one colour a cell, judged at its middle: borders between kinds of ground (grass,
            # a cutting's dirt, mud) follow the grid's lines instead of zig-zagging through
            # its triangles
            quad = (a, b, c, d)
            colour = tri_colour(road, [sum(p[0] for p in quad) / 4] * 3, [sum(p[2] for p in quad) / 4] * 3,
                                [sum(p[1] for p in quad) / 4] * 3, seed)
            cols += [colour, colour]
    return {"type": "heightfield", "size": [r3(width), road.L], "resolution": [nx, nz],
            "position": [r3((x_from + x_to) / 2 - ref[0]), 0, r3(-ref[2])], "heights": heights, "faceColors": cols}

def terrain_parts(road, side, ref, seed):
    nz = max(4, round(road.L / 5))
    s = -1 if side == "L" else 1
    near = (0.0, 24.0) if s > 0 else (-24.0, 0.0)
    far = (24.0, 110.0) if s > 0 else (-110.0, -24.0)
    parts = [heightfield(road, near[0], near[1], 16, nz, ref, seed),
             heightfield(road, far[0], far[1], 10, nz, ref, seed)]
    if road.kind == "bridge":
        # water in the valley
        parts.append({"type": "box", "size": [110, 0.2, road.L - 26], "position": [r3(s * 55 - ref[0]), r3(road.cy(35) - 3.6 - ref[1]), r3(road.L / 2 - ref[2])],
                      "color": "#2d5a86", "night": "#0e1c30"})
    if road.kind == "crossing":
        # the side road, both ways out to the horizon
        x0, x1 = (4.7, 110) if s > 0 else (-110, -4.7)
        parts.append({"type": "box", "size": [r3(x1 - x0), 0.04, 8], "position": [r3((x0 + x1) / 2 - ref[0]), r3(-0.02 - ref[1]), r3(26.5 - ref[2])],
                      "color": ASPHALT, "night": ASPHALT_NIGHT})
        # dashed centre line of the side road
        for k in range(12):
            xx = s * (8 + k * 6)
            parts.append({"type": "box", "size": [3, 0.02, 0.2], "position": [r3(xx - ref[0]), r3(0.01 - ref[1]), r3(26.5 - ref[2])], "color": LINE})
    return parts

# ---------------------------------------------------------------- road strip and kerbs

def strip_parts(road, ref, extra=()):
    path = road.path(2.0, ref=ref)
    parts = [{"type": "extrude", "profile": [[-3.95, 0], [-3.5, 0], [-3.3, 0], [3.3, 0], [3.5, 0], [3.95, 0]],
              "path": path, "profileColors": [ASPHALT, LINE, ASPHALT, LINE, ASPHALT], "night": ASPHALT_NIGHT}]
    # centre dashes: 3 m paint, 3 m gap
    n = max(2, round(road.L / 6) * 2)
    parts.append({"type": "extrude", "profile": [[-0.1, 0.012], [0.1, 0.012]], "path": road.path(road.L / n, ref=ref, lead=False),
                  "faceColors": [LINE, ASPHALT], "night": ASPHALT_NIGHT})
    parts.extend(extra)
    return parts

def kerb_parts(road, side, ref, spans=None):
    s = -1 if side == "L" else 1
    prof = [[-4.75, -0.35], [-4.75, 0.12], [-3.95, 0.12], [-3.95, 0]] if s < 0 else [[3.95, 0], [3.95, 0.12], [4.75, 0.12], [4.75, -0.35]]
    parts = []
    for z0, z1 in (spans or [(0, road.L)]):
        n = max(1, round((z1 - z0) / 2))
        if n % 2: n += 1
        # plain white: the Kerb material paints the red and white stripes by distance along the
        # road, so the pattern runs on across every joint whatever the sections' lengths
        parts.append({"type": "extrude", "profile": prof, "path": road.path((z1 - z0) / n, z0, z1, ref=ref), "color": "#ffffff"})
    return parts

def box(size, pos, ref, color, rot=None, night=None):
    p = {"type": "box", "size": [r3(v) for v in size], "position": [r3(pos[0] - ref[0]), r3(pos[1] - ref[1]), r3(pos[2] - ref[2])], "color": color}
    if rot: p["rotation"] = rot
    if night: p["night"] = night
    return p

def checker(z, ref, rows=2, y=0.015, width=7.0):
    parts = []
    n = 10
    w = width / n
    for r in range(rows):
        for i in range(n):
            if (i + r) % 2 == 0:
                parts.append(box([w, 0.02, 0.6], [-width / 2 + w * (i + 0.5), y, z + r * 0.6], ref, "#f2f2f2"))
            else:
                parts.append(box([w, 0.02, 0.6], [-width / 2 + w * (i + 0.5), y, z + r * 0.6], ref, "#25272b"))
    return parts

# ---------------------------------------------------------------- sections

def find(obj, name):
    for c in obj.get("children", []):
        if c.get("name") == name: return c
    return None

def pos_of(obj):
    return obj.get("transform", {}).get("position", [0, 0, 0])

def set_render(obj, mesh, material):
    """Points the object's MeshFilter and MeshRenderer at the mesh and material, where they stand
    among its components; adds them at the end where they are missing."""
    comps = obj.setdefault("components", [])
    wanted = {"MeshFilter": {"type": "MeshFilter", "mesh": mesh}, "MeshRenderer": {"type": "MeshRenderer", "materials": [material]}}
    for i, c in enumerate(comps):
        if c.get("type") in wanted:
            comps[i] = dict(c, **wanted.pop(c["type"]))
    comps.extend(wanted.values())

def set_collider(obj, mesh):
    for c in obj.get("components", []):
        if c.get("type") == "MeshCollider":
            c["mesh"] = mesh

def section_road(name, sec):
    sp, ep = pos_of(find(sec, "StartPoint")), pos_of(find(sec, "EndPoint"))
    L = ep[2] - sp[2]
    road = Road(name, L, sp[1], ep[1])
    if name in ("BendLeft", "BendRight"):
        road.bend = pos_of(find(find(sec, "Road"), "Offset_2"))[0]
    if name == "FogDip":
        road.dip = -pos_of(find(find(sec, "Road"), "Dip"))[1]
    if name == "Bridge": road.kind = "bridge"
    if name == "TrafficCrossing": road.kind = "crossing"
    if name in ("CliffEdge", "SteepDownhill"): road.kind = "cliff"
    return road

# Each section's hills and ground colours come from a seed of its own, so a new section leaves
# every other section's terrain as it is; one not listed here takes a seed from its name.
TERRAIN_SEEDS = {name: 3.1 + k * 1.37 for k, name in enumerate([
    "AnimalField", "BendLeft", "BendRight", "Bridge", "CoinRow", "FlipRamp", "FogDip", "GentleDownhill", "JumpRamp",
    "LampStraight", "SteepDownhill", "Straight", "StraightLong", "TrafficCrossing", "StartSection", "Loop"])}
TERRAIN_SEEDS["CliffEdge"] = 9.31

def terrain_seed(name):
    return TERRAIN_SEEDS.get(name, 3.1 + (zlib.crc32(name.encode()) % 997) * 0.137)

# Sections drawn with another section's meshes: the ford is the straight with water across it.
SHARED_MESHES = {"Ford": "Straight"}

def geometry(sec):
    """What a section's meshes are made from: its markers and the positions of its geometry."""
    road, meshes = find(sec, "Road"), find(sec, "Meshes")
    return {"StartPoint": pos_of(find(sec, "StartPoint")), "EndPoint": pos_of(find(sec, "EndPoint")),
            "Road": pos_of(road), "Meshes": pos_of(meshes),
            **{"Road/" + c["name"]: pos_of(c) for c in road.get("children", [])},
            **{"Meshes/" + c["name"]: pos_of(c) for c in meshes.get("children", [])}}

def check_shared(sections):
    for name, owner in SHARED_MESHES.items():
        if name in sections and (owner not in sections or geometry(sections[owner]) != geometry(sections[name])):
            raise SystemExit(f"{name} is drawn with {owner}'s meshes but its markers or geometry differ from {owner}'s: "
                             f"give it meshes of its own (remove it from SHARED_MESHES)")

def dress_section(path):
    """Writes one section's meshes and wires them in."""
    sec = json.load(open(path))
    name = sec["name"]
    owner = SHARED_MESHES.get(name, name)
    seed = terrain_seed(owner)
    # a section with meshes of its own writes them; one drawn with another's only points at them
    emit = write_mesh if owner == name else (lambda rel, parts: mesh_ref(rel))
    road = section_road(name, sec)
    roadObj, meshes = find(sec, "Road"), find(sec, "Meshes")
    rbase, mbase = pos_of(roadObj), pos_of(meshes)
    def ref(obj, base):
        p = pos_of(obj)
        return (p[0] + base[0], p[1] + base[1], p[2] + base[2])
    strip = find(roadObj, "Strip")
    sref = ref(strip, rbase)
    extra = []
    kerb_spans = None
    if name == "Bridge":
        # land either end with kerbs, a narrow deck with walkways and rails between
        kerb_spans = [(0, 10), (road.L - 10, road.L)]
        a, b = 10.0, road.L - 10.0
        y = road.cy(35)
        for s in (-1, 1):
            extra.append(box([1.25, 0.28, b - a], [s * 3.62, y + 0.14, (a + b) / 2], sref, CONCRETE))
            extra.append(box([0.3, 1.1, b - a], [s * 4.4, y - 0.4, (a + b) / 2], sref, "#8c887f"))
        extra.append(box([9.1, 0.9, b - a], [0, y - 0.47, (a + b) / 2], sref, "#8c887f"))
        # steel portals over both ends of the deck
        for pz in (a + 0.4, b - 0.4):
            for sx in (-1, 1):
                extra.append(box([0.45, 4.6, 0.45], [sx * 4.45, y + 2.3, pz], sref, "#6e7f91"))
            extra.append(box([9.4, 0.5, 0.5], [0, y + 4.55, pz], sref, "#6e7f91"))
            extra.append(box([6.0, 0.6, 0.08], [0, y + 4.0, pz - 0.27], sref, "#f2c530"))
        for pz in ():
            extra.append(box([1.4, 7, 1.4], [-2.8, y - 4.4, pz], sref, "#9a968c"))
            extra.append(box([1.4, 7, 1.4], [2.8, y - 4.4, pz], sref, "#9a968c"))
            extra.append(box([7.0, 0.8, 1.6], [0, y - 1.2, pz], sref, "#9a968c"))
    if name == "TrafficCrossing":
        extra += [box([7.8, 0.02, 0.4], [0, 0.015, 21.5], sref, LINE), box([7.8, 0.02, 0.4], [0, 0.015, 31.5], sref, LINE)]
        # the side road passes the main road's kerbs: fill the gap with asphalt
        for s in (-1, 1):
            extra.append(box([0.9, 0.04, 8], [s * 4.35, -0.02, 26.5], sref, ASPHALT))
        kerb_spans = [(0, 22.5), (30.5, road.L)]
    if name == "StartSection":
        extra += checker(11.4, sref)
    set_render(strip, emit(f"Sections/{owner}_Strip", strip_parts(road, sref, extra)), MAT + "Road")
    for side in ("L", "R"):
        k = find(roadObj, "Kerb_" + side)
        set_render(k, emit(f"Sections/{owner}_Kerb{side}", kerb_parts(road, side, ref(k, rbase), kerb_spans)), MAT + "Kerb")
        t = find(meshes, "Terrain_" + side)
        set_render(t, emit(f"Sections/{owner}_Terrain{side}", terrain_parts(road, side, ref(t, mbase), seed + (0 if side == "L" else 17))), MAT + "Terrain")
    if name == "JumpRamp":
        ramp = find(roadObj, "Ramp")
        set_render(ramp, write_mesh("Sections/JumpRamp_Ramp", [
            {"type": "wedge", "size": [7.0, 2.0, 14.0], "faceColors": ["#3a3c40", "#c8323a", "#f0c93a", "#3a3c40", "#3a3c40"]},
            {"type": "box", "size": [0.5, 0.06, 14.2], "position": [-3.2, 0.03, 0], "rotation": [-8.13, 0, 0], "color": "#25272b"},
            {"type": "box", "size": [0.5, 0.06, 14.2], "position": [3.2, 0.03, 0], "rotation": [-8.13, 0, 0], "color": "#25272b"},
        ] + [{"type": "box", "size": [5.6, 0.05, 0.7], "position": [0, r3(-1 + (zz + 7) / 7 + 0.02), zz], "rotation": [-8.13, 0, 0], "color": "#25272b"}
             for zz in (-4.5, -1.0, 2.5)]), MAT + "Road")
        # the painted rails and treads stand proud of the slope: the collider is the bare wedge,
        # so a car's underbody slides up the ramp instead of catching on a tread's edge
        set_collider(ramp, write_mesh("Sections/JumpRamp_RampCollider", [{"type": "wedge", "size": [7.0, 2.0, 14.0]}]))
        landing = find(roadObj, "Landing")
        lref = ref(landing, rbase)
        set_render(landing, write_mesh("Sections/JumpRamp_Landing", checker(-0.6 + lref[2], lref, rows=2) + [
            box([7.8, 0.02, 0.3], [0, 0.015, lref[2] + 6], lref, "#f0c93a")]), MAT + "Road")
    if name == "FlipRamp":
        w = find(roadObj, "FlipWedge")
        set_render(w, write_mesh("Sections/FlipRamp_Wedge", [
            {"type": "wedge", "size": [3.2, 0.9, 9.0], "faceColors": ["#3a3c40", "#f0c93a", "#f0c93a", "#25272b", "#25272b"]},
            {"type": "box", "size": [3.2, 0.05, 0.5], "position": [0, -0.13, -2.25], "rotation": [-5.71, 0, 0], "color": "#25272b"},
            {"type": "box", "size": [3.2, 0.05, 0.5], "position": [0, 0.2, 1.0], "rotation": [-5.71, 0, 0], "color": "#25272b"},
        ]), MAT + "Road")
        set_collider(w, write_mesh("Sections/FlipRamp_WedgeCollider", [{"type": "wedge", "size": [3.2, 0.9, 9.0]}]))
    if name == "Loop":
        track = find(roadObj, "LoopTrack")
        trigger = find(find(sec, "Hazards"), "LoopTrigger")
        set_render(track, write_mesh("Sections/Loop_Track", loop_track_parts(trigger)), MAT + "Road")
        set_render(find(roadObj, "LoopLights"), write_mesh("Sections/Loop_Lights", loop_light_parts(trigger)), MAT + "LoopLights")
    if name == "TrafficCrossing":
        # amber warning lights either side of the approach, facing the oncoming driver: the
        # housing (pole, black back plates, dark lenses, striped board) is lit like the props;
        # the lit lenses are drawn unlit in front of the dark ones and blink in turn
        signal = write_mesh("Sections/TrafficCrossing_Signal", signal_parts())
        lamp = write_mesh("Sections/TrafficCrossing_SignalLamp", [
            cyl(0.14, 0.03, 0, "#ffb62e", 14, rot=[90, 0, 0]), cyl(0.2, 0.01, 0, "#d9780f", 14, z=0.01, rot=[90, 0, 0])])
        signals = find(sec, "Signals")
        for side in ("L", "R"):
            post = find(signals, "Signal_" + side)
            set_render(post, signal, MAT + "Props")
            for l in ("LampA", "LampB"):
                set_render(find(post, l), lamp, MAT + "LoopLights")
    if name == "AnimalField":
        # the farmyard across the road from the field: one of its yards shows, chosen per road
        yard = find(sec, "FarmYard")
        for kind, parts in FARM_YARDS.items():
            set_render(find(yard, kind), write_mesh("Sections/AnimalField_" + kind, parts()), MAT + "Props")
    write_json(path, sec)

def moved(parts, dx, dy, dz):
    """Prop recipe parts set down at an offset (the farmyard's heaps are made of the props')."""
    out = []
    for q in parts:
        q = dict(q)
        x, y, z = q.get("position", [0, 0, 0])
        q["position"] = [r3(x + dx), r3(y + dy), r3(z + dz)]
        out.append(q)
    return out

FARM_YARDS = {
    # bales stacked two and one, and one left lying beside them
    "HayStack": lambda: moved(PROPS["Hay_Bale"], 0, 0, -0.62) + moved(PROPS["Hay_Bale"], 0, 0, 0.62)
                        + moved(PROPS["Hay_Bale"], 0, 1.08, 0) + moved(PROPS["Hay_Bale"], 0.6, 0, 2.4),
    # logs by the crates, a fence along the back
    "WoodStore": lambda: PROPS["Log_Pile"] + moved(PROPS["Crate_Stack"], 0.4, 0, 2.0)
                         + moved(PROPS["Fence_Wood"], -1.6, 0, 0.2) + moved(PROPS["Fence_Wood"], -1.6, 0, 2.4),
    # fuel drums round a cone and a crate
    "Drums": lambda: PROPS["Barrel_Red"] + moved(PROPS["Barrel_Red"], 0.95, 0, 0.35) + moved(PROPS["Barrel"], 0.3, 0, -0.95)
                     + moved(PROPS["Crate"], -1.3, 0, 1.1) + moved(PROPS["Cone"], 1.4, 0, 1.6),
}

def signal_parts():
    """The crossing's warning light on its post, in the post's space (its foot at the origin, the
    lights facing -z); the lenses stand at (+-0.32, 2.45)."""
    parts = [cyl(0.18, 0.2, 0.1, "#5b6068", 8), cyl(0.07, 2.95, 1.47, "#8d9197", 8),
             bx([0.95, 0.1, 0.08], [0, 2.45, 0], "#2b2b2b"),
             bx([0.9, 0.5, 0.05], [0, 1.85, -0.1], "#f2c530")]
    for sx in (-1, 1):
        parts += [cyl(0.24, 0.05, 2.45, "#1e1e1e", 14, x=sx * 0.32, z=-0.06, rot=[90, 0, 0]),
                  cyl(0.14, 0.04, 2.45, "#5a4220", 14, x=sx * 0.32, z=-0.1, rot=[90, 0, 0]),
                  bx([0.34, 0.03, 0.16], [sx * 0.32, 2.66, -0.14], "#1e1e1e"),
                  bx([0.11, 0.5, 0.06], [sx * 0.2, 1.85, -0.11], "#1e1e1e", rot=[0, 0, 45 * sx])]
    return parts

def loop_path(trigger):
    """The loop's centre line (lifted onto the track's surface) and its inward ups, in the
    LoopTrigger's space, and which points stand off the road."""
    cfg = next(c for c in trigger["components"] if c["type"] == "LoopTrigger")
    R, lane, lead = cfg["radius"], cfg["laneOffset"], cfg["leadIn"]
    lift = 0.03
    pts = []
    # entry lane, rising from the road to the track's surface over its first metre
    for z in [-lead - 1.0, -lead] + [-lead + 1.0 * k for k in range(1, int(lead))]:
        pts.append(([-lane, lift if z >= -lead else 0.0, z], None, (0, 1, 0)))
    n = 96
    for k in range(n + 1):
        a = 2 * math.pi * k / n
        up = (0, math.cos(a), -math.sin(a))
        p = (-lane * math.cos(a / 2), R * (1 - math.cos(a)), R * math.sin(a))
        pts.append(([p[0] + up[0] * lift, p[1] + up[1] * lift, p[2] + up[2] * lift], a, up))
    for z in (1.0, 2.0, 3.0, 4.0, 5.0):
        pts.append(([lane, lift, z], None, (0, 1, 0)))
    pts.append(([lane, 0.0, 6.0], None, (0, 1, 0)))
    path = [[r3(c) for c in q] for q, _, _ in pts]
    ups = [[r3(c) for c in u] for _, _, u in pts]
    raised = [k for k, (_, a, _) in enumerate(pts) if a is not None and 0.35 < a < 2 * math.pi - 0.35]
    return path, ups, raised

def loop_light_parts(trigger):
    """Night lights along the loop's rails (shown by night only, drawn unlit): a warm strip on each
    rail's inner face and top, so the loop's inside reads against the dark."""
    path, ups, raised = loop_path(trigger)
    rpath, rups = [path[k] for k in raised], [ups[k] for k in raised]
    warm = "#ffd27a"
    return [
        # inner faces, facing the track's middle; the tops, facing the loop's inside
        {"type": "extrude", "profile": [[-1.59, 0.3], [-1.59, 0.04]], "path": rpath, "ups": rups, "color": warm},
        {"type": "extrude", "profile": [[1.59, 0.04], [1.59, 0.3]], "path": rpath, "ups": rups, "color": warm},
        {"type": "extrude", "profile": [[-1.8, 0.33], [-1.6, 0.33]], "path": rpath, "ups": rups, "color": warm},
        {"type": "extrude", "profile": [[1.6, 0.33], [1.8, 0.33]], "path": rpath, "ups": rups, "color": warm},
    ]

def loop_track_parts(trigger):
    """The loop's track, in the LoopTrigger's space (its object stands at the loop's foot): the
    entry lane on the left, the loop drifting across on a half cosine, the exit lane on the right,
    the same centre line the trigger carries the vehicle along; rails along the raised part."""
    # the loop's up is its inward normal throughout (carried along the path, the drift across
    # would twist the track by a third of a right angle by the time it reaches the road again)
    path, ups, raised = loop_path(trigger)
    parts = [
        {"type": "extrude", "profile": [[-1.6, 0], [-1.38, 0], [1.38, 0], [1.6, 0]], "path": path, "ups": ups,
         "profileColors": ["#f2f2f2", "#c8323a", "#f2f2f2"]},
        {"type": "extrude", "profile": [[1.6, 0], [1.6, -0.28], [-1.6, -0.28], [-1.6, 0]], "path": path, "ups": ups, "color": "#6e7f91"},
    ]
    # rails where the track stands off the road
    rpath, rups = [path[k] for k in raised], [ups[k] for k in raised]
    parts.append({"type": "extrude", "profile": [[-1.8, -0.28], [-1.8, 0.32], [-1.6, 0.32], [-1.6, 0]], "path": rpath, "ups": rups, "color": "#f0c93a"})
    parts.append({"type": "extrude", "profile": [[1.6, 0], [1.6, 0.32], [1.8, 0.32], [1.8, -0.28]], "path": rpath, "ups": rups, "color": "#f0c93a"})
    return parts

# ---------------------------------------------------------------- props

def cyl(r, h, y, color, seg=8, x=0, z=0, top=None, rot=None):
    p = {"type": "cylinder" if top is None else "cone", "radius": r, "height": h, "segments": seg, "position": [x, y, z], "color": color}
    if rot: p["rotation"] = rot
    return p

def cone(r, h, y, color, seg=7, x=0, z=0, night=None):
    p = {"type": "cone", "radius": r, "height": h, "segments": seg, "position": [x, y, z], "color": color}
    if night: p["night"] = night
    return p

def sph(r, pos, color, seg=7, rings=5, scale=None):
    p = {"type": "sphere", "radius": r, "segments": seg, "rings": rings, "position": pos, "color": color, "smooth": False}
    if scale: p["scale"] = scale
    return p

def bx(size, pos, color, rot=None, faces=None):
    p = {"type": "box", "size": size, "position": pos, "color": color}
    if rot: p["rotation"] = rot
    if faces: p["faceColors"] = faces
    return p

WOOD, WOOD_DARK, BARK = "#8a6238", "#6b4a2b", "#5e4128"
def sign_board(face_color, rim="#f2f2f2", shape="box"):
    return [bx([0.1, 2.0, 0.1], [0, 1.0, 0], "#8d9197"),
            bx([1.0, 1.0, 0.08], [0, 2.0, 0], rim),
            bx([0.8, 0.8, 0.1], [0, 2.0, 0], face_color)]

PROPS = {
    "Tree_Pine": [cyl(0.22, 2.0, 1.0, BARK, 6), cone(1.9, 3.0, 3.0, "#2f6b34", night="#0c2414"), cone(1.4, 2.6, 4.6, "#3a7d3c", night="#0f2a18"), cone(0.8, 1.6, 5.9, "#44893f")],
    "Tree_SnowPine": [cyl(0.22, 2.0, 1.0, BARK, 6), cone(1.9, 3.2, 3.0, "#2e5e3a"), cone(1.35, 2.4, 4.4, "#eef3f7"), cone(0.8, 1.4, 5.6, "#f6f9fb")],
    "Tree_Birch": [cyl(0.16, 3.0, 1.5, "#e9e6dc", 6), bx([0.17, 0.12, 0.17], [0, 0.8, 0], "#3a3a3a"), bx([0.17, 0.1, 0.17], [0, 2.0, 0], "#3a3a3a"),
                   sph(1.4, [0, 4.0, 0], "#86ad40", scale=[1, 1.35, 1]), sph(0.8, [0.6, 4.9, 0.3], "#93b84a")],
    "Tree_Oak": [cyl(0.3, 2.4, 1.2, BARK, 7), sph(2.0, [0, 3.6, 0], "#4f8f3a"), sph(1.3, [1.1, 3.3, 0.5], "#5a9a3f"), sph(1.2, [-0.9, 4.3, -0.4], "#467f33")],
    # the oak and the birch in their autumn leaves
    "Tree_OakAutumn": [cyl(0.3, 2.4, 1.2, BARK, 7), sph(2.0, [0, 3.6, 0], "#c9682a"), sph(1.3, [1.1, 3.3, 0.5], "#d9822f"), sph(1.2, [-0.9, 4.3, -0.4], "#b5521f")],
    "Tree_BirchAutumn": [cyl(0.16, 3.0, 1.5, "#e9e6dc", 6), bx([0.17, 0.12, 0.17], [0, 0.8, 0], "#3a3a3a"), bx([0.17, 0.1, 0.17], [0, 2.0, 0], "#3a3a3a"),
                         sph(1.4, [0, 4.0, 0], "#e0a93a", scale=[1, 1.35, 1]), sph(0.8, [0.6, 4.9, 0.3], "#eabf4c")],
    # a saguaro for dry lands: the trunk with two arms bent upwards, darker on the arms
    "Cactus": [cyl(0.3, 3.2, 1.6, "#4a8a3a", 8), sph(0.3, [0, 3.2, 0], "#4a8a3a", seg=8, rings=4),
               cyl(0.18, 0.6, 1.5, "#417c34", 7, x=0.55, rot=[0, 0, 90]), cyl(0.18, 1.1, 2.0, "#417c34", 7, x=0.8),
               sph(0.18, [0.8, 2.55, 0], "#417c34", seg=7, rings=4),
               cyl(0.16, 0.5, 1.95, "#417c34", 7, x=-0.5, rot=[0, 0, 90]), cyl(0.16, 0.8, 2.3, "#417c34", 7, x=-0.7),
               sph(0.16, [-0.7, 2.7, 0], "#417c34", seg=7, rings=4)],
    "Tree_Dead": [cyl(0.2, 3.0, 1.5, "#7a6a58", 6), bx([0.14, 1.4, 0.14], [0.5, 2.5, 0], "#7a6a58", rot=[0, 0, -40]), bx([0.1, 1.0, 0.1], [-0.35, 2.9, 0], "#7a6a58", rot=[0, 0, 35])],
    "Rock_Small": [sph(0.45, [0, 0.25, 0], "#8c8c86", seg=6, rings=4, scale=[1.2, 0.75, 1])],
    "Rock_Large": [sph(1.0, [0, 0.6, 0], "#86857f", seg=7, rings=4, scale=[1.3, 0.85, 1.1]), sph(0.55, [0.9, 0.3, 0.4], "#95948d", seg=6, rings=4)],
    "Boulder": [sph(1.5, [0, 1.1, 0], "#7f7e78", seg=7, rings=5, scale=[1.2, 0.9, 1.0]), sph(0.7, [-1.2, 0.4, 0.5], "#8e8d86", seg=6, rings=4)],
    "Bush_Round": [sph(0.8, [0, 0.6, 0], "#4c8b35"), sph(0.55, [0.6, 0.45, 0.2], "#5a9a3d", seg=6, rings=4)],
    "Grass_Tuft": [cone(0.12, 0.5, 0.22, "#5f9e36", seg=3, x=0), cone(0.1, 0.42, 0.2, "#6aab3c", seg=3, x=0.15, z=0.08), cone(0.1, 0.38, 0.18, "#59962f", seg=3, x=-0.12, z=0.1)],
    "Grass_Tall": [cone(0.16, 1.1, 0.5, "#6aa23a", seg=3), cone(0.14, 0.9, 0.42, "#7bb043", seg=3, x=0.2, z=0.1), cone(0.14, 1.0, 0.47, "#5c9433", seg=3, x=-0.18, z=-0.1)],
    "Flower_Red": [cyl(0.03, 0.4, 0.2, "#4f8a2f", 4), sph(0.14, [0, 0.45, 0], "#d8333c", seg=5, rings=3)],
    "Flower_White": [cyl(0.03, 0.4, 0.2, "#4f8a2f", 4), sph(0.14, [0, 0.45, 0], "#f4f2ea", seg=5, rings=3)],
    "Flower_Yellow": [cyl(0.03, 0.4, 0.2, "#4f8a2f", 4), sph(0.14, [0, 0.45, 0], "#f2c530", seg=5, rings=3)],
    "Stump": [cyl(0.4, 0.6, 0.3, BARK, 7), cyl(0.36, 0.04, 0.61, "#c9a46c", 7)],
    "Barrel": [cyl(0.45, 1.2, 0.6, "#3f6fa8", 10), cyl(0.47, 0.08, 0.3, "#2b2b2b", 10), cyl(0.47, 0.08, 0.9, "#2b2b2b", 10)],
    "Barrel_Red": [cyl(0.45, 1.2, 0.6, "#c03a32", 10), cyl(0.47, 0.08, 0.3, "#2b2b2b", 10), cyl(0.47, 0.08, 0.9, "#2b2b2b", 10)],
    "Crate": [bx([1, 1, 1], [0, 0.5, 0], "#b9884f"), bx([1.04, 0.12, 1.04], [0, 0.1, 0], WOOD_DARK), bx([1.04, 0.12, 1.04], [0, 0.9, 0], WOOD_DARK)],
    "Crate_Stack": [bx([1, 1, 1], [0, 0.5, 0], "#b9884f"), bx([1, 1, 1], [0.2, 1.5, 0], "#c49459", rot=[0, 15, 0]), bx([1.04, 0.12, 1.04], [0, 0.9, 0], WOOD_DARK)],
    "Cone": [cone(0.28, 0.7, 0.35, "#f26a1b", seg=8), bx([0.6, 0.05, 0.6], [0, 0.025, 0], "#2b2b2b"), cyl(0.18, 0.1, 0.42, "#f2f2f2", 8)],
    "Fence_Post": [bx([0.15, 1.0, 0.15], [0, 0.5, 0], WOOD)],
    "Fence_Rail": [bx([0.15, 1.0, 0.15], [0, 0.5, 0], WOOD), bx([0.08, 0.14, 2.4], [0, 0.6, 0], "#9a7145"), bx([0.08, 0.14, 2.4], [0, 0.9, 0], "#9a7145")],
    "Fence_Wood": [bx([0.15, 1.1, 0.15], [-1, 0.55, 0], WOOD), bx([0.15, 1.1, 0.15], [1, 0.55, 0], WOOD),
                   bx([2.2, 0.14, 0.08], [0, 0.45, 0], "#9a7145"), bx([2.2, 0.14, 0.08], [0, 0.75, 0], "#9a7145"), bx([2.2, 0.1, 0.12], [0, 1.05, 0], WOOD_DARK)],
    "Hay_Bale": [cyl(0.6, 1.3, 0.6, "#d9b85a", 10, rot=[0, 0, 90]), cyl(0.62, 0.06, 0.6, "#b8963f", 10, rot=[0, 0, 90])],
    "LampPost": [cyl(0.1, 4.2, 2.1, "#5b6068", 6), bx([0.9, 0.08, 0.08], [0.4, 4.15, 0], "#5b6068"), bx([0.5, 0.14, 0.3], [0.75, 4.05, 0], "#3d4147"),
                 bx([0.4, 0.04, 0.22], [0.75, 3.97, 0], "#fff3c4"), cyl(0.2, 0.3, 0.15, "#4a4e55", 6)],
    "Log_Pile": [cyl(0.25, 2.0, 0.25, "#8a6238", 7, x=-0.26, rot=[90, 0, 0]), cyl(0.25, 2.0, 0.25, "#7d5833", 7, x=0.26, rot=[90, 0, 0]), cyl(0.25, 2.0, 0.68, "#94693c", 7, rot=[90, 0, 0])],
    "Mailbox": [bx([0.1, 1.1, 0.1], [0, 0.55, 0], WOOD), bx([0.35, 0.35, 0.55], [0, 1.25, 0], "#3b6ab0"), bx([0.05, 0.2, 0.05], [0.2, 1.45, 0.2], "#d8333c")],
    "Milestone": [bx([0.45, 0.7, 0.22], [0, 0.35, 0], "#e8e6dc"), bx([0.46, 0.16, 0.23], [0, 0.62, 0], "#d8333c")],
    "Sign_Warning": [bx([0.1, 2.0, 0.1], [0, 1.0, 0], "#8d9197"), bx([0.95, 0.95, 0.08], [0, 2.05, 0], "#d8333c", rot=[0, 0, 45]),
                     bx([0.72, 0.72, 0.1], [0, 2.05, 0], "#f2c530", rot=[0, 0, 45]), bx([0.08, 0.3, 0.12], [0, 2.1, 0], "#1e1e1e"), bx([0.08, 0.08, 0.12], [0, 1.85, 0], "#1e1e1e")],
    "Sign_Speed": [bx([0.1, 2.0, 0.1], [0, 1.0, 0], "#8d9197"), cyl(0.5, 0.08, 0, "#d8333c", 12, rot=[90, 0, 0]), cyl(0.4, 0.1, 0, "#f4f2ea", 12, rot=[90, 0, 0]),
                   bx([0.1, 0.32, 0.12], [-0.1, 2.0, 0], "#1e1e1e"), bx([0.1, 0.32, 0.12], [0.1, 2.0, 0], "#1e1e1e")],
    "Sign_Arrow_Left": [bx([0.1, 2.0, 0.1], [0, 1.0, 0], "#8d9197"), bx([1.3, 0.7, 0.08], [0, 2.0, 0], "#1f5fae"),
                        bx([0.6, 0.12, 0.1], [0.1, 2.0, 0], "#f4f2ea"), bx([0.35, 0.12, 0.1], [-0.2, 2.1, 0], "#f4f2ea", rot=[0, 0, 40]), bx([0.35, 0.12, 0.1], [-0.2, 1.9, 0], "#f4f2ea", rot=[0, 0, -40])],
    "Sign_Arrow_Right": [bx([0.1, 2.0, 0.1], [0, 1.0, 0], "#8d9197"), bx([1.3, 0.7, 0.08], [0, 2.0, 0], "#1f5fae"),
                         bx([0.6, 0.12, 0.1], [-0.1, 2.0, 0], "#f4f2ea"), bx([0.35, 0.12, 0.1], [0.2, 2.1, 0], "#f4f2ea", rot=[0, 0, -40]), bx([0.35, 0.12, 0.1], [0.2, 1.9, 0], "#f4f2ea", rot=[0, 0, 40])],
}
# the sign discs stand on the pole top
for p in PROPS["Sign_Speed"][1:3]: p["position"] = [0, 2.0, 0]
# the bridge rail runs the length of the deck
rail = [bx([0.12, 0.12, 46], [0, 1.0, 0], "#d6d2c6"), bx([0.1, 0.1, 46], [0, 0.6, 0], "#d6d2c6")]
for k in range(17):
    rail.append(bx([0.14, 1.05, 0.14], [0, 0.55, -22 + k * 2.75], "#8d9197"))
PROPS["Rail_Bridge"] = rail

# ---------------------------------------------------------------- levels of detail

# The props the verges place most carry two lower levels of detail, drawn from the same recipe:
# children "<name>_LOD1" and "<name>_LOD2" that `LodFilter` sorts into the prop's `LODGroup`.
# The value is the filter's range bias: below 1 the prop keeps its full mesh further away.
LOD_PROPS = {
    "Tree_Pine": 1, "Tree_SnowPine": 1, "Tree_Birch": 1, "Tree_BirchAutumn": 1, "Tree_Oak": 1,
    "Tree_OakAutumn": 1, "Tree_Dead": 1, "Cactus": 1,
    "Bush_Round": 0.5, "Rock_Small": 0.5, "Rock_Large": 0.5, "Boulder": 0.5,
}

def round_gain(seg_from, seg_to):
    """How much a round part grows when it loses segments, so its outline stays as wide (the
    mean of the corner and the flat radius of the polygon)."""
    mean = lambda n: (1 + math.cos(math.pi / n)) / 2
    return mean(seg_from) / mean(seg_to)

def part_extent(p):
    """The largest dimension of a recipe part."""
    if p["type"] == "box":
        return max(p["size"])
    if p["type"] == "sphere":
        return 2 * p["radius"] * max(p.get("scale", [1, 1, 1]))
    return max(2 * p["radius"], p["height"])

def lod_parts(parts, level):
    """The recipe at a lower level: round parts keep their place, colour and outline with fewer
    segments (and rings); at level 2 the small details (bark marks, sign glyphs) go too."""
    out = []
    for p in parts:
        if level == 2 and part_extent(p) < 0.25 and len(parts) > 1:
            continue
        q = dict(p)
        if "segments" in p:
            low = 3 if p["type"] == "cone" else 4
            first = min(p["segments"], max(low + 1, p["segments"] - 2))
            seg = first if level == 1 else min(first, max(low, min(p["segments"] // 2 + 1, first - 1)))
            gain = round_gain(p["segments"], seg)
            q["segments"] = seg
            q["radius"] = r3(p["radius"] * gain)
            if "rings" in p:
                q["rings"] = max(3, p["rings"] - (1 if level == 1 else 2))
        out.append(q)
    return out

def lod_box(parts):
    """The prop's box (the two corners), from its recipe."""
    lo, hi = [1e9] * 3, [-1e9] * 3
    for p in parts:
        if p["type"] == "box":
            half = [s / 2 for s in p["size"]]
            if p.get("rotation"):
                half = [math.sqrt(sum(h * h for h in half))] * 3
        elif p["type"] == "sphere":
            half = [p["radius"] * k for k in p.get("scale", [1, 1, 1])]
        else:
            half = [p["radius"], p["height"] / 2, p["radius"]]
            if p.get("rotation"):
                half = [math.sqrt(p["radius"] ** 2 + (p["height"] / 2) ** 2)] * 3
        for a in range(3):
            lo[a] = min(lo[a], p["position"][a] - half[a])
            hi[a] = max(hi[a], p["position"][a] + half[a])
    return lo, hi

def lod_size(parts):
    """The prop's size for its level-of-detail group: the largest dimension of its box."""
    lo, hi = lod_box(parts)
    return r3(max(h - l for l, h in zip(lo, hi)))

def lod_heights(parts, bias):
    """The screen heights `LodFilter` gives the three levels from the prop's diagonal, written
    into the template so that a prop shows the right level from its first frame, before the
    filter has measured it."""
    lo, hi = lod_box(parts)
    diagonal = math.sqrt(sum((h - l) ** 2 for l, h in zip(lo, hi)))
    first = min((diagonal * 0.1 + 10) * 0.01, 1) * bias
    return [round(first, 4), round(first * 0.2, 4), 0]

def set_lods(obj, name, root, material):
    """Gives a prop its lower levels as children and a level-of-detail group over the three
    (the prop's own renderer is level 0), sized and sorted again by `LodFilter` when it starts.
    A baked prop bakes the levels the group names, so the group lists them from the start."""
    keep = [c for c in obj.get("children", []) if not re.fullmatch(re.escape(name) + "_LOD[12]", c.get("name", ""))]
    lods = []
    for level in (1, 2):
        mesh = write_mesh("Props/" + name + "_LOD" + str(level), lod_parts(PROPS[name], level), root=root)
        lods.append({"name": name + "_LOD" + str(level), "layer": obj.get("layer", "Default"),
                     "components": [{"type": "MeshFilter", "mesh": mesh}, {"type": "MeshRenderer", "materials": [material]}]})
    # before the break trigger, which breakables.py keeps last
    at = next((i for i, c in enumerate(keep) if c.get("name") == "BreakTrigger"), len(keep))
    obj["children"] = keep[:at] + lods + keep[at:]
    heights = lod_heights(PROPS[name], LOD_PROPS[name])
    renderers = ["@.:MeshRenderer"] + ["@" + c["name"] + ":MeshRenderer" for c in lods]
    group = {"type": "LODGroup", "size": lod_size(PROPS[name]),
             "levels": [{"screenRelativeHeight": h, "renderers": [r]} for h, r in zip(heights, renderers)]}
    lod_filter = {"type": "LodFilter", "rangeBias": LOD_PROPS[name]}
    comps = [c for c in obj["components"] if c.get("type") not in ("LODGroup", "LodFilter")]
    at = next(i for i, c in enumerate(comps) if c.get("type") == "MeshRenderer") + 1
    obj["components"] = comps[:at] + [group, lod_filter] + comps[at:]

def own_mesh(obj):
    """The mesh file a prop without a recipe here draws with (made elsewhere, e.g. by hand), if it exists."""
    for c in obj.get("components", []):
        if c.get("type") == "MeshFilter" and c.get("mesh", "").startswith("res:"):
            f = os.path.join("assets", c["mesh"][4:] + ".mesh.json")
            return f if os.path.exists(f) else None
    return None

def prop_files():
    return sorted(glob.glob("assets/Common/Props/*.json") + glob.glob("assets/Gruvel/Props/*.json"))

def check_props():
    for f in prop_files():
        obj = json.load(open(f))
        if obj["name"] not in PROPS and not own_mesh(obj):
            raise SystemExit(f"no mesh for prop {obj['name']} ({f}): add it to PROPS or give it a MeshFilter with a mesh of its own")

def dress_props():
    for f in prop_files():
        obj = json.load(open(f))
        name = obj["name"]
        if name not in PROPS:
            continue  # a prop with a mesh of its own keeps it (the secret prize's chest)
        root, material = ("Common", "res:Common/Materials/WorldLit") if f.startswith("assets/Common/") else ("Gruvel", MAT + "Props")
        set_render(obj, write_mesh("Props/" + name, PROPS[name], root=root), material)
        if name in LOD_PROPS:
            set_lods(obj, name, root, material)
        write_json(f, obj)

if __name__ == "__main__":
    files = sorted(glob.glob("assets/Gruvel/Sections/*.json")) + ["assets/Gruvel/Scenes/StartSection.json"]
    # everything is checked before anything is written
    check_shared({s["name"]: s for s in (json.load(open(f)) for f in files)})
    check_props()
    for f in files:
        dress_section(f)
    dress_props()
