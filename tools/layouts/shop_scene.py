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


def main():
    scene = load(SCENE)
    objects = scene["objects"]
    diorama = by_name(objects, "Diorama")
    replace_child(diorama, sky_ring())
    panel = next(c for c in by_name(objects, "HUD")["children"] if c.get("name") == "ShopPanel")
    panel["override"][""]["ShopManager"]["SkyRing"] = "@Diorama/SkyRing:MeshRenderer"
    save(SCENE, scene)

    gallery = json.loads(json.dumps(scene))
    gallery["objects"] = [o for o in gallery["objects"] if o.get("name") not in ("GameRoot", "ShopScene")]
    gallery["objects"].append({"name": "ShopGallery", "components": [{"type": "ShopGallery", "secondsEach": 4}]})
    save(GALLERY, gallery)


if __name__ == "__main__":
    main()
