#!/usr/bin/env python3
"""Writes the vehicle, ghost, rider and camera-rig templates and their mesh recipes.

The templates are data the game loads; this script is how they are authored, so that the four
vehicles share one structure (the child paths the game looks up) and differ only in their numbers
and looks. Run it from the repository root after changing a value, and commit what it writes;
it loads the pickup's bed through cargo.py as its last step.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cargo  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "Gruvel")


def r3(x):
    return round(x, 3)


def write(rel, data):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def box(size, pos, color, rot=None):
    p = {"type": "box", "size": size, "position": pos, "color": color}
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


def sphere(r, pos, color, seg=12, rings=8):
    return {"type": "sphere", "radius": r, "position": pos, "color": color, "segments": seg, "rings": rings}


def capsule(r, h, pos, color, rot=None):
    p = {"type": "capsule", "radius": r, "height": h, "position": pos, "color": color, "segments": 10, "rings": 6}
    if rot:
        p["rotation"] = rot
    return p


def mesh(parts):
    return {"subMeshes": 1, "parts": parts}


def renderer(mesh_path, material="res:Gruvel/Materials/Vehicle"):
    return [{"type": "MeshFilter", "mesh": mesh_path}, {"type": "MeshRenderer", "materials": [material]}]


# ----------------------------------------------------------------------------- vehicles

VEHICLES = {
    # A light front-driven hatchback: the easy, forgiving one.
    "Hatchback": dict(
        mass=1150, paint="#f2b632", dark="#b3781b", trim="#2d2f36", glass="#8fc6e8",
        size=(1.72, 0.62, 3.9), cabin=(1.56, 0.58, 2.0), cabinZ=-0.25, bodyY=0.62,
        wheelX=0.78, wheelZ=(1.25, -1.25), wheelR=0.34, wheelW=0.24, drive=("front",),
        motorTorque=420, steerTorque=1800, afterTouch=40, downForce=2500, airDown=2500, pitchTorque=350,
        spring=32000, damper=4200, susp=0.24, grip=1.0, side=1.15, seat=(-0.36, 0.68, -0.15), camTarget=(0, 0.9, 0.6),
        com=(0, 0.38, 0.1), maxSteer=15, floorLift=0.17,
        flipTorques=[4600, 4600, 27600], exhaust=(0.3, 0.35, -1.95), antenna=(0.45, 1.15, -1.0)),
    # A heavy pickup with a loaded bed: slow to turn, hard to stop turning.
    "Pickup": dict(
        mass=1800, paint="#3e8f7a", dark="#2a6656", trim="#262626", glass="#9bc9de",
        size=(1.9, 0.72, 4.8), cabin=(1.78, 0.66, 1.6), cabinZ=0.35, bodyY=0.78,
        wheelX=0.86, wheelZ=(1.55, -1.5), wheelR=0.42, wheelW=0.3, drive=("rear",),
        motorTorque=620, steerTorque=2600, afterTouch=55, downForce=3500, airDown=4000, pitchTorque=600,
        spring=52000, damper=6500, susp=0.3, grip=1.0, side=0.95, seat=(-0.4, 0.86, 0.35), camTarget=(0, 1.1, 0.6),
        com=(0, 0.28, 0.2), maxSteer=13, floorLift=0.1,
        flipTorques=[7200, 7200, 43200], exhaust=(0.4, 0.4, -2.4), antenna=(0.6, 1.5, -0.3)),
    # A low, light sports car on all four wheels: quick and sharp.
    "SportsCar": dict(
        mass=1050, paint="#d8352a", dark="#8e1f18", trim="#1c1c1c", glass="#6fa7c9",
        size=(1.86, 0.48, 4.3), cabin=(1.5, 0.42, 1.7), cabinZ=-0.35, bodyY=0.5,
        wheelX=0.82, wheelZ=(1.35, -1.35), wheelR=0.33, wheelW=0.3, drive=("front", "rear"),
        motorTorque=520, steerTorque=1500, afterTouch=35, downForce=4200, airDown=3000, pitchTorque=300,
        spring=42000, damper=4800, susp=0.18, grip=1.1, side=1.3, seat=(-0.36, 0.58, -0.3), camTarget=(0, 0.75, 0.6),
        com=(0, 0.3, 0.0), maxSteer=16, floorLift=0.17,
        flipTorques=[4200, 4200, 25200], exhaust=(0.35, 0.3, -2.1), antenna=(0.4, 0.95, -1.2)),
}


def vehicle_mesh(name, v):
    sx, sy, sz = v["size"]
    cx, cy, cz = v["cabin"]
    y = v["bodyY"]
    parts = [
        box([sx, sy, sz], [0, y, 0], v["paint"]),
        box([sx + 0.04, 0.14, sz + 0.04], [0, y - sy / 2 + 0.07, 0], v["dark"]),  # sill stripe
        box([sx - 0.1, 0.12, 0.08], [0, y + 0.04, sz / 2], v["trim"]),  # front grille
        box([0.32, 0.12, 0.04], [sx / 2 - 0.3, y + 0.1, sz / 2 + 0.01], "#fff4c8"),  # headlights
        box([0.32, 0.12, 0.04], [-sx / 2 + 0.3, y + 0.1, sz / 2 + 0.01], "#fff4c8"),
        box([0.3, 0.1, 0.04], [sx / 2 - 0.3, y + 0.12, -sz / 2 - 0.01], "#c8261e"),  # tail lights
        box([0.3, 0.1, 0.04], [-sx / 2 + 0.3, y + 0.12, -sz / 2 - 0.01], "#c8261e"),
        box([sx + 0.02, 0.1, 0.14], [0, y - sy / 2 + 0.05, sz / 2 + 0.04], v["trim"]),  # bumpers
        box([sx + 0.02, 0.1, 0.14], [0, y - sy / 2 + 0.05, -sz / 2 - 0.04], v["trim"]),
    ]
    top = y + sy / 2
    if name == "Pickup":
        parts += [
            box([cx, cy, cz], [0, top + cy / 2, cz + 0.0 + v["cabinZ"] - 0.35], v["paint"]),
            box([sx - 0.1, 0.05, 1.9], [0, top + 0.02, -1.3], "#5b4630"),  # bed floor
            box([0.1, 0.35, 1.9], [sx / 2 - 0.05, top + 0.17, -1.3], v["paint"]),
            box([0.1, 0.35, 1.9], [-sx / 2 + 0.05, top + 0.17, -1.3], v["paint"]),
            box([sx, 0.35, 0.1], [0, top + 0.17, -2.25], v["dark"]),
            box([1.0, 0.4, 0.7], [0.2, top + 0.22, -1.2], "#b5894f"),  # crates in the bed
            box([0.7, 0.3, 0.6], [-0.45, top + 0.17, -1.7], "#a0743e"),
        ]
    else:
        parts += [box([cx, cy * 0.45, cz], [0, top + cy * 0.22, v["cabinZ"]], v["paint"]),
                  box([cx - 0.06, cy * 0.55, cz - 0.5], [0, top + cy * 0.72, v["cabinZ"] - 0.1], v["paint"])]
        if name == "SportsCar":
            parts += [box([sx - 0.2, 0.06, 0.35], [0, top + 0.34, -sz / 2 + 0.2], v["trim"]),  # rear wing
                      box([0.08, 0.3, 0.1], [0.6, top + 0.17, -sz / 2 + 0.25], v["trim"]),
                      box([0.08, 0.3, 0.1], [-0.6, top + 0.17, -sz / 2 + 0.25], v["trim"]),
                      box([0.5, 0.03, 1.6], [0, top + 0.005, 1.1], "#f4f4f4")]  # bonnet stripe
        else:
            parts += [box([0.06, 0.06, 1.2], [0.55, top + cy + 0.03, v["cabinZ"]], v["trim"]),  # roof bars
                      box([0.06, 0.06, 1.2], [-0.55, top + cy + 0.03, v["cabinZ"]], v["trim"])]
    return mesh(parts)


def glass_mesh(name, v):
    sx, sy, sz = v["size"]
    cx, cy, cz = v["cabin"]
    top = v["bodyY"] + sy / 2
    if name == "Pickup":
        z0 = v["cabinZ"] - 0.35
        return mesh([box([cx - 0.1, cy * 0.6, 0.05], [0, top + cy * 0.5, z0 + cz / 2 + 0.01], v["glass"], rot=[-20, 0, 0]),
                     box([0.05, cy * 0.5, cz - 0.5], [cx / 2 + 0.005, top + cy * 0.55, z0], v["glass"]),
                     box([0.05, cy * 0.5, cz - 0.5], [-cx / 2 - 0.005, top + cy * 0.55, z0], v["glass"])])
    z = v["cabinZ"]
    return mesh([box([cx - 0.16, cy * 0.5, 0.05], [0, top + cy * 0.7, z + (cz - 0.5) / 2 - 0.05], v["glass"], rot=[-35, 0, 0]),
                 box([0.05, cy * 0.42, cz - 0.7], [cx / 2 - 0.02, top + cy * 0.72, z - 0.1], v["glass"]),
                 box([0.05, cy * 0.42, cz - 0.7], [-cx / 2 + 0.02, top + cy * 0.72, z - 0.1], v["glass"])])


def wheel_mesh(r, w, rim="#c9c9c9", tyre="#1f1f1f"):
    return mesh([cyl(r, w, [0, 0, 0], tyre, seg=14), cyl(r * 0.55, w + 0.02, [0, 0, 0], rim, seg=10),
                 box([w + 0.04, r * 0.25, r * 0.9], [0, 0, 0], "#8a8a8a")])


def steering_wheel_mesh():
    return mesh([cyl(0.17, 0.03, [0, 0, 0], "#222222", rot=(90, 0, 0), seg=12), box([0.3, 0.03, 0.03], [0, 0, 0], "#333333")])


def wheel_object(name, pos, v, steer, drive, ghost, bike=False, ratio=1.0):
    wheel_path = "res:Gruvel/Meshes/Vehicles/" + ("Bike" if bike else v["name"]) + "_Wheel"
    components = [
        {"type": "WheelCollider", "radius": v["wheelR"], "mass": 20, "suspensionDistance": v["susp"],
         "suspensionSpring": {"spring": v["spring"], "damper": v["damper"], "targetPosition": v.get("target", 0.5)},
         "forwardFriction": {"extremumSlip": 0.4, "extremumValue": 1.0, "asymptoteSlip": 0.8, "asymptoteValue": 0.6,
                             "stiffness": v["grip"]},
         "sidewaysFriction": {"extremumSlip": 0.2, "extremumValue": 1.0, "asymptoteSlip": 0.5, "asymptoteValue": 0.75,
                              "stiffness": v["side"]},
         "wheelDampingRate": 0.1, "rollInfluence": 0.1 if not bike else 0.0},
        {"type": "Wheel", "driveWheel": drive, "driveWheelRatio": ratio, "steeringWheel": steer,
         "createTrails": not ghost, "trailMaterial": "res:Gruvel/Materials/SkidTrail"},
    ]
    return {"name": name, "transform": {"position": pos}, "components": components,
            "children": [{"name": "Mesh", "components": renderer(wheel_path, ghost_material(ghost))}] + surface_fx_slots(v)}


def surface_fx_slots(v):
    """Where the theme's dust and spray come out: behind the tyre's contact, thrown up and back."""
    at = [0, r3(-v["susp"] * 0.5 - v["wheelR"] + 0.08), r3(-v["wheelR"] * 0.7)]
    return [{"name": "GroundFX", "transform": {"position": at, "rotation": [-35, 180, 0]}},
            {"name": "WaterFX", "transform": {"position": at, "rotation": [-55, 180, 0]}}]


def ghost_material(ghost):
    return "res:Gruvel/Materials/Ghost" if ghost else "res:Gruvel/Materials/Vehicle"


def common_body_children(v, ghost, name, colliders, roof, glass=True):
    mat = ghost_material(ghost)
    children = [
        {"name": "COM", "transform": {"position": list(v["com"])}},
        {"name": "Collision", "layer": "Ghost" if ghost else "Vehicle", "children": colliders},
        {"name": "Mesh", "children": [{"name": "Body", "components": renderer("res:Gruvel/Meshes/Vehicles/" + name, mat)}] +
         ([{"name": "Glass", "components": renderer("res:Gruvel/Meshes/Vehicles/" + name + "_Glass", mat)}] if glass else [])},
        {"name": "CamTarget", "transform": {"position": list(v["camTarget"])}},
        {"name": "CockpitCameraPosition", "transform": {"position": [v["seat"][0], v["seat"][1] + 0.72, v["seat"][2] + 0.1]}},
        {"name": "Weapons", "children": [{"name": "Launcher_Ref", "transform": {"position": [0, v["camTarget"][1] + 0.3, -0.5]}},
                                         {"name": "LMG_Ref", "transform": {"position": [0, v["camTarget"][1], 1.2]}}]},
        {"name": "FX", "children": [{"name": "CrashFX"} if ghost else {"name": "CrashFX", "layer": "Vehicle", "children": [CRASH_DEBRIS]},
                                    {"name": "ExhaustFX"}, {"name": "EngineSmokeFX"}]},
    ]
    if not ghost:
        children.append({"name": "Sound", "children": [
            {"name": "EngineSoundSource", "components": [{"type": "AudioSource", "loop": True, "volume": 0.25, "spatialBlend": 0.6,
                                                          "minDistance": 10, "maxDistance": 50}]},
            # the tyres' rumble on the road; the vehicle mutes it in the air and slows it with the time scale
            {"name": "RoadNoiseSoundSource", "components": [{"type": "AudioSource", "clip": "res:Audio/Sfx/RoadNoise", "loop": True,
                                                             "volume": 0.35, "spatialBlend": 0.6, "minDistance": 10, "maxDistance": 50}]}]})
        children.append({"name": "RoofTrigger", "layer": "Vehicle", "transform": {"position": list(roof[0])},
                         "components": [{"type": "BoxCollider", "isTrigger": True, "size": list(roof[1])}, {"type": "CrashTrigger"}]})
    return children


# Chips of paint thrown at a crash; the vehicle tints their material with its paint colour. Ghosts
# throw none: every part of a ghost is on the ghost layer in the ghost material.
CRASH_DEBRIS = {"name": "PaintDebris", "layer": "Vehicle", "transform": {"rotation": [-90, 0, 0]},
                "components": [{"type": "ParticleSystem", "duration": 0.6, "looping": False, "playOnAwake": False,
                                "rateOverTime": 0, "bursts": [{"time": 0, "count": 22}, {"time": 0.08, "count": 10}],
                                "startLifetime": [0.9, 1.6], "startSpeed": [3.5, 8], "startSize": [0.1, 0.28],
                                "startColor": ["#d9d9d9ff", "#ffffffff"], "gravityModifier": 1.6, "shape": "cone",
                                "radius": 0.35, "angle": 55, "simulationSpace": "world", "maxParticles": 48,
                                "sizeOverLifetime": [1, 0.7], "colorOverLifetimeStart": "#ffffffff",
                                "colorOverLifetimeEnd": "#ffffff60", "materials": ["res:Gruvel/Materials/CarPaint"]}]}


# The stock exhaust smoke; a trail the player chooses replaces "Default" under the pipe
# (Vehicle::InitialiseExhaustFX).
EXHAUST_SMOKE = {"name": "Default", "components": [
    {"type": "ParticleSystem", "looping": True, "playOnAwake": True, "rateOverTime": 12, "startLifetime": [0.4, 0.8],
     "startSpeed": [0.5, 1], "startSize": [0.12, 0.2], "startColor": ["#9aa0a880", "#c8ccd080"], "shape": "cone",
     "radius": 0.04, "angle": 10, "simulationSpace": "world", "maxParticles": 40, "sizeOverLifetime": [0.6, 1.8],
     "colorOverLifetimeStart": "#ffffffff", "colorOverLifetimeEnd": "#ffffff00", "materials": ["res:Common/Materials/Sparks"]}]}


def exhaust_pipe(v):
    """The pipe's end, pointing backwards; it and its smoke keep the default layer."""
    return {"name": "Pipe", "transform": {"position": list(v["exhaust"]), "rotation": [0, 180, 0]}, "children": [EXHAUST_SMOKE]}


