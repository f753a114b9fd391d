#!/usr/bin/env python3
"""Writes the road's traffic: four car templates (car, van, truck, tractor) with their meshes and
wheels, and the spawner assemblies of the sections that carry traffic (the crossing's two side
lanes, the long straight's oncoming and same-direction lanes).

    python3 tools/roadgen/traffic.py      # from the repository root

A car template is a root with `VehicleTraffic` (and `VehicleTrafficPathController`, used when a
path spawner takes the car) over one rigid body "Body" on the layer "Traffic": "Body/COM",
"Body/LookAhead", "Body/Mesh", "Body/Collision" (the solid boxes), "Body/Explosion" (an
`ExplosionTrigger` on "Vehicle_Traffic" whose "FX" is the burning wreck), "Body/Sound" (engine loop
and horn) and "Body/Wheels/*" (`WheelCollider` + `WheelTraffic`, each with its own "Mesh").
Re-run after changing a value; it rewrites only the files and children named here.
"""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "Gruvel")
MAT = "res:Gruvel/Materials/Props"
THEMES = ["dustyCanyon", "magicFields", "apocalypseDown", "spookyFields", "chinaTheme", "noirTheme", "retroFuture",
          "indy", "july", "outback", "easter", "easterAlt", "fallTheme", "nevada", "sinCityTheme", "vornyFields",
          "frostySteeps", "japanTheme", "xmas"]


def r3(v):
    return round(v, 3)


def write(rel, data, compact=False):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        if compact:
            f.write('{"subMeshes": 1, "parts": [\n')
            f.write(",\n".join(" " + json.dumps(p) for p in data["parts"]))
            f.write("\n]}\n")
        else:
            json.dump(data, f, indent=1)
            f.write("\n")


def box(size, pos, color, rot=None):
    p = {"type": "box", "size": [r3(s) for s in size], "position": [r3(c) for c in pos], "color": color}
    if rot:
        p["rotation"] = rot
    return p


def wedge(size, pos, color, rot=None):
    p = {"type": "wedge", "size": size, "position": pos, "color": color}
    if rot:
        p["rotation"] = rot
    return p


def cyl(r, h, pos, color, rot=(0, 0, 90), seg=12):
    return {"type": "cylinder", "radius": r, "height": h, "segments": seg, "position": pos, "rotation": list(rot), "color": color}


def sphere(r, pos, color, seg=8, rings=6):
    return {"type": "sphere", "radius": r, "position": pos, "color": color, "segments": seg, "rings": rings}


def mesh(rel, parts):
    write("Meshes/Traffic/" + rel + ".mesh.json", {"subMeshes": 1, "parts": parts}, compact=True)
    return "res:Gruvel/Meshes/Traffic/" + rel


def render(mesh_path):
    return [{"type": "MeshFilter", "mesh": mesh_path}, {"type": "MeshRenderer", "materials": [MAT]}]


GLASS = "#2c3e50"
TYRE = "#1c1c1c"
LIGHT = "#fff3c4"
TAIL = "#c0262d"


def wheel_parts(r, w, rim):
    return [cyl(r, w, [0, 0, 0], TYRE, seg=14), cyl(r * 0.6, w + 0.02, [0, 0, 0], rim, seg=10),
            box([w + 0.04, r * 0.22, r * 0.8], [0, 0, 0], "#7d7d7d")]


# ---- the four cars: body parts above the wheels' axle line, in metres, +z forward ----

