#!/usr/bin/env python3
"""Writes the quick garage's layout (assets/Gruvel/Screens/GarageScreen.json): a title, Back, the
vehicle and costume tabs and a horizontally scrolling grid of item tiles (one line on wide screens,
two on narrower ones; the screen sets the line count); and the item popup and the too-few-coins
popup (assets/Gruvel/Garage/ItemPopup.json, InsufficientCoinsPopup.json); the customization tabs'
message popup (assets/Gruvel/Garage/MessagePopup.json: "Dialog/Message" and two options, result 0
and 1; the scene shows the second for a yes/no question); the garage panel
(assets/Gruvel/Garage/GaragePanel.json) and the scene that shows all of them (assets/Scenes/GarageGallery.json).

Laid out in canvas units of the 1280x720 reference. Run from the repository root after changing
the shapes here.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hub_panel import BLUE, CARD, GOLD, MUTED, WHITE, image, label, list_button, node, rect  # noqa: E402

DIM = "#101a33"
PLATE = "#24365c"
ABILITIES = [("Missiles", "RewardMissiles"), ("Shield", "RewardShield"), ("Armor", "RewardArmor"),
             ("LMG", "RewardMachineGun"), ("Hourglass", "RewardTimeSlow"), ("HamsterBall", "RewardHamsterBall"),
             ("LowGravity", "RewardLowGravity"), ("RocketPack", "RewardJetpack"), ("BombBoost", "RewardBombBoost")]


def panel_image(color, raycast=False):
    return {"type": "Image", "color": color, "raycastTarget": raycast,
            "sprite": {"path": "res:UI/Sprites/PanelRounded", "border": [20, 20, 20, 20]}, "imageType": 1}


def tile():
    corner = rect((1, 1), (1, 1), (-10, -10), (46, 46), pivot=(1, 1))
    return node("Tile", rect(size=(210, 210)), [panel_image(CARD, True), list_button()], [
        node("SelectedBG", rect((0, 0), (1, 1), (0, 0), (10, 10)), [panel_image(GOLD)], active=False),
        node("Plate", rect((0, 0), (1, 1), (0, 0), (-8, -8)), [panel_image(CARD)]),
        node("Icon", rect((0, 0), (1, 1), (0, 6), (-26, -26)), [image(WHITE, "UI/Sprites/Items/Vehicle", raycast=False)]),
        # While the picture renders: a ring that fills and empties again.
        node("Loading", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (56, 56)), [
            image(MUTED, "UI/Sprites/Ring", raycast=False, imageType=3, fillMethod=4, fillOrigin=2, fillAmount=0),
            {"type": "TweenImageFill", "from": 0, "to": 1, "duration": 0.9, "mode": 3, "ignoreTimeScale": True}]),
        node("Locked", rect((0, 0), (0, 0), (12, 12), (44, 44), pivot=(0, 0)), [
            image("#0b1226c0", "UI/Sprites/Circle", raycast=False)], [
            node("Icon", rect((0, 0), (1, 1), (0, 0), (-14, -14)),
                 [image(WHITE, "UI/Sprites/Collection/PlateLock", raycast=False)])], active=False),
        node("Unlocked", rect((0, 0), (0, 0), (0, 0), (0, 0)), []),
        node("Special", rect((0, 1), (0, 1), (10, -10), (46, 46), pivot=(0, 1)),
             [image("#b0398f", "UI/Sprites/Circle", raycast=False)], [
                 node("Icon", rect((0, 0), (1, 1), (0, 0), (-16, -16)), [image(WHITE, "UI/Sprites/Star", raycast=False)])],
             active=False),
        node("SpecialAbility", corner, [], [
            node(name, rect(), [image(WHITE, "UI/Sprites/" + sprite, raycast=False)], active=False)
            for name, sprite in ABILITIES], active=False),
        node("Secret", rect((0.5, 1), (0.5, 1), (0, -8), (96, 28), pivot=(0.5, 1)), [panel_image("#5b3fa0")], [
            label("Text", None, "?", 20)], active=False),
        node("Free", rect((0.5, 0), (0.5, 0), (0, 10), (96, 30), pivot=(0.5, 0)), [panel_image("#3fbf6f")], [
            label("Text", None, "FREE", 18)], active=False),
        node("Price", rect((0.5, 0), (0.5, 0), (0, 10), (120, 32), pivot=(0.5, 0)), [panel_image(PLATE)], [
            label("Coins", None, "0", 20, GOLD), label("iap", None, "", 20)], active=False),
    ], active=True)


def tab(name, key, icon, x, selected):
    return node(name, rect((0.5, 1), (0.5, 1), (x, -28), (200, 60), pivot=(0.5, 1)),
                [{"type": "Image", "color": PLATE, "raycastTarget": True,
                  "sprite": {"path": "res:UI/Sprites/Button", "border": [16, 16, 16, 16]}, "imageType": 1},
                 {"type": "Button"}], [
        node("Selected", rect((0, 0), (1, 1), (0, 0), (0, 0)),
             [{"type": "Image", "color": GOLD, "raycastTarget": False,
               "sprite": {"path": "res:UI/Sprites/Button", "border": [16, 16, 16, 16]}, "imageType": 1}],
             active=selected),
        node("Icon", rect((0, 0.5), (0, 0.5), (30, 0), (36, 36)), [image(WHITE, icon, raycast=False)]),
        label("Label", key, {"garage.vehicles": "Vehicles", "garage.costumes": "Costumes"}[key], 24,
              r=rect((0, 0), (1, 1), (22, 0), (-64, -8))),
    ])


def garage_screen():
    content = node("Content", rect((0, 0), (0, 1), (0, 0), (0, 0), pivot=(0, 0.5)), [
        {"type": "GridLayoutGroup", "cellSize": [210, 210], "spacing": [18, 18], "padding": {"left": 48, "right": 48, "top": 14, "bottom": 14},
         "startAxis": 1, "constraint": 2, "constraintCount": 1, "childAlignment": 3},
        {"type": "ContentSizeFitter", "horizontalFit": 2}], [tile()])
    scroll = node("Scrollview", rect((0, 0), (1, 1), (0, -40), (0, -250)), [
        {"type": "TavrelScrollRect", "content": "@GaragePanel/Scrollview/Viewport/Content",
         "viewport": "@GaragePanel/Scrollview/Viewport", "horizontal": True, "vertical": False}, {"type": "ScrollToSelected"}], [
        node("Viewport", rect(), [{"type": "RectMask"}, image("#ffffff00")], [content])])
    back = node("Back", rect((0, 1), (0, 1), (28, -28), (88, 84), pivot=(0, 1)),
                [{"type": "Image", "color": BLUE, "raycastTarget": True,
                  "sprite": {"path": "res:UI/Sprites/Button", "border": [16, 16, 16, 16]}, "imageType": 1},
                 {"type": "Button"}], [
        node("Icon", rect((0, 0), (1, 1), (0, 0), (-36, -36)), [image(WHITE, "UI/Sprites/IconBack", raycast=False)])])
    panel = node("GaragePanel", rect(), [], [
        node("BG", rect(), [image(DIM, raycast=True)]),
        label("Title", "garage.title", "Garage", 44, GOLD, r=rect((0, 1), (1, 1), (0, -100), (-300, 60), pivot=(0.5, 1))),
        node("Tabs", rect(), [], [tab("Vehicles", "garage.vehicles", "UI/Sprites/Items/Vehicle", -110, True),
                                  tab("Costumes", "garage.costumes", "UI/Sprites/Items/CostumeMale", 110, False)]),
        back, scroll,
        # Where the overlay's coin counter shows while the panel covers its corner.
        node("Coins", rect((1, 1), (1, 1), (-120, -130), (190, 64)))])
    return {"name": "GarageScreen", "active": False, "rect": rect(),
            "components": [{"type": "GarageScreen"}], "children": [panel]}


NOTES = [("None", None, None), ("Missiles", "RewardMissiles", "vehicles.startsmissiles"),
         ("Shield", "RewardShield", "vehicles.startsshield"), ("Armor", "RewardArmor", "vehicles.startsarmor"),
         ("LMG", "RewardMachineGun", "vehicles.startlmg"), ("HamsterBall", "RewardHamsterBall", "costumes.hamster"),
         ("LowGravity", "RewardLowGravity", "costumes.gravity"), ("RocketPack", "RewardJetpack", "costumes.rocket"),
         ("BombBoost", "RewardBombBoost", "costumes.bomb")]


def english(key):
    tables = {}
    for path in ("assets/Common/Translation/en.json", "assets/Gruvel/Translation/en.json"):
        with open(path, encoding="utf-8") as f:
            tables.update(json.load(f))
    return tables.get(key, "")


def popup_root(name, component, dialog_size, children):
    return {"name": name, "active": False, "rect": rect(), "components": [
        {"type": "CanvasGroup"}] + (component if isinstance(component, list) else [component]) + [
        {"type": "Animator", "controller": "res:Common/UI/Popup", "updateMode": 1}], "children": [
        node("Backdrop", rect(), [image("#0a0f1ac0")]),
        node("Dialog", rect((0.5, 0.5), (0.5, 0.5), (0, 0), dialog_size), [panel_image("#22304e", True)], children)]}


def option_button(name, color, key, value, icon=None, w=200):
    kids = []
    if icon:
        kids.append(node("Icon", rect((0, 0.5), (0, 0.5), (32, 0), (38, 38)), [image(WHITE, icon, raycast=False)]))
    kids.append(label("Label", key, value or (english(key) if key else ""), 26,
                      r=rect((0, 0), (1, 1), (18 if icon else 0, 0), (-52 if icon else -16, -8))))
    return node(name, rect(size=(w, 64)), [
        {"type": "Image", "color": color, "raycastTarget": True,
         "sprite": {"path": "res:UI/Sprites/Button", "border": [16, 16, 16, 16]}, "imageType": 1},
        {"type": "Button"}, {"type": "LayoutElement", "preferredWidth": w, "preferredHeight": 64}], kids)


def item_popup():
    notes = [node(n, rect(), [], [
        node("Icon", rect((0, 0.5), (0, 0.5), (28, 0), (44, 44)), [image(WHITE, "UI/Sprites/" + sprite, raycast=False)]),
        label("Text", key, english(key), 22, align=3, r=rect((0, 0), (1, 1), (30, 0), (-70, 0)))],
        active=False) if sprite else node(n, rect(), [], active=False) for n, sprite, key in NOTES]
    options = node("Options", rect((0, 0), (1, 0), (0, 28), (-48, 64), pivot=(0.5, 0)), [
        {"type": "HorizontalLayoutGroup", "spacing": 14, "childAlignment": 4, "childForceExpandWidth": False,
         "childForceExpandHeight": False}], [
        option_button("BuyIap", "#8a4fff", None, "", None),
        option_button("BuyCoins", "#ff8a00", None, "", "UI/Sprites/Coin"),
        option_button("Equip", "#5cc85a", "garage.equip", None, None, 240)])
    close = node("Close", rect((1, 1), (1, 1), (14, 14), (68, 68), pivot=(1, 1)), [
        image("#e0533d", "UI/Sprites/Circle"), {"type": "Button"}], [
        label("X", None, "\u00d7", 44, r=rect((0, 0), (1, 1), (0, 2), (0, 0)), shadow=False)])
    preview = node("Preview", rect((0.5, 1), (0.5, 1), (0, -86), (560, 300), pivot=(0.5, 1)), [
        {"type": "RawImage", "color": "#ffffff00"},
        {"type": "TweenColor", "from": "#ffffff00", "to": "#ffffffff", "duration": 0.4, "playOnAwake": False},
        {"type": "ItemPreview", "image": "@Dialog/Preview:RawImage", "interactable": True}])
    kids = [
        node("Stage", rect((0.5, 1), (0.5, 1), (0, -86), (580, 300), pivot=(0.5, 1)), [panel_image("#2b3d6b")]),
        preview,
        label("Name", None, "", 40, GOLD, r=rect((0, 1), (1, 1), (0, -18), (-120, 60), pivot=(0.5, 1))),
        node("Bonus", rect((0.5, 1), (0.5, 1), (0, -394), (220, 44), pivot=(0.5, 1)), [], [
            node("Coin", rect((0, 0.5), (0, 0.5), (30, 0), (40, 40)), [image(WHITE, "UI/Sprites/Coin", raycast=False)]),
            label("Text", None, "", 30, GOLD, align=3, r=rect((0, 0), (1, 1), (30, 0), (-60, 0)))]),
        node("Notes", rect((0, 1), (1, 1), (0, -440), (-80, 50), pivot=(0.5, 1)), [], notes),
        options, close]
    return popup_root("ItemPopup", [{"type": "PopupDialog", "dismissIdx": -2}, {"type": "ItemPopup", "popup": "@.:PopupDialog",
                                    "fadeInColor": "@Dialog/Preview:TweenColor"}], (640, 600), kids)


def coins_popup():
    def choice(name, color, result, key, icon, price=False):
        kids = [node("Icon", rect((0.5, 1), (0.5, 1), (0, -20), (96, 96), pivot=(0.5, 1)),
                     [image(WHITE, icon, raycast=False)]),
                label("Label", key, english(key), 26, r=rect((0, 0), (1, 0), (0, 20), (-20, 40), pivot=(0.5, 0)))]
        if price:
            kids.append(node("Price", rect((0.5, 0), (0.5, 0), (0, 66), (140, 40), pivot=(0.5, 0)), [], [
                node("Coin", rect((0, 0.5), (0, 0.5), (18, 0), (32, 32)), [image(WHITE, "UI/Sprites/Coin", raycast=False)]),
                label("Text", None, "0", 28, GOLD, r=rect((0, 0), (1, 1), (20, 0), (-40, 0)))]))
        button = node("Button", rect(), [
            {"type": "Image", "color": color, "raycastTarget": True,
             "sprite": {"path": "res:UI/Sprites/Button", "border": [16, 16, 16, 16]}, "imageType": 1},
            {"type": "Button", "onClick": [{"target": "@.", "type": "InsufficientCoinsPopup",
                                             "call": "DismissWithResult", "arg": result}]}], kids)
        return node(name, rect(size=(230, 230)), [{"type": "LayoutElement", "preferredWidth": 230,
                                                   "preferredHeight": 230}], [button])
    options = node("Options", rect((0, 0), (1, 0), (0, 36), (-48, 230), pivot=(0.5, 0)), [
        {"type": "HorizontalLayoutGroup", "spacing": 24, "childAlignment": 4, "childForceExpandWidth": False,
         "childForceExpandHeight": False}], [
        choice("Ad", "#3fbf6f", 2, "insufficientcoins.watch", "UI/Sprites/IconPlay", price=True),
        choice("Shop", "#8a4fff", 1, "insufficientcoins.shop", "UI/Sprites/ShopCoins")])
    close = node("Close", rect((1, 1), (1, 1), (14, 14), (64, 64), pivot=(1, 1)), [
        image("#e0533d", "UI/Sprites/Circle"),
        {"type": "Button", "onClick": [{"target": "@.", "type": "InsufficientCoinsPopup", "call": "DismissWithResult",
                                        "arg": 0}]}], [
        label("X", None, "\u00d7", 42, r=rect((0, 0), (1, 1), (0, 2), (0, 0)), shadow=False)])
    kids = [label("Title", "insufficientcoins.title", english("insufficientcoins.title"), 40, GOLD,
                  r=rect((0, 1), (1, 1), (0, -22), (-120, 56), pivot=(0.5, 1))),
            label("Body", "insufficientcoins.body", english("insufficientcoins.body"), 24,
                  r=rect((0, 1), (1, 1), (0, -86), (-80, 70), pivot=(0.5, 1))),
            options, close]
    return popup_root("InsufficientCoinsPopup", {"type": "InsufficientCoinsPopup", "dismissIdx": 0,
                                                 "firstSelected": "@Dialog/Options/Ad/Button"}, (600, 470), kids)


def message_popup():
    """The item tabs' info and confirm popup: a message and up to two options. Option0 closes with
    0 (also the back key), Option1 with 1; a scene asking yes or no shows Option1 and relabels Option0."""
    def option(name, color, result, key, active):
        n = option_button(name, color, key, None, None, 220)
        n["components"][1] = {"type": "Button", "onClick": [{"target": "@.", "type": "PopupDialog",
                                                             "call": "DismissWithResult", "arg": result}]}
        if not active:
            n["active"] = False
        return n
    options = node("Options", rect((0, 0), (1, 0), (0, 30), (-48, 64), pivot=(0.5, 0)), [
        {"type": "HorizontalLayoutGroup", "spacing": 24, "childAlignment": 4, "childForceExpandWidth": False,
         "childForceExpandHeight": False}], [
        option("Option0", "#3d5a8f", 0, "popup.okay", True),
        option("Option1", "#5cc85a", 1, "popup.yes", False)])
    message = node("Message", rect((0, 0), (1, 1), (0, 40), (-80, -150)), [
        {"type": "Text", "text": "", "fontSize": 30, "alignment": 4, "color": WHITE, "raycastTarget": False,
         "fontStyle": 1, "resizeTextForBestFit": True, "resizeTextMinSize": 16, "resizeTextMaxSize": 30},
        {"type": "Shadow"}])
    return popup_root("MessagePopup", {"type": "PopupDialog", "dismissIdx": 0, "firstSelected": "@Dialog/Options/Option0"},
                      (640, 340), [message, options])


def round_button(name, color, r, icon=None, key=None, value=""):
    kids = []
    if icon:
        kids.append(node("Icon", rect((0, 0), (1, 1), (0, 0), (-30, -30)), [image(WHITE, icon, raycast=False)]))
    if key or value:
        kids.append(label("Label", key, value or english(key), 24, r=rect((0, 0), (1, 1), (0, 0), (-16, -8))))
    return node(name, r, [{"type": "Image", "color": color, "raycastTarget": True,
                           "sprite": {"path": "res:UI/Sprites/Button", "border": [16, 16, 16, 16]}, "imageType": 1},
                          {"type": "Button"}], kids)


def carousel(name, kind):
    bookmark = node("Tab", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (170, 64)), [
        image("#ffffff01"), {"type": "Button"},
        {"type": "Animator", "controller": "res:Gruvel/Garage/Animations/BookmarkTab"}], [
        node("Marker", rect((0, 0), (1, 1), (0, 0), (10, 10)), [panel_image(GOLD)], active=False),
        node("BG", rect(), [panel_image("#3d4a6e")], [
            node("Icon", rect((0, 0.5), (0, 0.5), (30, 0), (44, 44)), [image(WHITE, "UI/Sprites/Themes/Forest", raycast=False)]),
            node("Text", rect((0, 0), (1, 1), (26, 0), (-64, -8)), [
                {"type": "Text", "text": "", "fontSize": 18, "alignment": 4, "color": "#17223d", "raycastTarget": False,
                 "fontStyle": 1, "resizeTextForBestFit": True, "resizeTextMinSize": 10, "resizeTextMaxSize": 18}])])],
        active=False)
    bookmarks = node("Bookmarks", rect((0, 1), (1, 1), (0, -126), (0, 76), pivot=(0.5, 1)), [], [
        node("Strip", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (0, 64)),
             [{"type": "ScrollItemFocus", "spacing": 14}]), bookmark])
    plate = node("Item", rect((0.5, 0), (0.5, 0), (0, 142), (480, 72), pivot=(0.5, 0)), [panel_image("#17223de0")], [
        node("Icon", rect((0, 0.5), (0, 0.5), (40, 0), (52, 52)), [image(WHITE, "UI/Sprites/Themes/Forest", raycast=False)]),
        label("Text", None, "", 34, WHITE, r=rect((0, 0), (1, 1), (30, 0), (-90, -8)))])
    actions = node("Actions", rect((0.5, 0), (0.5, 0), (0, 36), (300, 86), pivot=(0.5, 0)), [], [
        round_button("Equip", "#2d7dd2", rect(), key="garage.equip"),
        round_button("Play", "#5cc85a", rect(), key="garage.play")])
    inspection = node("Inspection", rect((1, 0), (1, 0), (-28, 236), (200, 64), pivot=(1, 0)), [], [
        round_button("Inspect", "#35508a", rect(), key="garage.inspect"),
        round_button("Back", "#e0533d", rect(), key="garage.done")])
    for b in inspection["children"][1:]:
        b["active"] = False
    drag = node("Drag", rect(), [image("#ffffff00"),
                                 {"type": "SnapListController", "incrementRadius": 160, "tapNavigation": False}])
    # The rack and its camera rig are 3D objects of the scene: the scene sets them (override).
    return node(name, rect(), [{"type": kind, "dragInput": f"@{name}/Drag:SnapListController",
                                 "scrollFocus": f"@{name}/Bookmarks/Strip:ScrollItemFocus",
                                 "bookmarkRootObj": f"@{name}/Bookmarks",
                                 "bookmarkTabObj": f"@{name}/Bookmarks/Tab"}],
                [drag, bookmarks, plate, actions, inspection], active=False)


def garage_panel():
    screens = node("Screens", rect(), [], [
        round_button("Home", BLUE, rect((0, 1), (0, 1), (28, -28), (88, 84), pivot=(0, 1)), icon="UI/Sprites/IconBack"),
        round_button("Vehicles", PLATE, rect((0.5, 1), (0.5, 1), (-110, -30), (200, 62), pivot=(0.5, 1)),
                     key="garage.vehicles"),
        round_button("Costumes", PLATE, rect((0.5, 1), (0.5, 1), (110, -30), (200, 62), pivot=(0.5, 1)),
                     key="garage.costumes")])
    coins = node("Coins", rect((0, 1), (0, 1), (28, -126), (170, 56), pivot=(0, 1)), [panel_image("#17223de0")], [
        node("Icon", rect((0, 0.5), (0, 0.5), (32, 0), (42, 42)), [image(WHITE, "UI/Sprites/Coin", raycast=False)]),
        label("Text", None, "0", 30, GOLD, align=5, r=rect((0, 0), (1, 1), (-14, 0), (-80, 0)))])
    main = node("Main", rect(), [], [screens, coins])
    return node("GaragePanel", rect(), [{"type": "GarageManager", "vehicleGarage": "@VehicleGarage:VehicleGarage",
                                          "costumeGarage": "@CostumeGarage:CostumeGarage",
                                          "extraSetIcon": "res:UI/Sprites/Star", "extraSetColor": "#8e9bb0"}],
                [carousel("VehicleGarage", "VehicleGarage"),
                 carousel("CostumeGarage", "CostumeGarage"), main])


def stage(name, y, rig_y, rig_z, pitch):
    return {"name": name, "layer": "Preview", "transform": {"position": [0, y, 0]}, "children": [
        {"name": "Floor", "layer": "Preview", "transform": {"position": [0, -0.05, 0]}, "components": [
            {"type": "MeshFilter", "mesh": "res:Gruvel/Meshes/Garage/CarouselFloor"},
            {"type": "MeshRenderer", "materials": ["res:Gruvel/Materials/Vehicle"]}]},
        {"name": "Rack", "layer": "Preview", "components": [
            {"type": "ItemPreviewRack", "cameraRig": f"@{name}/Rig", "itemEdgeOffset": 1.5, "positionalElasticity": 0.25,
             "adjacentItemScaleCurve": [[0, 1], [1, 0.72], [2, 0.5]]}]},
        {"name": "Rig", "active": False, "transform": {"position": [0, rig_y, rig_z]}, "children": [
            {"name": "Camera", "transform": {"rotation": [pitch, 0, 0]}, "components": [
                {"type": "Camera", "fieldOfView": 36, "nearClip": 0.3, "farClip": 120, "depth": 2, "clearFlags": "depth",
                 "cullingMask": ["Preview"]}]}]}]}


def gallery_scene():
    return {"render": {"ambient": {"sky": "#c8d6f0", "equator": "#7d89a6", "ground": "#2f3548"}},
            "objects": [
                {"name": "Backdrop", "components": [{"type": "Camera", "clearFlags": "color", "backgroundColor": "#1b2544",
                                                     "cullingMask": [], "depth": -10}]},
                {"name": "Sun", "transform": {"rotation": [38, 205, 0]},
                 "components": [{"type": "Light", "kind": "directional", "color": "#fff6e8", "intensity": 1.15}]},
                {"template": "res:Gruvel/Previews/ItemPreviewRig"},
                stage("VehicleStage", -2000, 2.4, -10, 9), stage("CostumeStage", -2100, 1.25, -5.2, 4),
                {"name": "Canvas", "rect": {}, "components": [
                    {"type": "Canvas", "sortingOrder": 5}, {"type": "TavrelCanvasScaler", "referenceResolution": [1280, 720]},
                    {"type": "GraphicRaycaster"}, {"type": "CanvasGroup"},
                    {"type": "GarageGallery", "itemPopup": "@Canvas/ItemPopup:ItemPopup",
                     "coinsPopup": "@Canvas/InsufficientCoinsPopup:InsufficientCoinsPopup"}], "children": [
                    {"template": "res:Gruvel/Garage/GaragePanel", "name": "GaragePanel", "override": {
                        "VehicleGarage": {"VehicleGarage": {"previewRack": "@VehicleStage/Rack:ItemPreviewRack",
                                                            "cameraRig": "@VehicleStage/Rig"}},
                        "CostumeGarage": {"CostumeGarage": {"previewRack": "@CostumeStage/Rack:ItemPreviewRack",
                                                            "cameraRig": "@CostumeStage/Rig"}}}},
                    {"template": "res:Gruvel/Garage/ItemPopup", "name": "ItemPopup"},
                    {"template": "res:Gruvel/Garage/InsufficientCoinsPopup", "name": "InsufficientCoinsPopup"}]},
                {"name": "EventSystem", "components": [{"type": "EventSystem"}, {"type": "StandaloneInputModule"}]}]}


def write(path, tree):
    with open(path, "w") as f:
        json.dump(tree, f, indent=1, ensure_ascii=False)
        f.write("\n")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "assets/Gruvel/Screens"
    write(os.path.join(folder, "GarageScreen.json"), garage_screen())
    write("assets/Gruvel/Garage/ItemPopup.json", item_popup())
    write("assets/Gruvel/Garage/InsufficientCoinsPopup.json", coins_popup())
    write("assets/Gruvel/Garage/MessagePopup.json", message_popup())
    write("assets/Gruvel/Garage/GaragePanel.json", garage_panel())
    write("assets/Scenes/GarageGallery.json", gallery_scene())
    with open("assets/Gruvel/Meshes/Garage/CarouselFloor.mesh.json", "w") as f:
        json.dump({"parts": [
            {"type": "box", "size": [400, 0.1, 14], "position": [180, 0, 0], "color": "#26304a"},
            {"type": "box", "size": [400, 0.02, 0.25], "position": [180, 0.06, -2.2], "color": "#ffc93c"},
            {"type": "box", "size": [400, 0.02, 0.25], "position": [180, 0.06, 2.2], "color": "#ffc93c"}]}, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