def player_vehicle(template, v):
    """What only the player's vehicle carries, added after the layers are set: the "Player" tag, the
    flip torques, the exhaust pipe and the antenna's mount (the chosen antenna is placed under
    "Root", on its layer)."""
    out = {"name": template["name"], "tag": "Player"}
    out.update((k, val) for k, val in template.items() if k != "name")
    motor = out["components"][0]
    out["components"][0] = {"type": motor["type"], "flipTorquesPerAxis": list(v["flipTorques"])}
    out["components"][0].update((k, val) for k, val in motor.items() if k != "type")
    body = next(c for c in out["children"] if c["name"] == "Body")
    fx = next(c for c in body["children"] if c["name"] == "FX")
    next(c for c in fx["children"] if c["name"] == "ExhaustFX")["children"] = [exhaust_pipe(v)]
    body["children"].append({"name": "Antenna", "children": [{"name": "Root", "transform": {"position": list(v["antenna"])}}]})
    return out


def vehicle_template(name, v, ghost):
    v = dict(v, name=name)
    sx, sy, sz = v["size"]
    wy = v["susp"] + v["wheelR"] - 0.06
    wheels = []
    for label, z, front in (("FL", v["wheelZ"][0], True), ("FR", v["wheelZ"][0], True), ("RL", v["wheelZ"][1], False), ("RR", v["wheelZ"][1], False)):
        x = v["wheelX"] if label.endswith("R") else -v["wheelX"]
        drive = ("front" in v["drive"] and front) or ("rear" in v["drive"] and not front)
        ratio = 0.5 if len(v["drive"]) == 2 else 1.0
        wheels.append(wheel_object("Wheel" + label, [x, wy, z], v, front, drive, ghost, ratio=ratio))
    top = v["bodyY"] + sy / 2
    colliders = [
        # The collider's floor sits `floorLift` above the drawn underbody: about 0.3 m over the road at rest, so the
        # overhangs clear a ramp's lip and the crease at the foot of a steep slope before the wheels climb.
        {"name": "COL_Body", "components": [{"type": "BoxCollider", "center": [0, r3(v["bodyY"] + v["floorLift"] / 2), 0],
                                             "size": [sx, r3(sy - v["floorLift"]), sz]}]},
        {"name": "COL_Cabin", "components": [{"type": "BoxCollider", "center": [0, top + v["cabin"][1] / 2 - 0.05, v["cabinZ"]],
                                              "size": [v["cabin"][0], v["cabin"][1] - 0.1, v["cabin"][2] - 0.3]}]},
        {"name": "COL_Glass", "components": [{"type": "BoxCollider", "center": [0, top + v["cabin"][1] * 0.6, v["cabinZ"] + v["cabin"][2] / 2 - 0.2],
                                              "size": [v["cabin"][0] - 0.1, v["cabin"][1] * 0.6, 0.1]}]},
    ]
    roof = ((0, top + v["cabin"][1] + 0.12, v["cabinZ"]), (v["cabin"][0] - 0.2, 0.22, v["cabin"][2] - 0.4))
    seat = v["seat"]
    driver_position = {"name": "DriverPosition", "transform": {"position": list(seat)}, "children": [
        {"name": "SteeringWheelRoot", "transform": {"position": [0, 0.46, 0.55], "rotation": [-25, 0, 0]},
         "components": renderer("res:Gruvel/Meshes/Vehicles/SteeringWheel", ghost_material(ghost)),
         "children": [{"name": "LeftHandAnchor", "transform": {"position": [-0.15, 0, 0]}},
                      {"name": "RightHandAnchor", "transform": {"position": [0.15, 0, 0]}}]}]}
    body_components = [{"type": "Rigidbody", "mass": v["mass"], "angularDrag": 0.6, "collisionDetection": 0}]
    if not ghost:
        body_components.append({"type": "CollisionManager"})
    body = {"name": "Body", "layer": "Ghost" if ghost else "Vehicle", "components": body_components,
            "children": common_body_children(v, ghost, name, colliders, roof) + [driver_position, {"name": "Wheels", "children": wheels}]}
    vehicle = {"type": "Vehicle", "motorTorque": v["motorTorque"], "startVelocity": 25, "maxSteeringAngle": v["maxSteer"],
               "steerTorque": v["steerTorque"], "afterTouchForce": v["afterTouch"], "downForce": v["downForce"],
               "airborneDownForce": v["airDown"], "pitchTorque": v["pitchTorque"], "flipForce": 75000,
               "paintColor": v["paint"], "runningClip": "res:Audio/Engine/EngineHum", "idleClip": "res:Audio/Engine/EngineIdle",
               "crashClip": "res:Audio/Sfx/Crash", "basePitchVelocity": 15, "peakPitchVelocity": 24}
    return {"name": ("Ghost" if ghost else "") + name, "layer": "Ghost" if ghost else "Vehicle",
            "components": [vehicle, {"type": "VehicleAbilityManager"}], "children": [body]}


