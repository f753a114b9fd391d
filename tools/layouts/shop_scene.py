#!/usr/bin/env python3
"""Places the shop scene's authored set pieces into assets/Scenes/Shop.json and writes the shop's
gallery scene from it.

- The sky ring: a ring 130 units around the shop's camera, faces turned inwards, painted with the
  world theme's backdrop (tools/dioramas/shop_backdrops.py paints the pictures; the ring's
  DioramaBackgroundLoader loads them). Its top and bottom lie 70.5 units above and 34.5 below the
  camera, the band the pictures are painted for; it is turned so the middle of each picture, where
  the sun sits, faces the camera.
- The ability dioramas of the vehicle and costume tabs (the `powerupDioramas` the tabs show beside
  a special vehicle or a costume with a crash effect), under the carousels' stages.

assets/Scenes/ShopGallery.json is the shop scene with the gallery driver in place of the run
manager and the scene starter. Run from the repository root after changing the shop scene.
"""
import json

SCENE = "assets/Scenes/Shop.json"
GALLERY = "assets/Scenes/ShopGallery.json"
RING_MESH = "assets/Gruvel/Meshes/Shop/SkyRing.mesh.json"

CAMERA = (-7.0, 4.5, -16.0)  # the shop camera's position (the scene's "ShopCamera")
RADIUS, BELOW, ABOVE = 130.0, 34.5, 70.5
# The picture's middle at the camera's yaw: the ring's u runs clockwise seen from above, starting
# at local +x; 112 degrees brings u = 0.5 to the camera's line of sight (22 degrees off +z).
RING_YAW = 112


def load(path):
    with open(path) as f:
        return json.load(f)


def save(path, data):
    with open(path, "w") as f:
        f.write(json.dumps(data, indent=1, ensure_ascii=False) + "\n")


def by_name(objects, name):
    for o in objects:
        if o.get("name") == name:
            return o
    raise KeyError(name)


def replace_child(parent, child):
    kids = parent.setdefault("children", [])
    for i, c in enumerate(kids):
        if c.get("name") == child["name"]:
            kids[i] = child
            return
    kids.append(child)


def sky_ring():
    with open(RING_MESH, "w") as f:
        json.dump({"parts": [{"type": "cylinder", "radius": RADIUS, "height": BELOW + ABOVE, "segments": 96,
                              "inside": True, "scale": [1, 1, -1], "color": "#ffffff"}]}, f, indent=1)
        f.write("\n")
    return {
        "name": "SkyRing",
        "transform": {"position": [CAMERA[0], CAMERA[1] + (ABOVE - BELOW) / 2, CAMERA[2]], "rotation": [0, RING_YAW, 0]},
        "components": [
            {"type": "MeshFilter", "mesh": "res:Gruvel/Meshes/Shop/SkyRing"},
            # Until its picture arrives the ring shows a plain sky colour.
            {"type": "MeshRenderer", "materials": ["res:Gruvel/Materials/SkyRingWaiting"]},
            {"type": "DioramaBackgroundLoader", "OverrideImageName": "Backdrop_Forest"},
        ],
    }


def mesh(name, mesh_path, material, position=(0, 0, 0), rotation=(0, 0, 0), scale=1.0, extra=()):
    n = {"name": name, "layer": "Preview",
         "transform": {"position": list(position), "rotation": list(rotation), "scale": [scale] * 3},
         "components": [{"type": "MeshFilter", "mesh": "res:" + mesh_path},
                        {"type": "MeshRenderer", "materials": ["res:" + material]}, *extra]}
    return n


def group(name, children, spin=0, position=(0, 0, 0), active=True, scale=1.0):
    n = {"name": name, "layer": "Preview", "transform": {"position": list(position), "scale": [scale] * 3},
         "children": children}
    if spin:
        n["components"] = [{"type": "Rotator", "yRotationSpeed": spin}]
    if not active:
        n["active"] = False
    return n


PROPS = "Gruvel/Materials/Props"
SEATED = 0.65  # the costume display's size against the garage's standing driver


def plinth():
    """The small gold stand every vehicle ability stands on."""
    return mesh("Plinth", "Gruvel/Meshes/Shop/PrizePlinth", PROPS, (0, 0.08, 0), scale=0.26)


def sparkles(radius, colours, rate=20):
    return {"name": "Sparkles", "layer": "Preview", "components": [{
        "type": "ParticleSystem", "looping": True, "playOnAwake": True, "rateOverTime": rate,
        "startLifetime": [0.5, 1.1], "startSpeed": [0.1, 0.5], "startSize": [0.05, 0.12], "startColor": colours,
        "shape": "sphere", "radius": radius, "simulationSpace": "local", "maxParticles": 40,
        "sizeOverLifetime": [1, 0], "colorOverLifetimeStart": "#ffffffff", "colorOverLifetimeEnd": colours[1][:7] + "00",
        "materials": ["res:Common/Materials/Sparks"]}]}