def car_parts(c):
    L, W = c["length"], c["width"]
    paint, trim = c["paint"], c["trim"]
    y = c["floor"]
    return [
        box([W, 0.55, L], [0, y + 0.28, 0], paint),
        box([W * 0.92, 0.5, L * 0.5], [0, y + 0.78, -0.15], paint),
        box([W * 0.86, 0.42, 0.06], [0, y + 0.8, L * 0.1 + 0.01], GLASS, rot=[-28, 0, 0]),
        box([W * 0.86, 0.4, 0.06], [0, y + 0.8, -L * 0.4 + 0.02], GLASS, rot=[24, 0, 0]),
        box([0.04, 0.34, L * 0.42], [W * 0.465, y + 0.8, -0.15], GLASS),
        box([0.04, 0.34, L * 0.42], [-W * 0.465, y + 0.8, -0.15], GLASS),
        box([W + 0.04, 0.16, 0.12], [0, y + 0.12, L / 2], trim),
        box([W + 0.04, 0.16, 0.12], [0, y + 0.12, -L / 2], trim),
        box([0.3, 0.14, 0.05], [W * 0.33, y + 0.4, L / 2 + 0.01], LIGHT),
        box([0.3, 0.14, 0.05], [-W * 0.33, y + 0.4, L / 2 + 0.01], LIGHT),
        box([0.26, 0.12, 0.05], [W * 0.35, y + 0.42, -L / 2 - 0.01], TAIL),
        box([0.26, 0.12, 0.05], [-W * 0.35, y + 0.42, -L / 2 - 0.01], TAIL),
        box([W * 0.5, 0.08, 0.05], [0, y + 0.3, L / 2 + 0.01], "#3b3b3b"),
    ]


def van_parts(c):
    L, W = c["length"], c["width"]
    paint, trim = c["paint"], c["trim"]
    y = c["floor"]
    return [
        box([W, 1.55, L * 0.78], [0, y + 0.8, -L * 0.11], paint),
        box([W, 0.95, L * 0.24], [0, y + 0.5, L * 0.38], paint),
        wedge([W * 0.98, 0.62, L * 0.22], [0, y + 1.28, L * 0.38], paint),
        box([W * 0.9, 0.5, 0.06], [0, y + 1.25, L * 0.27 + 0.01], GLASS, rot=[-40, 0, 0]),
        box([0.04, 0.42, 0.7], [W * 0.505, y + 1.25, L * 0.2], GLASS),
        box([0.04, 0.42, 0.7], [-W * 0.505, y + 1.25, L * 0.2], GLASS),
        box([W + 0.02, 0.22, L * 0.6], [0, y + 0.85, -L * 0.15], c["stripe"]),
        box([W + 0.04, 0.18, 0.12], [0, y + 0.12, L / 2], trim),
        box([W + 0.04, 0.18, 0.12], [0, y + 0.12, -L / 2], trim),
        box([0.3, 0.16, 0.05], [W * 0.34, y + 0.55, L / 2 + 0.01], LIGHT),
        box([0.3, 0.16, 0.05], [-W * 0.34, y + 0.55, L / 2 + 0.01], LIGHT),
        box([0.2, 0.3, 0.05], [W * 0.4, y + 0.7, -L / 2 - 0.01], TAIL),
        box([0.2, 0.3, 0.05], [-W * 0.4, y + 0.7, -L / 2 - 0.01], TAIL),
        box([0.03, 1.3, 0.04], [0, y + 0.85, -L / 2 - 0.01], trim),
    ]


def truck_parts(c):
    L, W = c["length"], c["width"]
    paint, trim = c["paint"], c["trim"]
    y = c["floor"]
    cab = 2.2
    return [
        box([W * 0.96, 0.3, L], [0, y + 0.15, 0], "#333333"),
        box([W, 1.9, cab], [0, y + 1.25, L / 2 - cab / 2], paint),
        box([W * 0.9, 0.7, 0.06], [0, y + 1.75, L / 2 + 0.01], GLASS),
        box([0.04, 0.6, 0.9], [W * 0.505, y + 1.75, L / 2 - 0.7], GLASS),
        box([0.04, 0.6, 0.9], [-W * 0.505, y + 1.75, L / 2 - 0.7], GLASS),
        box([W * 0.6, 0.35, 0.05], [0, y + 0.75, L / 2 + 0.01], "#9a9a9a"),
        box([0.32, 0.2, 0.05], [W * 0.36, y + 0.5, L / 2 + 0.01], LIGHT),
        box([0.32, 0.2, 0.05], [-W * 0.36, y + 0.5, L / 2 + 0.01], LIGHT),
        box([W * 1.02, 2.5, L - cab - 0.2], [0, y + 1.55, -cab / 2 - 0.1], c["cargo"]),
        box([W * 1.03, 0.45, L - cab - 0.4], [0, y + 1.7, -cab / 2 - 0.1], c["stripe"]),
        box([0.26, 0.16, 0.05], [W * 0.4, y + 0.5, -L / 2 - 0.01], TAIL),
        box([0.26, 0.16, 0.05], [-W * 0.4, y + 0.5, -L / 2 - 0.01], TAIL),
        box([W + 0.05, 0.2, 0.14], [0, y + 0.15, L / 2], trim),
    ]