# A dirt bike: two wheels, a leaning body, fork in front and a swing arm behind. Its springs are
# soft and relax near full extension, so under its weight and down force it rides near the middle
# of its travel and the fork and swing arm visibly sink into bumps and landings.
BIKE = dict(name="Bike", mass=260, paint="#2f6fd6", dark="#1d4a93", trim="#1b1b1b", wheelR=0.36, wheelW=0.14,
            motorTorque=190, steerTorque=900, afterTouch=12, downForce=600, airDown=900, pitchTorque=120,
            spring=12000, damper=1100, target=0.1, susp=0.3, grip=1.05, side=1.35, com=(0, 0.42, 0), camTarget=(0, 1.0, 0.5),
            seat=(0, 0.95, -0.25), flipTorques=[1040, 1040, 6240], exhaust=(0.2, 0.45, -0.9), antenna=(0, 1.0, -0.9))


def bike_mesh(v):
    return mesh([
        box([0.34, 0.34, 0.9], [0, 0.78, 0.12], v["paint"]),  # tank and frame
        box([0.3, 0.12, 0.8], [0, 0.9, -0.45], v["trim"]),  # seat
        box([0.28, 0.3, 0.45], [0, 0.55, 0.05], "#6b6b6b"),  # engine
        cyl(0.06, 0.7, [0.16, 0.5, -0.45], "#9a9a9a", rot=(70, 0, 0), seg=8),  # exhaust
        box([0.3, 0.06, 0.5], [0, 0.93, -0.95], v["paint"]),  # rear fender, clear of the wheel at full bump
        box([0.24, 0.22, 0.1], [0, 1.05, 0.62], "#f4f4f4"),  # number plate
    ])


