#!/usr/bin/env python3
"""Makes the road's trees breakable: a `DestructibleRoot` on the tree, and a break trigger on the
layer "DestructibleTrigger" (so guns shoot it and a shield that lets the car through props still
breaks it) carrying the `DestructibleProp` with the tree's falling leaves and splinters.

Small trees (birch, dead tree) give way to a car; big ones (oak, pines) stop it: they get a solid
trunk on the layer "Destructible" (switched off for the car while a shield lets it through props),
an unprotected car crashes on it and the tree counts a tree hit, a protected one breaks it.

    python3 tools/roadgen/breakables.py      # from the repository root

Rewrites only the trees' colliders, root and break trigger; meshes and levels of detail stay roadgen.py's.
"""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "Gruvel", "Props")
FOLIAGE, TRUNK, TREE_HIT = 3, 4, 70

# name: (stops cars, trunk height, foliage children and their tint)
TREES = {
    "Tree_Birch": (False, 3.2, [("Crown", "#b7d66a")]),
    "Tree_Dead": (False, 3.0, [("Branch", "#8a6f55")]),
    "Tree_Oak": (True, 2.6, [("Crown", "#5f9f3a")]),
    "Tree_Pine": (True, 2.4, [("Crown_1", "#3f7f4a"), ("Crown_2", "#3f7f4a")]),
    "Tree_SnowPine": (True, 2.4, [("Crown", "#4c7f5a"), ("Snow", "#f4f7fb")]),
}


def main():
    for name, (stops, height, leaves) in TREES.items():
        path = os.path.join(ROOT, name + ".json")
        with open(path) as f:
            tree = json.load(f)
        tree["layer"] = "Destructible"
        keep = [c for c in tree["components"] if c["type"] in ("MeshFilter", "MeshRenderer", "LODGroup", "LodFilter")]
        keep.append({"type": "DestructibleRoot"})
        if stops:
            keep.append({"type": "BoxCollider", "center": [0, round(height / 2, 3), 0], "size": [0.55, height, 0.55]})
        tree["components"] = keep
        effects = [{"effect": FOLIAGE, "location": "@" + child, "particleTint": tint} for child, tint in leaves]
        effects.append({"effect": TRUNK, "location": "@Trunk", "sound": TREE_HIT})
        trigger = {"name": "BreakTrigger", "layer": "DestructibleTrigger",
                   "components": [{"type": "BoxCollider", "isTrigger": True, "center": [0, round(height / 2, 3), 0],
                                   "size": [1.1 if stops else 0.9, height, 1.1 if stops else 0.9]},
                                  {"type": "DestructibleProp", "isTree": True, "canStopCar": stops, "effects": effects}]}
        tree["children"] = [c for c in tree["children"] if c["name"] != "BreakTrigger"] + [trigger]
        with open(path, "w") as f:
            json.dump(tree, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