def tractor_parts(c):
    W = c["width"]
    paint, trim = c["paint"], c["trim"]
    y = c["floor"]
    return [
        box([0.9, 0.85, 2.2], [0, y + 0.45, 0.55], paint),
        box([0.95, 0.12, 2.25], [0, y + 0.92, 0.55], trim),
        cyl(0.09, 0.9, [0.3, y + 1.35, 1.2], "#2a2a2a", rot=(0, 0, 0), seg=8),
        box([1.3, 0.5, 1.1], [0, y + 0.4, -0.8], paint),
        box([0.55, 0.3, 0.5], [0, y + 0.85, -0.75], "#2a2a2a"),
        box([1.4, 0.08, 1.3], [0, y + 2.35, -0.8], paint),
        box([0.06, 1.5, 0.06], [0.62, y + 1.6, -0.2], "#2a2a2a"),
        box([0.06, 1.5, 0.06], [-0.62, y + 1.6, -0.2], "#2a2a2a"),
        box([0.06, 1.5, 0.06], [0.62, y + 1.6, -1.4], "#2a2a2a"),
        box([0.06, 1.5, 0.06], [-0.62, y + 1.6, -1.4], "#2a2a2a"),
        box([1.2, 0.9, 0.04], [0, y + 1.55, -0.2], GLASS),
        box([W * 0.98, 0.1, 0.75], [0, y + 1.45, -1.25], trim),
        box([0.25, 0.18, 0.05], [0.25, y + 0.6, 1.66], LIGHT),
        box([0.25, 0.18, 0.05], [-0.25, y + 0.6, 1.66], LIGHT),
    ]


# Each car: size of its solid box, body mass, wheel rows (z, radius, width, x) and its look.
CARS = {
    "Car": dict(parts=car_parts, length=4.2, width=1.8, height=1.45, floor=0.22, mass=1100, paint="#d8433b", trim="#2b2b2b",
                rim="#d0d0d0", axles=[(1.35, 0.34, 0.24, 0.78), (-1.3, 0.34, 0.24, 0.78)], speed=24),
    "Van": dict(parts=van_parts, length=5.0, width=2.0, height=2.25, floor=0.3, mass=1800, paint="#f1efe6", trim="#3a3a3a",
                stripe="#2f7fc1", rim="#b8b8b8", axles=[(1.75, 0.38, 0.26, 0.86), (-1.6, 0.38, 0.26, 0.86)], speed=22),
    "Truck": dict(parts=truck_parts, length=7.6, width=2.4, height=3.3, floor=0.45, mass=5200, paint="#2f6db5", trim="#232323",
                  cargo="#e8e2d0", stripe="#e2a73a", rim="#c4c4c4",
                  axles=[(2.7, 0.52, 0.34, 1.02), (-1.7, 0.52, 0.34, 1.02), (-2.9, 0.52, 0.34, 1.02)], speed=18),
    "Tractor": dict(parts=tractor_parts, length=3.4, width=1.9, height=2.6, floor=0.35, mass=2400, paint="#3e8f3a", trim="#f0c531",
                    rim="#f0c531", axles=[(1.15, 0.42, 0.24, 0.66), (-0.85, 0.78, 0.42, 0.78)], speed=12),
}


def fire_parts(c):
    L, W = c["length"], c["width"]
    y = c["floor"]
    parts = [box([W * 0.95, c["height"] * 0.55, L * 0.92], [0, y + c["height"] * 0.3, 0], "#2b2521"),
             box([W * 0.7, 0.2, L * 0.5], [0, y + c["height"] * 0.62, -0.1], "#191614")]
    flames = [(0.0, 0.6, 0.55, "#f2a33a"), (0.35, 0.35, 0.4, "#f05a28"), (-0.3, -0.25, 0.45, "#f7c948"),
              (0.1, -0.5, 0.35, "#f05a28"), (-0.2, 0.2, 0.3, "#fde58a")]
    for fx, fz, r, col in flames:
        parts.append(sphere(r * W, [r3(fx * W), r3(y + c["height"] * 0.75 + r * 0.6), r3(fz * L * 0.5)], col))
    for i, (sx, sz, r) in enumerate([(0.1, 0.1, 0.7), (-0.25, -0.2, 0.55), (0.3, -0.35, 0.5)]):
        parts.append(sphere(r * W * 0.8, [r3(sx * W), r3(y + c["height"] * 1.25 + i * 0.55), r3(sz * L * 0.3)], "#4a4744"))
    return parts