def fork_mesh(v):
    """The fixed half of the fork: chrome stanchions down from the yoke, the handlebar on top."""
    return mesh([box([0.045, 0.72, 0.045], [0.09, 0.36, 0], "#c0c0c0"), box([0.045, 0.72, 0.045], [-0.09, 0.36, 0], "#c0c0c0"),
                 box([0.26, 0.05, 0.08], [0, 0.7, 0], v["trim"]),  # top yoke
                 box([0.7, 0.04, 0.04], [0, 0.72, -0.1], v["trim"]),  # handlebar
                 box([0.1, 0.06, 0.06], [0.32, 0.72, -0.1], "#333333"), box([0.1, 0.06, 0.06], [-0.32, 0.72, -0.1], "#333333")])


def fork_slider_mesh(v):
    """The moving half: sliders from the axle up over the stanchions, and the fender they carry."""
    return mesh([box([0.065, 0.52, 0.065], [0.09, 0.24, 0], "#3a3a3a"), box([0.065, 0.52, 0.065], [-0.09, 0.24, 0], "#3a3a3a"),
                 box([0.24, 0.04, 0.44], [0, v["wheelR"] + 0.06, 0.02], v["paint"])])  # front fender


def swing_arm_mesh(v):
    """From the pivot along +z (the arm looks at the rear axle), as long as pivot to axle."""
    return mesh([box([0.05, 0.06, 0.68], [0.1, 0, 0.34], "#8a8a8a"), box([0.05, 0.06, 0.68], [-0.1, 0, 0.34], "#8a8a8a")])


