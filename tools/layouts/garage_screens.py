#!/usr/bin/env python3
"""Writes the quick garage's layout (assets/Gruvel/Screens/GarageScreen.json): a title, Back, the
vehicle and costume tabs and a horizontally scrolling grid of item tiles (one line on wide screens,
two on narrower ones; the screen sets the line count).

Laid out in canvas units of the 1280x720 reference. Run from the repository root after changing
the shapes here.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hub_panel import BLUE, CARD, GOLD, MUTED, WHITE, image, label, node, rect  # noqa: E402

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
    return node("Tile", rect(size=(210, 210)), [panel_image(CARD, True), {"type": "Button"}], [
        node("SelectedBG", rect((0, 0), (1, 1), (0, 0), (10, 10)), [panel_image(GOLD)], active=False),
        node("Plate", rect((0, 0), (1, 1), (0, 0), (-8, -8)), [panel_image(CARD)]),
        node("Icon", rect((0, 0), (1, 1), (0, 6), (-26, -26)), [image(WHITE, "UI/Sprites/Items/Vehicle", raycast=False)]),
        node("Loading", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (56, 56)), [image(MUTED, "UI/Sprites/Spinner", raycast=False)]),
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
        {"type": "GridLayoutGroup", "cellSize": [210, 210], "spacing": [18, 18], "padding": [48, 48, 14, 14],
         "startAxis": 1, "constraint": 2, "constraintCount": 1, "childAlignment": 3},
        {"type": "ContentSizeFitter", "horizontalFit": 2}], [tile()])
    scroll = node("Scrollview", rect((0, 0), (1, 1), (0, -40), (0, -250)), [
        {"type": "ScrollRect", "content": "@GaragePanel/Scrollview/Viewport/Content",
         "viewport": "@GaragePanel/Scrollview/Viewport", "horizontal": True, "vertical": False}], [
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
        back, scroll])
    return {"name": "GarageScreen", "active": False, "rect": rect(),
            "components": [{"type": "GarageScreen"}], "children": [panel]}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "assets/Gruvel/Screens"
    with open(os.path.join(folder, "GarageScreen.json"), "w") as f:
        json.dump(garage_screen(), f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