def car_template(name, c):
    L, W, H = c["length"], c["width"], c["height"]
    body_mesh = mesh(name, c["parts"](c))
    fire_mesh = mesh(name + "_Wreck", fire_parts(c))
    wheels = []
    for i, (z, r, w, x) in enumerate(c["axles"]):
        wheel_mesh = mesh(f"{name}_Wheel{i}", wheel_parts(r, w, c["rim"]))
        for side in (-1, 1):
            label = ("F" if i == 0 else "R" + str(i)) + ("L" if side < 0 else "R")
            wheels.append({"name": "Wheel" + label, "transform": {"position": [r3(side * x), r3(r + 0.05), z]},
                           "components": [
                               {"type": "WheelCollider", "radius": r, "mass": 30, "suspensionDistance": 0.15,
                                "suspensionSpring": {"spring": r3(c["mass"] * 22), "damper": r3(c["mass"] * 2.2), "targetPosition": 0.5},
                                "sidewaysFriction": {"extremumSlip": 0.2, "extremumValue": 1.0, "asymptoteSlip": 0.5,
                                                     "asymptoteValue": 0.75, "stiffness": 1.2},
                                "wheelDampingRate": 0.05},
                               {"type": "WheelTraffic", "steeringWheel": i == 0}],
                           "children": [{"name": "Mesh", "components": render(wheel_mesh)}]})
    y = c["floor"]
    collision = {"name": "Collision", "layer": "Traffic", "children": [
        {"name": "COL_Body", "layer": "Traffic",
         "components": [{"type": "BoxCollider", "center": [0, r3(y + H / 2), 0], "size": [W, r3(H - 0.1), L]}]}]}
    explosion = {"name": "Explosion", "layer": "Vehicle_Traffic",
                 "components": [{"type": "BoxCollider", "isTrigger": True, "center": [0, r3(y + H / 2), 0],
                                 "size": [r3(W + 0.3), r3(H + 0.1), r3(L + 0.4)]},
                                {"type": "ExplosionTrigger", "FX": "@Body/Explosion/FX", "meshToHide": "@Body/Mesh"}],
                 "children": [{"name": "FX", "active": False, "components": render(fire_mesh)}]}
    sound = {"name": "Sound", "components": [{"type": "AudioSource", "clip": "res:Audio/Engine/EngineIdle", "loop": True,
                                              "playOnEnable": True, "volume": 0.35, "spatialBlend": 1, "minDistance": 6,
                                              "maxDistance": 45}]}
    body = {"name": "Body", "layer": "Traffic",
            "components": [{"type": "Rigidbody", "mass": c["mass"], "angularDrag": 0.5, "drag": 0.02}],
            "children": [
                {"name": "COM", "transform": {"position": [0, r3(y + H * 0.3), 0]}},
                {"name": "LookAhead", "transform": {"position": [0, r3(y + 0.5), r3(L / 2 + 1.5)]}},
                {"name": "Mesh", "components": render(body_mesh)},
                collision, explosion, sound,
                {"name": "Wheels", "children": wheels}]}
    template = {"name": "Traffic_" + name, "layer": "Traffic",
                "components": [{"type": "VehicleTraffic", "startVelocity": c["speed"], "motorTorque": 100, "brakeTorque": 100,
                                "hornSound": "res:Audio/Sfx/Horn", "hornDuration": 7},
                               {"type": "VehicleTrafficPathController", "minNodeDistance": 2.5}],
                "children": [body]}
    write("Traffic/" + name + ".json", template)
    return "res:Gruvel/Traffic/" + name