def bike_template(v, ghost):
    mat = ghost_material(ghost)
    wy = v["susp"] + v["wheelR"] - 0.06
    front = wheel_object("WheelFront", [0, wy, 0.72], v, True, False, ghost, bike=True)
    rear = wheel_object("WheelRear", [0, wy, -0.72], v, False, True, ghost, bike=True)
    colliders = [{"name": "COL_Body", "components": [{"type": "BoxCollider", "center": [0, 0.75, 0], "size": [0.4, 0.55, 1.5]}]}]
    roof = ((0, 1.35, -0.1), (0.5, 0.2, 0.7))
    body_children = common_body_children(v, ghost, "Bike", colliders, roof, glass=False)
    body_children += [
        {"name": "FAP", "transform": {"position": [0, 1.1, 0]}},
        # The sliders sit at the front axle: between the two marks (axle fully out, fully in) at the
        # wheel's suspension travel.
        {"name": "Fork", "transform": {"position": [0, 0.62, 0.72]},
         "components": renderer("res:Gruvel/Meshes/Vehicles/Bike_Fork", mat) + [
             {"type": "BikeFrontForkSuspensionController", "wheel": "@Body/Wheels/WheelFront:Wheel",
              "upperLimit": "@Body/Fork/SliderUpperLimit", "lowerLimit": "@Body/Fork/SliderLowerLimit",
              "wheelMesh": "@Body/Fork/Slider"}],
         "children": [{"name": "SliderUpperLimit", "transform": {"position": [0, r3(wy - 0.62), 0]}},
                      {"name": "SliderLowerLimit", "transform": {"position": [0, r3(wy - v["susp"] - 0.62), 0]}},
                      {"name": "Slider", "transform": {"position": [0, r3(wy - v["susp"] / 2 - 0.62), 0]},
                       "components": renderer("res:Gruvel/Meshes/Vehicles/Bike_ForkSlider", mat)}]},
        {"name": "SwingArm", "transform": {"position": [0, 0.5, -0.05]},
         "components": renderer("res:Gruvel/Meshes/Vehicles/Bike_SwingArm", mat) + [
             {"type": "SwingArmLinkage", "linkageTarget": "@Body/Wheels/WheelRear/Mesh"}]},
        {"name": "DriverPosition", "transform": {"position": list(v["seat"])}, "children": [
            {"name": "SteeringWheelRoot", "transform": {"position": [0, 0.55, 0.62]},
             "children": [{"name": "LeftHandAnchor", "transform": {"position": [-0.3, 0, 0]}},
                          {"name": "RightHandAnchor", "transform": {"position": [0.3, 0, 0]}}]}]},
        {"name": "Wheels", "children": [front, rear]},
    ]
    body_components = [{"type": "Rigidbody", "mass": v["mass"], "angularDrag": 0.8, "collisionDetection": 0}]
    if not ghost:
        body_components.append({"type": "CollisionManager"})
    body = {"name": "Body", "layer": "Ghost" if ghost else "Vehicle", "components": body_components, "children": body_children}
    vehicle = {"type": "Vehicle", "isBike": True, "motorTorque": v["motorTorque"], "startVelocity": 25, "maxSteeringAngle": 12,
               "steerTorque": v["steerTorque"], "afterTouchForce": v["afterTouch"], "downForce": v["downForce"],
               "airborneDownForce": v["airDown"], "pitchTorque": v["pitchTorque"], "flipForce": 9000,
               "maxAngularVelocity": 1.6, "leanTorque": 450, "airborneLeanTorque": 250, "counterTorque": 4200,
               "autoSteerInputRange": 0.5, "paintColor": v["paint"], "runningClip": "res:Audio/Engine/EngineHum",
               "idleClip": "res:Audio/Engine/EngineIdle", "crashClip": "res:Audio/Sfx/Crash"}
    return {"name": ("Ghost" if ghost else "") + "Bike", "layer": "Ghost" if ghost else "Vehicle",
            "components": [vehicle, {"type": "VehicleAbilityManager"}], "children": [body]}


# ----------------------------------------------------------------------------- riders

RIDERS = {
    # Orvik: broad, red overalls, flat cap.
    "Orvik": dict(skin="#e8b48f", shirt="#c8402e", trousers="#2f4d7a", boots="#3b2a1d", hair="#5a3a22", hat="#4d5b3a",
                  shoulders=0.2, chest=(0.42, 0.46, 0.26), pelvis=(0.36, 0.2, 0.24), head=0.135, eject=(0, 22, 3), force=1.1),
    # Mirela: slimmer, yellow jacket, dark ponytail.
    "Mirela": dict(skin="#f1c3a0", shirt="#f0b62c", trousers="#3b3b48", boots="#7a2d2d", hair="#2a1c14", hat=None,
                   shoulders=0.18, chest=(0.36, 0.44, 0.22), pelvis=(0.34, 0.2, 0.22), head=0.13, eject=(0, 23, 3.5), force=1.1),
}
GHOST_RIDER = dict(skin="#9cc4ff", shirt="#5d8fe0", trousers="#3e6bc0", boots="#2d4f94", hair="#3e6bc0", hat=None,
                   shoulders=0.19, chest=(0.4, 0.45, 0.24), pelvis=(0.35, 0.2, 0.23), head=0.135, eject=(0, 22, 3), force=1.1)