def vehicle_dioramas():
    """By vehicle ability (Missiles, Shield, Armor, LMG): each beside its vehicle on a small stand,
    made of the pieces the vehicles wear in the garage and on the road."""
    missiles = group("Missiles", [plinth(), group("Turn", [
        mesh("Launcher", "Gruvel/Meshes/Abilities/LauncherPod", PROPS, (0, 0.55, 0), (-12, 0, 0), 1.1),
        mesh("MissileL", "Gruvel/Meshes/Abilities/Missile", PROPS, (-0.32, 0.42, 0.1), (-60, 0, 8), 0.55),
        mesh("MissileR", "Gruvel/Meshes/Abilities/Missile", PROPS, (0.32, 0.42, 0.1), (-60, 0, -8), 0.55),
    ], spin=35)], active=False, scale=1.3)
    shield = group("Shield", [plinth(), mesh("Bubble", "Gruvel/Meshes/Abilities/ShieldBubble", "Common/Materials/Shield", (0, 0.5, 0), scale=0.55),
        dict(sparkles(0.55, ["#c8f4ffff", "#6fd8ffff"]), transform={"position": [0, 0.5, 0]})], active=False, scale=1.3)
    armor = group("Armor", [plinth(), group("Turn", [
        mesh("Bands", "Gruvel/Meshes/Abilities/ArmorBands", PROPS, (0, 0.62, 0), (0, 0, 0), 0.85),
    ], spin=45)], active=False, scale=1.3)
    gun = lambda side: group("Gun" + side, [
        mesh("Body", "Gruvel/Meshes/Abilities/GunBody", PROPS, (0, 0.3, 0), scale=1.5),
        mesh("Barrel", "Gruvel/Meshes/Abilities/GunBarrel", PROPS, (0, 0.33, 0.27), scale=1.5),
    ], position=(-0.42 if side == "L" else 0.42, 0, 0))
    casings = [mesh(f"Casing{i}", "Gruvel/Meshes/Abilities/Casing", PROPS, (x, 0.17, z), (90, r, 0), 2.0)
               for i, (x, z, r) in enumerate([(-0.2, -0.35, 20), (0.15, -0.42, 75), (0.35, -0.3, 130), (-0.4, -0.2, 200)])]
    lmg = group("LMG", [plinth(), group("Turn", [
        mesh("Plate", "Gruvel/Meshes/Abilities/GunMountPlate", PROPS, (0, 0.22, 0), scale=0.9),
        group("Guns", [gun("L"), gun("R")], position=(0, 0.1, 0)), *casings], spin=30)], active=False, scale=1.3)
    return [missiles, shield, armor, lmg]


def costume_dioramas():
    """By crash effect (HamsterBall, LowGravity, RocketPack, BombBoost): worn by the driver as in
    the garage, so each stands at the driver's own place."""
    out = []
    # The garage's props are made for a standing driver; the shop's display sits, a little smaller.
    for name, material, drop in (("HamsterBall", "Gruvel/Materials/HamsterBall", -0.28),
                                 ("LowGravity", "Gruvel/Materials/Vehicle", -0.05),
                                 ("RocketPack", "Gruvel/Materials/Vehicle", -0.25),
                                 ("BombBoost", "Gruvel/Materials/Vehicle", -0.12)):
        prop = mesh("Prop", "Gruvel/Meshes/Garage/Prop" + name, material, (0, drop / SEATED, 0))
        children = [prop]
        if name == "LowGravity":
            children = [group("Turn", [prop], spin=40),
                        dict(sparkles(0.9, ["#fff6c8ff", "#b8a0ffff"], 14), transform={"position": [0, 2.1 - 0.05 / SEATED, 0]})]
        if name == "RocketPack":
            children.append(dict(sparkles(0.15, ["#ffe08aff", "#ff7a2aff"], 30), transform={"position": [0, 0.75 - 0.25 / SEATED, -0.4]}))
        out.append(group(name, children, active=False, scale=SEATED))
    return out


def place_dioramas(objects, panel):
    for stage, tab, dioramas in (("VehicleStage", "VehicleShop", vehicle_dioramas()),
                                 ("CostumeStage", "CostumeShop", costume_dioramas())):
        replace_child(by_name(objects, stage), group("Dioramas", dioramas))
        fields = next(iter(panel["override"][tab].values()))
        fields["powerupDioramas"] = [f"@{stage}/Dioramas/{d['name']}" for d in dioramas]
    # Beside the vehicle's flank that faces the carousel camera.
    panel["override"]["VehicleShop"]["VehicleShopUI"]["powerupDisplayPos"] = [-2.1, 0, 0.2]
    costume = panel["override"]["CostumeShop"]["CostumeShopUI"]
    costume["powerupDisplayPos"] = [0, 0, 0]
    costume["hamsterballDisplayPos"] = [0, 0, 0]


def main():
    scene = load(SCENE)
    objects = scene["objects"]
    diorama = by_name(objects, "Diorama")
    replace_child(diorama, sky_ring())
    panel = next(c for c in by_name(objects, "HUD")["children"] if c.get("name") == "ShopPanel")
    panel["override"][""]["ShopManager"]["SkyRing"] = "@Diorama/SkyRing:MeshRenderer"
    place_dioramas(objects, panel)
    save(SCENE, scene)

    gallery = json.loads(json.dumps(scene))
    gallery["objects"] = [o for o in gallery["objects"] if o.get("name") not in ("GameRoot", "ShopScene")]
    gallery["objects"].append({"name": "ShopGallery", "components": [{"type": "ShopGallery", "secondsEach": 4}]})
    save(GALLERY, gallery)


if __name__ == "__main__":
    main()
