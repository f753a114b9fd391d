#!/usr/bin/env python3
"""Writes the present screens of the HUD and their little 3D scenes.

- assets/Gruvel/Screens/PresentCollectScreen.json: the coin present (CoinPresentScreen);
- assets/Gruvel/Screens/GiftCollectScreen.json: the season gift (GiftScreen);
- assets/Gruvel/Screens/Present/CoinPresent.json and GiftScene.json: the 3D scenes, each with its
  own orthographic camera, lights, pedestal, the present (animator with the trigger "Open" and
  the event relay), its sound and, for the gift, the prize spawn points and the snow;
- assets/Gruvel/Screens/Present/*.anim.json, Present.controller.json, *.mat.json and
  assets/Gruvel/Meshes/Presents/*.mesh.json: the present's animation, backdrops and models.

Run from the repository root after changing the shapes here.
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from hub_panel import rect, node, image, text, label, button  # noqa: E402

GOLD = "#ffd23f"
WHITE = "#ffffff"
GREEN = "#3fbf6f"
BLUE = "#2d7dd2"
ORANGE = "#ff8a00"
BANNER = "#17223de6"

# Present models: body colour, ribbon colour. 0 Christmas, 2 the everyday gift, 4 the secret prize.
PRESENTS = [
    ("#d62828", "#ffd166"),
    ("#2d7dd2", "#ffffff"),
    ("#2a9d5c", "#e63946"),
    ("#7b2cbf", "#ffbe0b"),
    ("#1d1d2b", "#f2c14e"),
]
BACKDROPS = ["#b3202a", "#3b2475"]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


# ---- meshes ----

def box(size, color, pos=(0, 0, 0), rot=None):
    p = {"type": "box", "size": list(size), "color": color}
    if any(pos):
        p["position"] = list(pos)
    if rot:
        p["rotation"] = list(rot)
    return p


def present_body(body, ribbon):
    # A box standing on the origin, with the ribbon round its four sides.
    return {"subMeshes": 1, "parts": [
        box((1.0, 0.8, 1.0), body, (0, 0.4, 0)),
        box((1.02, 0.8, 0.16), ribbon, (0, 0.4, 0)),
        box((0.16, 0.8, 1.02), ribbon, (0, 0.4, 0)),
    ]}


def present_lid(body, ribbon):
    # The lid rests on the body's top (its origin); the bow sits on it.
    return {"subMeshes": 1, "parts": [
        box((1.1, 0.22, 1.1), body, (0, 0.11, 0)),
        box((1.12, 0.22, 0.17), ribbon, (0, 0.11, 0)),
        box((0.17, 0.22, 1.12), ribbon, (0, 0.11, 0)),
        box((0.42, 0.2, 0.1), ribbon, (0.18, 0.33, 0), (0, 0, 28)),
        box((0.42, 0.2, 0.1), ribbon, (-0.18, 0.33, 0), (0, 0, -28)),
        box((0.1, 0.2, 0.42), ribbon, (0, 0.33, 0.18), (-28, 0, 0)),
        box((0.1, 0.2, 0.42), ribbon, (0, 0.33, -0.18), (28, 0, 0)),
        box((0.16, 0.16, 0.16), ribbon, (0, 0.3, 0)),
    ]}


def pedestal():
    return {"subMeshes": 1, "parts": [
        {"type": "cylinder", "radius": 2.4, "height": 0.3, "segments": 40, "color": "#f4f1ea", "position": [0, -0.15, 0]},
        {"type": "cylinder", "radius": 2.5, "height": 0.08, "segments": 40, "color": GOLD, "position": [0, -0.03, 0]},
    ]}


def backdrop():
    # A wall of light rays behind the scene; the material's colour tints it.
    parts = [box((200, 200, 0.05), "#b8b8b8")]
    rays = 12
    for i in range(rays):
        angle = 180.0 * i / rays
        parts.append(box((0.35, 220, 0.05), "#ffffff", (0, 1.2, -0.05), (0, 0, angle)))
    parts.append({"type": "cylinder", "radius": 1.9, "height": 0.05, "segments": 48, "color": "#ffffff",
                  "position": [0, 1.2, -0.1], "rotation": [90, 0, 0]})
    return {"subMeshes": 1, "parts": parts}


# ---- animation ----

def curve(path, prop, keys, type_=None):
    c = {"path": path, "property": prop, "curve": keys}
    if type_:
        c["type"] = type_
    return c


def idle_clip():
    # The closed present breathes and rocks a little, asking to be tapped.
    return {"length": 1.6, "loop": True, "curves": [
        curve("", "localEulerAngles.z", [[0, 0], [0.4, 3], [0.8, 0], [1.2, -3], [1.6, 0]]),
        curve("", "localScale.x", [[0, 1], [0.8, 1.04], [1.6, 1]]),
        curve("", "localScale.y", [[0, 1], [0.8, 0.96], [1.6, 1]]),
        curve("", "localScale.z", [[0, 1], [0.8, 1.04], [1.6, 1]]),
        curve("Prize", "localScale.x", [[0, 1]]), curve("Prize", "localScale.y", [[0, 1]]),
        curve("Prize", "localScale.z", [[0, 1]]),
        curve("Lid", "localPosition.y", [[0, 0.8]]), curve("Lid", "localEulerAngles.x", [[0, 0]]),
        curve("Lid", "active", [[0, 1, 0, "step"]]),
        curve("Burst", "active", [[0, 0, 0, "step"]]),
    ]}


def opening_clip(message_time=0.62):
    # A shake, a squash, the lid pops off and spins away, the box sinks into the pedestal while
    # the confetti bursts; the event hands over to the screen.
    return {"length": 1.0, "loop": False, "curves": [
        curve("", "localEulerAngles.z", [[0, 0], [0.06, 7], [0.12, -7], [0.18, 6], [0.24, -6], [0.3, 3], [0.36, 0]]),
        curve("", "localScale.x", [[0, 1], [0.36, 1.0], [0.48, 1.18], [0.6, 0.92], [0.7, 1]]),
        curve("", "localScale.y", [[0, 1], [0.36, 1.0], [0.48, 0.78], [0.6, 1.1], [0.7, 1]]),
        curve("", "localScale.z", [[0, 1], [0.36, 1.0], [0.48, 1.18], [0.6, 0.92], [0.7, 1]]),
        curve("Lid", "localPosition.y", [[0, 0.8], [0.48, 0.8], [0.62, 2.4], [0.9, 4.4]]),
        curve("Lid", "localEulerAngles.x", [[0, 0], [0.48, 0], [0.9, -160]]),
        curve("Lid", "active", [[0, 1, 0, "step"], [0.9, 0, 0, "step"]]),
        curve("Prize", "localScale.x", [[0, 1], [0.6, 1], [0.95, 0]]),
        curve("Prize", "localScale.y", [[0, 1], [0.6, 1], [0.95, 0]]),
        curve("Prize", "localScale.z", [[0, 1], [0.6, 1], [0.95, 0]]),
        curve("Burst", "active", [[0, 0, 0, "step"], [0.55, 1, 0, "step"]]),
    ], "events": [{"time": message_time, "call": "Send"}]}


def opened_clip():
    return {"length": 1.0, "loop": True, "curves": [
        curve("", "localEulerAngles.z", [[0, 0]]),
        curve("", "localScale.x", [[0, 1]]), curve("", "localScale.y", [[0, 1]]), curve("", "localScale.z", [[0, 1]]),
        curve("Lid", "active", [[0, 0, 0, "step"]]),
        curve("Prize", "localScale.x", [[0, 0]]), curve("Prize", "localScale.y", [[0, 0]]),
        curve("Prize", "localScale.z", [[0, 0]]),
    ]}


def controller():
    base = "res:Gruvel/Screens/Present/"
    return {"parameters": [{"name": "Open", "type": "trigger"}],
            "layers": [{"name": "Base", "entry": "Idle", "states": [
                {"name": "Idle", "clip": base + "Idle",
                 "transitions": [{"to": "Opening", "conditions": [{"parameter": "Open", "mode": "if"}], "duration": 0.05}]},
                {"name": "Opening", "clip": base + "Opening", "transitions": [{"to": "Opened", "exitTime": 1, "duration": 0}]},
                {"name": "Opened", "clip": base + "Opened"},
            ]}]}


# ---- the 3D scenes ----

def obj(name, pos=(0, 0, 0), rot=None, components=(), children=(), active=True, scale=None):
    o = {"name": name, "layer": "UI", "transform": {"position": list(pos)}, "components": list(components),
         "children": list(children)}
    if rot:
        o["transform"]["rotation"] = list(rot)
    if scale:
        o["transform"]["scale"] = list(scale)
    if not active:
        o["active"] = False
    return o


def mesh(path, material="res:Gruvel/Materials/Props"):
    return [{"type": "MeshFilter", "mesh": "res:" + path}, {"type": "MeshRenderer", "materials": [material]}]


def burst():
    return obj("Burst", (0, 0.9, 0), (-90, 0, 0), [{
        "type": "ParticleSystem", "duration": 0.6, "looping": False, "playOnAwake": True, "rateOverTime": 0,
        "bursts": [{"time": 0, "count": 60}], "startLifetime": [0.9, 1.6], "startSpeed": [4, 8],
        "startSize": [0.12, 0.26], "startColor": ["#ffd23fff", "#ff5fa2ff"], "gravityModifier": 0.8,
        "shape": "cone", "angle": 35, "radius": 0.4, "simulationSpace": "world", "maxParticles": 120,
        "sizeOverLifetime": [1, 0.6], "colorOverLifetimeStart": "#ffffffff", "colorOverLifetimeEnd": "#ffffff00",
        "materials": ["res:Common/Materials/Sparks"]}], active=False)


def snow():
    return obj("SnowFX", (0, 7, 2), None, [{
        "type": "ParticleSystem", "duration": 4, "looping": True, "playOnAwake": True, "rateOverTime": 40,
        "startLifetime": [5, 7], "startSpeed": [0.2, 0.6], "startSize": [0.06, 0.16],
        "startColor": ["#ffffffee", "#dfefffcc"], "gravityModifier": 0.06, "shape": "box", "boxSize": [22, 0.5, 6],
        "simulationSpace": "world", "maxParticles": 320, "sizeOverLifetime": [1, 1],
        "colorOverLifetimeStart": "#ffffffff", "colorOverLifetimeEnd": "#ffffff00",
        "materials": ["res:Common/Materials/Sparks"]}], active=False)


def lights():
    return obj("Lights", children=[
        obj("Key", rot=(40, 25, 0), components=[{"type": "Light", "kind": "directional", "color": "#fff1e0", "intensity": 1.15}]),
        obj("Fill", rot=(20, 200, 0), components=[{"type": "Light", "kind": "directional", "color": "#cfe0ff", "intensity": 0.6}]),
    ])


def camera_rig(ortho, height):
    # The camera looks along +z at the present from 12 m; the backdrop stands behind the scene.
    return obj("CamRoot", children=[
        obj("Camera", (0, height, -12), (6, 0, 0), [
            {"type": "Camera", "orthographic": True, "orthographicSize": ortho, "nearClip": 0.1, "farClip": 80,
             "depth": 5, "clearFlags": "color", "backgroundColor": BACKDROPS[0], "cullingMask": ["UI"]},
        ], [obj("Background", (0, 0, 40), None, mesh("Gruvel/Meshes/Presents/Backdrop", "res:Gruvel/Screens/Present/Backdrop0"))]),
    ])


def present_object(message, model=0):
    return obj("Present", components=[
        {"type": "Animator", "controller": "res:Gruvel/Screens/Present/Present"},
        {"type": "AE_SendMessage", "message": message},
    ], children=[
        obj("Prize", components=mesh("Gruvel/Meshes/Presents/Box%d" % model)),
        obj("Lid", (0, 0.8, 0), None, mesh("Gruvel/Meshes/Presents/Lid%d" % model)),
        burst(),
    ])


def audio():
    return obj("Audio", components=[{"type": "AudioSource", "clip": "res:Audio/Sfx/PresentOpen", "playOnEnable": False,
                                     "volume": 0.9, "spatialBlend": 0}])


def coin_present_scene():
    return obj("CoinPresent", (60, -2000, 0), None, [], [
        camera_rig(2.6, 1.4), lights(),
        obj("Pedestal", components=mesh("Gruvel/Meshes/Presents/Pedestal")),
        present_object("OpenPresent", 1),
        audio(),
    ])


def gift_scene():
    turntable = {"type": "Rotator", "enabled": False, "yRotationSpeed": 35}
    return obj("GiftScene", (-60, -2000, 0), None, [], [
        camera_rig(2.6, 1.4), lights(),
        obj("FX", children=[
            obj("Pedestal", components=mesh("Gruvel/Meshes/Presents/Pedestal")),
            present_object("OpenGift", 0),
            obj("SpawnPointVehicles", rot=(0, 35, 0), components=[turntable]),
            obj("SpawnPointCostumes", rot=(0, 0, 0), components=[dict(turntable)]),
        ]),
        audio(),
        snow(),
    ])


# ---- the HUD screens ----

def screen_root(name, component, children):
    margins = node("Margins", rect(), [{"type": "DeviceMarginElement", "listener": {"constraints": 15}}], children)
    root = node(name, rect(), [{"type": "DeviceMargin"}, component], [margins])
    root["active"] = False
    return root


def banner(name, r, children, color=BANNER):
    return node(name, r, [], [node("Root", rect(), [image(color)], children)])


def tap_area(name, hint_key):
    # The whole screen is the button: a tap anywhere opens the present (or goes on).
    return node(name, rect(), [image("#00000001"), {"type": "Button", "transition": 0}], [
        label("Hint", hint_key, "", 34, WHITE, r=rect((0.5, 0), (0.5, 0), (0, 70), (700, 60))),
    ])


def coin_icon(pulse=False):
    comps = [image(WHITE, "UI/Sprites/Coin", raycast=False)]
    if pulse:
        # The pulse swings the scale around the icon's own (1): 0.94 to 1.06.
        comps.append({"type": "OscillatingMover", "speed": 1.2, "height": 0.12, "posOffset": [1, 1, 1],
                      "applyToScale": True, "enabled": False})
    return node("Coin", rect((0.5, 0.5), (0.5, 0.5), (0, 150), (120, 120)), comps, [
        node("Text", rect((0.5, 0), (0.5, 0), (0, -34), (320, 60)), [text("0", 48, GOLD), {"type": "Shadow"}]),
    ], active=False)


def present_collect_screen():
    reward = banner("RewardBanner", rect((0.5, 0), (0.5, 0), (0, 130), (640, 190)), [
        node("Text", rect((0, 0.5), (1, 1), (0, 0), (-30, -10)), [text("", 40, GOLD), {"type": "Shadow"}]),
        node("Buttons", rect((0, 0), (1, 0.5), (0, 0), (-40, -24)), [
            {"type": "HorizontalLayoutGroup", "spacing": 16, "childControlWidth": True, "childControlHeight": True,
             "childForceExpandWidth": True, "childForceExpandHeight": True}], [
            button("Done", GREEN, rect(), "present.collect", size=30, icon="UI/Sprites/Coin"),
            button("Doubler", BLUE, rect(), "present.double", size=30, icon="UI/Sprites/IconPlay"),
        ]),
    ])
    reward["active"] = False
    prize = banner("PrizeBanner", rect((0.5, 0), (0.5, 0), (0, 130), (640, 190)), [
        label("Text", "gameoverscreen.winaprize", "", 40, GOLD, r=rect((0, 0.5), (1, 1), (0, 0), (-30, -10))),
        node("Icon", rect((0, 0.5), (0, 0.5), (70, -40), (90, 90)), [image(WHITE, "UI/Sprites/RewardCrate", raycast=False)]),
        button("Button", ORANGE, rect((0.25, 0.1), (0.95, 0.45)), "popup.showme", size=30),
    ])
    prize["active"] = False
    togo = banner("ToGoBanner", rect((0.5, 0), (0.5, 0), (0, 170), (640, 110)), [
        node("Icon", rect((0, 0.5), (0, 0.5), (60, 0), (70, 70)), [image(WHITE, "UI/Sprites/RewardCrate", raycast=False)]),
        node("Text", rect((0, 0), (1, 1), (40, 0), (-120, -10)), [text("", 34, WHITE), {"type": "Shadow"}]),
    ])
    togo["active"] = False
    title = label("Title", "present.foryou", "", 60, GOLD, r=rect((0.5, 1), (0.5, 1), (0, -70), (900, 90)))
    return screen_root("PresentCollectScreen",
                       {"type": "CoinPresentScreen", "coinPresentObj": "res:Gruvel/Screens/Present/CoinPresent"}, [
                           title, tap_area("OpenPresent", "present.open"),
                           node("BlingPoint", rect((0.5, 0.5), (0.5, 0.5), (0, 150), (10, 10))),
                           coin_icon(), reward, prize, togo])


def gift_collect_screen():
    greetings = node("GreetingsBanner", rect((0.5, 1), (0.5, 1), (0, -60), (760, 100)), [image("#b3202acc")], [
        label("Text", "gift.greetings", "", 54, WHITE, r=rect((0, 0), (1, 1), (0, 0), (-30, -10))),
    ])
    result = node("ResultBanner", rect((0.5, 0), (0.5, 0), (0, 195), (760, 76)), [image(BANNER)], [
        node("Text", rect((0, 0), (1, 1), (0, 0), (-30, -10)), [text("", 40, GOLD), {"type": "Shadow"}]),
    ], active=False)
    you_won = label("Text_YouWon", "gift.youwon", "", 72, GOLD, r=rect((0.5, 1), (0.5, 1), (0, -70), (900, 100)))
    you_won["active"] = False
    accept = button("Accept", GREEN, rect((0.5, 0), (0.5, 0), (150, 90), (270, 90)), "gift.accept", size=32)
    accept["active"] = False
    back = button("Back", BLUE, rect((0.5, 0), (0.5, 0), (-150, 90), (270, 90)), "present.continue", size=32,
                  icon="UI/Sprites/IconPlay")
    back["active"] = False
    component = {"type": "GiftScreen", "giftUIObj": "res:Gruvel/Screens/Present/GiftScene",
                 "zoomCurve": [[0, 0, 0, 0], [0.6, 0.92], [1, 1, 0, 0]],
                 "backgroundColors": ["res:Gruvel/Screens/Present/Backdrop0", "res:Gruvel/Screens/Present/Backdrop1"],
                 "presentMeshes": ["res:Gruvel/Meshes/Presents/Box%d" % i for i in range(len(PRESENTS))],
                 # The framing of the open present for this scene's pedestal and camera.
                 "vehicleOrthoPortrait": 4.0, "vehicleOrthoLandscape": 2.8,
                 "vehicleYPosPortrait": 2.0, "vehicleYPosLandscape": 2.1,
                 "costumeOrthoPortrait": 3.6, "costumeOrthoLandscape": 2.6,
                 "costumeYPosPortrait": 1.9, "costumeYPosLandscape": 2.1}
    return screen_root("GiftCollectScreen", component, [
        greetings, tap_area("OpenGift", "present.open"), you_won,
        node("BlingPoint", rect((0.5, 0.5), (0.5, 0.5), (0, 120), (10, 10))),
        coin_icon(pulse=True), result, back, accept])


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    a = os.path.join(root, "assets")
    for i, (body, ribbon) in enumerate(PRESENTS):
        write(f"{a}/Gruvel/Meshes/Presents/Box{i}.mesh.json", present_body(body, ribbon))
        write(f"{a}/Gruvel/Meshes/Presents/Lid{i}.mesh.json", present_lid(body, ribbon))
    write(f"{a}/Gruvel/Meshes/Presents/Pedestal.mesh.json", pedestal())
    write(f"{a}/Gruvel/Meshes/Presents/Backdrop.mesh.json", backdrop())
    for i, colour in enumerate(BACKDROPS):
        write(f"{a}/Gruvel/Screens/Present/Backdrop{i}.mat.json", {"shader": "Unlit/VertexColor", "colors": {"_Color": colour}})
    write(f"{a}/Gruvel/Screens/Present/Idle.anim.json", idle_clip())
    write(f"{a}/Gruvel/Screens/Present/Opening.anim.json", opening_clip())
    write(f"{a}/Gruvel/Screens/Present/Opened.anim.json", opened_clip())
    write(f"{a}/Gruvel/Screens/Present/Present.controller.json", controller())
    write(f"{a}/Gruvel/Screens/Present/CoinPresent.json", coin_present_scene())
    write(f"{a}/Gruvel/Screens/Present/GiftScene.json", gift_scene())
    write(f"{a}/Gruvel/Screens/PresentCollectScreen.json", present_collect_screen())
    write(f"{a}/Gruvel/Screens/GiftCollectScreen.json", gift_collect_screen())


if __name__ == "__main__":
    main()