def rider_meshes(name, r):
    cw, ch, cd = r["chest"]
    pw, ph, pd = r["pelvis"]
    meshes = {
        "Pelvis": mesh([box([pw, ph, pd], [0, 0, 0], r["trousers"])]),
        "Chest": mesh([box([cw, ch, cd], [0, ch / 2, 0], r["shirt"]), box([cw * 0.5, 0.08, cd + 0.01], [0, ch - 0.06, 0], r["skin"])]),
        "Head": mesh([sphere(r["head"], [0, 0, 0], r["skin"]), box([0.05, 0.05, 0.06], [0, -0.01, r["head"] - 0.01], r["skin"])] +
                     ([box([0.3, 0.07, 0.3], [0, r["head"] * 0.75, 0.02], r["hat"]), box([0.3, 0.03, 0.16], [0, r["head"] * 0.55, 0.18], r["hat"])]
                      if r["hat"] else [sphere(r["head"] * 1.04, [0, 0.03, -0.02], r["hair"], seg=10, rings=6),
                                        capsule(0.05, 0.26, [0, -0.05, -r["head"] - 0.03], r["hair"])])),
        "UpperArm": mesh([capsule(0.055, 0.32, [0, -0.14, 0], r["shirt"])]),
        "LowerArm": mesh([capsule(0.048, 0.3, [0, -0.13, 0], r["shirt"])]),
        "Hand": mesh([box([0.07, 0.09, 0.05], [0, -0.04, 0], r["skin"])]),
        "UpperLeg": mesh([capsule(0.075, 0.44, [0, -0.2, 0], r["trousers"])]),
        "LowerLeg": mesh([capsule(0.065, 0.42, [0, -0.19, 0], r["trousers"])]),
        "Foot": mesh([box([0.1, 0.08, 0.24], [0, -0.03, 0.06], r["boots"])]),
        "FaceShock": mesh([sphere(0.022, [-0.045, 0.03, 0], "#ffffff", seg=6, rings=4), sphere(0.022, [0.045, 0.03, 0], "#ffffff", seg=6, rings=4),
                           sphere(0.01, [-0.045, 0.03, 0.018], "#111111", seg=6, rings=4), sphere(0.01, [0.045, 0.03, 0.018], "#111111", seg=6, rings=4),
                           sphere(0.03, [0, -0.055, 0], "#5a1a1a", seg=6, rings=4)]),
        "FaceHappy": mesh([box([0.028, 0.01, 0.01], [-0.045, 0.03, 0], "#111111"), box([0.028, 0.01, 0.01], [0.045, 0.03, 0], "#111111"),
                           box([0.07, 0.015, 0.01], [0, -0.05, 0], "#7a2020")]),
        "FaceWince": mesh([box([0.03, 0.012, 0.01], [-0.045, 0.035, 0], "#111111", rot=[0, 0, 20]),
                           box([0.03, 0.012, 0.01], [0.045, 0.035, 0], "#111111", rot=[0, 0, -20]),
                           box([0.06, 0.02, 0.01], [0, -0.05, 0], "#5a1a1a")]),
        "FaceRelief": mesh([box([0.03, 0.01, 0.01], [-0.045, 0.03, 0], "#111111"), box([0.03, 0.01, 0.01], [0.045, 0.03, 0], "#111111"),
                            sphere(0.018, [0, -0.055, 0], "#5a1a1a", seg=6, rings=4)]),
    }
    for part, m in meshes.items():
        write(f"Meshes/Riders/{name}_{part}.mesh.json", m)


LIMB_MATERIAL = {"dynamicFriction": 1.4, "staticFriction": 1.4, "bounciness": 0.05, "frictionCombine": 3}


# A thrown rider's limb on the ground: a puff of the theme's dust (the effect manager's SmallDustImpact,
# 1) carried a little along, and on the heavy parts a thud (the sound SmallDustImpact, 67).
def impact_effect(sound):
    return {"type": "ImpactEffect", "impactMagnitude": 2.5, "fxType": 1, "soundType": 67 if sound else 0,
            "inheritVelocity": True, "inheritVelocityScale": 0.25, "maxRate": 0.3}


def limb(name, mesh_name, pos, mass, collider, joint, children=(), rot=None, material="res:Gruvel/Materials/Vehicle", head_look=False,
         impact=None):
    # the menu rider's head turns to the chase camera (the player's riders only)
    components = [{"type": "DriverHeadLook", "targetName": "ChaseCamera"}] if head_look else []
    if mass > 0:
        components.append({"type": "Rigidbody", "mass": mass, "drag": 0.3, "angularDrag": 3.0, "isKinematic": True, "collisionDetection": 1,
                           "detectCollisions": False})
    if collider:
        components.append(dict(collider, material=LIMB_MATERIAL))
    if joint:
        components.append(joint)
    if impact is not None and mass > 0 and collider:
        components.append(impact_effect(impact))
    components += renderer(mesh_name, material)
    o = {"name": name, "layer": "Driver", "transform": {"position": pos}, "components": components, "children": list(children)}
    if rot:
        o["transform"]["rotation"] = rot
    return o


