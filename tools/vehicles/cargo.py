#!/usr/bin/env python3
"""Loads the pickup's bed: two crates and a sack, each a kinematic body under "Body/Cargo" with a
`PropEjector`, thrown off the truck when it crashes. The cargo rides on the layer "Driver", which
the vehicle's own colliders ignore, so it never pushes the truck it sits on.

    python3 tools/vehicles/cargo.py      # from the repository root, after generate.py

Rewrites only "Body/Cargo" of the pickup's template and the cargo meshes.
"""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "Gruvel")


def write(rel, data):
    with open(os.path.join(ROOT, rel), "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def box(size, pos, color):
    return {"type": "box", "size": size, "position": pos, "color": color}


CRATE = {"subMeshes": 1, "parts": [
    box([0.56, 0.5, 0.56], [0, 0, 0], "#b98a4e"),
    box([0.6, 0.08, 0.6], [0, 0.22, 0], "#8f6536"),
    box([0.6, 0.08, 0.6], [0, -0.22, 0], "#8f6536"),
    box([0.08, 0.5, 0.6], [0.26, 0, 0], "#8f6536"),
    box([0.08, 0.5, 0.6], [-0.26, 0, 0], "#8f6536"),
]}
SACK = {"subMeshes": 1, "parts": [
    {"type": "capsule", "radius": 0.2, "height": 0.75, "position": [0, 0, 0], "rotation": [0, 0, 90], "color": "#d8c79a",
     "segments": 10, "rings": 6},
    box([0.06, 0.3, 0.3], [0.36, 0, 0], "#a8925e"),
]}


def cargo(name, mesh, pos, size, yaw, mass):
    return {"name": name, "layer": "Driver", "transform": {"position": pos, "rotation": [0, yaw, 0]}, "children": [
        {"name": "Body", "layer": "Driver",
         "components": [{"type": "Rigidbody", "mass": mass, "isKinematic": True, "angularDrag": 0.3},
                        {"type": "BoxCollider", "size": size},
                        {"type": "MeshFilter", "mesh": "res:Gruvel/Meshes/Vehicles/" + mesh},
                        {"type": "MeshRenderer", "materials": ["res:Gruvel/Materials/Props"]}]}]}


def main():
    write("Meshes/Vehicles/Cargo_Crate.mesh.json", CRATE)
    write("Meshes/Vehicles/Cargo_Sack.mesh.json", SACK)
    path = os.path.join(ROOT, "Vehicles", "Pickup.json")
    with open(path) as f:
        truck = json.load(f)
    body = next(c for c in truck["children"] if c["name"] == "Body")
    load = {"name": "Cargo", "layer": "Driver", "components": [{"type": "PropEjector", "ejectForce": 0.8, "scatterForce": 4}],
            "children": [cargo("Crate_0", "Cargo_Crate", [-0.42, 1.42, -1.05], [0.6, 0.5, 0.6], 8, 25),
                         cargo("Crate_1", "Cargo_Crate", [0.38, 1.42, -1.7], [0.6, 0.5, 0.6], -14, 25),
                         cargo("Sack_0", "Cargo_Sack", [0.32, 1.37, -0.95], [0.78, 0.4, 0.4], 80, 15)]}
    body["children"] = [c for c in body["children"] if c["name"] != "Cargo"] + [load]
    write("Vehicles/Pickup.json", truck)


if __name__ == "__main__":
    main()