def selector(lists):
    return {theme: lists for theme in THEMES}


# ---- spawner assemblies ----

def crossing_spawner(cars):
    # The side road crosses at z 22.5..30.5: one lane each way, cars drive on the right.
    def side(name, x, z, yaw):
        return {"name": name, "transform": {"position": [x, 0.3, z], "rotation": [0, yaw, 0]},
                "children": [{"name": "EndPoint", "transform": {"position": [0, 0, 96]}}]}
    return {"name": "TrafficSpawner", "components": [
        {"type": "TrafficSpawner", "maxActiveVehicles": 2, "minSpawnDelay": 1.4, "maxSpawnDelay": 3.2,
         "vehicleTemplates": selector(cars)}],
        "children": [side("LeftSideStartPosition", -48, 24.6, 90), side("RightSideStartPosition", 48, 28.4, -90),
                     {"name": "Vehicles"},
                     # Each lane ends at the far side: a car from the left ends at x 46 in its lane, one
                     # from the right at x -46 in the other; neither box reaches the other lane.
                     end_trigger("EndTriggerLeftLane", 46, 24.6), end_trigger("EndTriggerRightLane", -46, 28.4)]}


def end_trigger(name, x, z):
    return {"name": name, "layer": "Trigger", "transform": {"position": [x, 1.5, z]},
            "components": [{"type": "BoxCollider", "isTrigger": True, "size": [2, 4, 3]},
                           {"type": "TrafficEndTrigger", "mySpawner": "@Hazards/TrafficSpawner:TrafficSpawner"}]}


def lane_spawner(name, cars, length, with_oncoming=True):
    # Path cars on the main road: the same-direction lane (x +2.1) drives slowly, so the player
    # overtakes; the oncoming lane (x -2.1) comes at them.
    def node(i, x, z, yaw, speed, torque, spawn=True):
        n = {"name": f"Node{i}", "transform": {"position": [x, 0.35, z], "rotation": [0, yaw, 0]},
             "components": [{"type": "PathNode", "targetVelocity": speed, "motorTorque": torque, "disableSpawn": not spawn}]}
        return n
    step = 12
    same = [node(i, 2.1, z, 0, 9, 600, spawn=z > 20) for i, z in enumerate(range(8, int(length) + 1, step))]
    paths = [{"name": "SameDirection", "components": [{"type": "TrafficNodePath"}], "children": same}]
    if with_oncoming:
        zs = list(range(int(length), -40, -step))
        oncoming = [node(i, -2.1, z, 180, 11, 700, spawn=z > 35) for i, z in enumerate(zs)]
        paths.append({"name": "Oncoming", "components": [{"type": "TrafficNodePath"}], "children": oncoming})
    return {"name": name, "components": [
        {"type": "TrafficSpawner", "maxActiveVehicles": len(paths), "minSpawnDelay": 3, "maxSpawnDelay": 6,
         "vehicleTemplates": selector(cars)}],
        "children": [{"name": "Paths", "children": paths}, {"name": "Vehicles"}]}


def place(section, spawner, drop=()):
    path = os.path.join(ROOT, "Sections", section + ".json")
    with open(path) as f:
        sec = json.load(f)
    sec["children"] = [c for c in sec["children"] if c.get("name") not in drop]
    hazards = next((c for c in sec["children"] if c.get("name") == "Hazards"), None)
    if hazards is None:
        hazards = {"name": "Hazards", "children": []}
        sec["children"].append(hazards)
    kids = [c for c in hazards.get("children", []) if c.get("name") != spawner["name"]]
    hazards["children"] = kids + [spawner]
    with open(path, "w") as f:
        json.dump(sec, f, indent=1)
        f.write("\n")


def main():
    paths = {name: car_template(name, c) for name, c in CARS.items()}
    crossing = [paths["Car"], paths["Van"], paths["Truck"], paths["Tractor"]]
    place("TrafficCrossing", crossing_spawner(crossing), drop=("LeftSideStartPosition", "RightSideStartPosition", "Vehicles"))
    road = [paths["Tractor"], paths["Van"], paths["Car"]]
    place("StraightLong", lane_spawner("LaneTraffic", road, 100))


if __name__ == "__main__":
    main()