def rider_template(name, r, index, ghost=False):
    rider_meshes(name, r)
    mat = "res:Gruvel/Materials/Ghost" if ghost else "res:Gruvel/Materials/Vehicle"
    m = lambda part: f"res:Gruvel/Meshes/Riders/{name}_{part}"
    cw, ch, cd = r["chest"]
    pw, ph, pd = r["pelvis"]
    hr = r["head"]
    # Ghost riders replay the effects recorded with their run; only the player's riders make their own.
    heavy, light = (None, None) if ghost else (True, False)

    def char_joint(parent, anchor, twist, s1, s2, axis=(1, 0, 0), swing=(0, 1, 0)):
        return {"type": "CharacterJoint", "connectedBody": f"@{parent}:Rigidbody", "anchor": anchor, "axis": list(axis),
                "swingAxis": list(swing), "lowTwistLimit": -twist, "highTwistLimit": twist, "swing1Limit": s1, "swing2Limit": s2}

    def hinge(parent, anchor, lo, hi, axis=(1, 0, 0)):
        return {"type": "HingeJoint", "connectedBody": f"@{parent}:Rigidbody", "anchor": anchor, "axis": list(axis),
                "useLimits": True, "limits": {"min": lo, "max": hi}}

    faces = [{"name": f"Face_{face}", "active": face == "Happy", "transform": {"position": [0, 0, hr - 0.005]},
              "components": renderer(m("Face" + face), mat)} for face in ("Happy", "Shock", "Wince", "Relief")]
    head = limb("Head", m("Head"), [0, ch + hr + 0.02, 0], 5,
                {"type": "SphereCollider", "radius": hr}, char_joint("Pelvis/Chest", [0, -hr - 0.02, 0], 40, 30, 30),
                children=faces + [{"name": "DizzyStarsPos", "transform": {"position": [0, hr + 0.25, 0]}}], material=mat,
                head_look=not ghost, impact=heavy)

    def arm(side, sx):
        base = f"Pelvis/Chest/Arm{side}Upper"
        hand = limb(f"Hand{side}", m("Hand"), [0, -0.3, 0], 0, None, None, material=mat)
        lower = limb(f"Arm{side}Lower", m("LowerArm"), [0, -0.3, 0], 1.5,
                     {"type": "CapsuleCollider", "radius": 0.048, "height": 0.3, "center": [0, -0.13, 0]},
                     hinge(base, [0, 0, 0], -120, 100), children=[hand], rot=[-70, 0, 0], material=mat, impact=light)
        return limb(f"Arm{side}Upper", m("UpperArm"), [sx * (cw / 2 + 0.05), ch - 0.06, 0], 2.5,
                    {"type": "CapsuleCollider", "radius": 0.055, "height": 0.32, "center": [0, -0.14, 0]},
                    char_joint("Pelvis/Chest", [0, 0, 0], 45, 75, 75, axis=(0, -1, 0), swing=(1, 0, 0)), children=[lower],
                    rot=[-35, 0, sx * 12], material=mat, impact=light)

    chest = limb("Chest", m("Chest"), [0, ph / 2, 0], 15, {"type": "BoxCollider", "center": [0, ch / 2, 0], "size": [cw, ch, cd]},
                 char_joint("Pelvis", [0, 0, 0], 15, 20, 20, axis=(0, 1, 0), swing=(1, 0, 0)), children=[head, arm("Left", -1), arm("Right", 1)],
                 material=mat, impact=heavy)

    def leg(side, sx):
        base = f"Pelvis/Leg{side}Upper"
        foot = limb(f"Foot{side}", m("Foot"), [0, -0.42, 0], 0, None, None, rot=[-10, 0, 0], material=mat)
        lower = limb(f"Leg{side}Lower", m("LowerLeg"), [0, -0.44, 0], 4,
                     {"type": "CapsuleCollider", "radius": 0.065, "height": 0.42, "center": [0, -0.19, 0]},
                     hinge(base, [0, 0, 0], -130, 60), children=[foot], rot=[100, 0, 0], material=mat, impact=light)
        return limb(f"Leg{side}Upper", m("UpperLeg"), [sx * (pw / 2 - 0.07), -0.05, 0], 9,
                    {"type": "CapsuleCollider", "radius": 0.075, "height": 0.44, "center": [0, -0.2, 0]},
                    char_joint("Pelvis", [0, 0, 0], 20, 60, 30, axis=(0, -1, 0), swing=(1, 0, 0)), children=[lower],
                    rot=[-85, 0, 0], material=mat, impact=light)

    pelvis = limb("Pelvis", m("Pelvis"), [0, 0, 0], 12, {"type": "BoxCollider", "size": [pw, ph, pd]}, None,
                  children=[chest, leg("Left", -1), leg("Right", 1)], material=mat, impact=heavy)
    # Thigh and shin masses, as a rider's are heavy; arms and hands light; the chest carries most.
    shadow = {"name": "HeadShadow"}  # the costume dresser gives it the head's mesh
    driver = {"type": "Driver", "driverIndex": index, "ejectForce": r["force"], "ejectVector": list(r["eject"]),
              "bodyPitchForce": 4, "dizzyStars": "res:Gruvel/Effects/DizzyStars"}
    return {"name": name, "layer": "Driver", "components": [driver, {"type": "Animator"}], "children": [pelvis, shadow]}


def speed_streaks():
    """The head start's speed streaks: thin sparks rushing past the camera from a box ahead of it.
    StreakController fades them in and out and narrows the view while they show."""
    particles = {"type": "ParticleSystem", "playOnAwake": False, "looping": True, "rateOverTime": 90,
                 "startLifetime": [0.35, 0.5], "startSpeed": [38, 52], "startSize": [0.04, 0.09],
                 "startColor": ["#ffffffff", "#dff2ffff"], "shape": "box", "boxSize": [9, 5, 0.5],
                 "simulationSpace": "local", "maxParticles": 60, "sizeOverLifetime": [1, 0.6],
                 "colorOverLifetimeStart": "#ffffffff", "colorOverLifetimeEnd": "#ffffff00",
                 "materials": ["res:Common/Materials/Sparks"]}
    streaks = {"type": "StreakController", "speedStart": 0.15, "speedEnd": 0.85, "speedFadeInTime": 1.5,
               "speedFadeOutTime": 1, "maxAlpha": 0.8}
    return {"name": "SpeedStreaks", "transform": {"position": [0, 0, 16], "rotation": [0, 180, 0]},
            "components": [particles, streaks]}


def camera_rig():
    settings = [
        {"state": 1, "landscapeDistance": 7.2, "portraitDistance": 9, "landscapeHeight": 3.0, "portraitHeight": 4.2,
         "landscapeFOV": 62, "portraitFOV": 80, "heightDamping": 3, "rotationDamping": 3, "horizontalRate": 2.5},
        {"state": 2, "landscapeDistance": 8.5, "portraitDistance": 10, "landscapeHeight": 3.6, "portraitHeight": 4.8,
         "landscapeFOV": 66, "portraitFOV": 84, "heightDamping": 2, "rotationDamping": 2, "horizontalRate": 2},
        {"state": 3, "landscapeDistance": 9, "portraitDistance": 11, "landscapeHeight": 4.0, "portraitHeight": 5,
         "landscapeFOV": 62, "portraitFOV": 80, "heightDamping": 2, "rotationDamping": 1.5, "horizontalRate": 2},
    ]
    # Each camera registers itself as the run's active camera while it is on: the UI cameras (the
    # map diorama) are stacked on it and the lens flare follows it. The culling switch serves all three.
    return {"name": "CameraRig", "components": [{"type": "CameraManager", "stateSettings": settings, "cockpitCam": "@CockpitCam",
                                                          "crashCam": "@CrashCam"},
                                                         {"type": "CameraCulling", "cameras": ["@ChaseCamera:Camera", "@CockpitCam:Camera",
                                                                                               "@CrashCam:Camera"]}],
            "children": [
                {"name": "ChaseCamera", "tag": "MainCamera", "components": [
                    {"type": "Camera", "fieldOfView": 62, "nearClip": 0.3, "farClip": 320, "clearFlags": "sky"},
                    {"type": "AudioListener"},
                    {"type": "CameraNoise", "heightScale": 0.06, "yfrequency": 1.3},
                    {"type": "CameraRegister"}],
                 "children": [speed_streaks()]},
                {"name": "CockpitCam", "active": False, "components": [
                    {"type": "Camera", "fieldOfView": 70, "nearClip": 0.05, "farClip": 320, "clearFlags": "sky"},
                    {"type": "CameraLookAt"},
                    {"type": "DynamicFOV", "fovHeight": 2, "minFov": 35, "maxFov": 65},
                    {"type": "CameraRegister"}]},
                # Films the thrown rider from ahead; the rig switches it on at the crash. Its line of
                # sight is blocked by the ground and by what stands on the default layer (the
                # verge's boulders).
                {"name": "CrashCam", "active": False, "components": [
                    {"type": "Camera", "fieldOfView": 50, "nearClip": 0.3, "farClip": 320, "clearFlags": "sky"},
                    {"type": "AudioListener"},
                    {"type": "CrashCam", "targetOffset": [0, 0.3, 0], "fovHeight": 6, "ghostFOVHeight": 8},
                    {"type": "CameraRegister"}]},
            ]}


def dizzy_stars():
    import math
    parts = []
    for i in range(5):
        a = i * 2 * math.pi / 5
        parts.append({"type": "sphere", "radius": 0.05, "position": [round(0.22 * math.cos(a), 3), round(0.03 * math.sin(3 * a), 3), round(0.22 * math.sin(a), 3)],
                      "color": "#ffe14a", "segments": 6, "rings": 4})
    write("Meshes/Effects/DizzyStars.mesh.json", mesh(parts))
    write("Effects/DizzyStars.json", {
        "name": "DizzyStars",
        "components": [{"type": "DizzyStars", "offset": 0.25, "fadeTime": 1},
                       {"type": "AudioSource", "clip": "res:Audio/Sfx/DizzyTweets", "output": "Effects", "playOnEnable": True,
                        "loop": True, "volume": 1, "spatialBlend": 0.7, "minDistance": 4, "maxDistance": 30,
                        "linearRolloff": True}],
        "children": [{"name": "Ring", "transform": {"scale": [1.8, 1.8, 1.8]}, "components": renderer("res:Gruvel/Meshes/Effects/DizzyStars", "res:Common/Materials/Unlit")
                      + [{"type": "Rotator", "yRotationSpeed": 220}]}]})


def with_layer(node, layer):
    """Layers are per object: every object of a vehicle is on the vehicle's layer."""
    node.setdefault("layer", layer)
    for child in node.get("children", []):
        with_layer(child, layer)
    return node


def main():
    for name, v in VEHICLES.items():
        v = dict(v, name=name)
        write(f"Meshes/Vehicles/{name}.mesh.json", vehicle_mesh(name, v))
        write(f"Meshes/Vehicles/{name}_Glass.mesh.json", glass_mesh(name, v))
        write(f"Meshes/Vehicles/{name}_Wheel.mesh.json", wheel_mesh(v["wheelR"], v["wheelW"]))
        write(f"Vehicles/{name}.json", player_vehicle(with_layer(vehicle_template(name, v, False), "Vehicle"), v))
        write(f"Ghosts/Ghost{name}.json", with_layer(vehicle_template(name, v, True), "Ghost"))
    write("Meshes/Vehicles/SteeringWheel.mesh.json", steering_wheel_mesh())
    write("Meshes/Vehicles/Bike.mesh.json", bike_mesh(BIKE))
    write("Meshes/Vehicles/Bike_Wheel.mesh.json", wheel_mesh(BIKE["wheelR"], BIKE["wheelW"], rim="#d0d0d0"))
    write("Meshes/Vehicles/Bike_Fork.mesh.json", fork_mesh(BIKE))
    write("Meshes/Vehicles/Bike_ForkSlider.mesh.json", fork_slider_mesh(BIKE))
    write("Meshes/Vehicles/Bike_SwingArm.mesh.json", swing_arm_mesh(BIKE))
    write("Vehicles/Bike.json", player_vehicle(with_layer(bike_template(BIKE, False), "Vehicle"), BIKE))
    write("Ghosts/GhostBike.json", with_layer(bike_template(BIKE, True), "Ghost"))
    for i, (name, r) in enumerate(RIDERS.items()):
        write(f"Drivers/{name}.json", with_layer(rider_template(name, r, i), "Driver"))
    write("Ghosts/GhostBlue_M.json", with_layer(rider_template("GhostBlue_M", GHOST_RIDER, 0, ghost=True), "Driver"))
    write("Scenes/CameraRig.json", camera_rig())
    dizzy_stars()
    # the pickup's load: it rewrites "Body/Cargo" of the template just written
    cargo.main()


if __name__ == "__main__":
    main()
