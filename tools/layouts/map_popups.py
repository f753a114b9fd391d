#!/usr/bin/env python3
"""Writes the game-over screen's two map popups: the milestone reward
(assets/Gruvel/Screens/MilestonePopup.json) and the new-place postcard
(assets/Gruvel/Screens/UnlockPopup.json). GameOverScreen.json places both as templates.

Canvas units of the 1280x720 reference; both panels fit a 720-wide portrait screen.
Run from the repository root after changing the shapes here.
"""
import json

NAVY = "#22304e"
BACKDROP = "#0a0f1ab8"
GOLD = "#ffd35a"
WHITE = "#f2f5fa"
MUTED = "#a9b8d8"
GREEN = "#5cc85a"
BLUE = "#2d7dd2"
INK = "#1b2333"
CARD = "#f4ecdc"


def rect(amin=(0, 0), amax=(1, 1), pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
    return {"anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def centred(pos, size):
    return rect((0.5, 0.5), (0.5, 0.5), pos, size)


def node(name, r, components=(), children=(), active=True):
    n = {"name": name, "rect": r, "components": list(components), "children": list(children)}
    if not active:
        n["active"] = False
    return n


def sliced(color, sprite="UI/Sprites/PanelRounded", border=20):
    return {"type": "Image", "color": color, "imageType": 1,
            "sprite": {"path": "res:" + sprite, "border": [border] * 4}}


def picture(sprite, color="#ffffff"):
    c = {"type": "Image", "color": color, "preserveAspect": True, "raycastTarget": False}
    if sprite:
        c["sprite"] = "res:" + sprite
    return c


def text(value, size, color=WHITE, bold=True, align=4):
    c = {"type": "Text", "text": value, "fontSize": size, "color": color, "alignment": align,
         "raycastTarget": False, "resizeTextForBestFit": True, "resizeTextMinSize": 14, "resizeTextMaxSize": size}
    if bold:
        c["fontStyle"] = 1
    return c


def label(name, r, key, size, color=WHITE, bold=True):
    return node(name, r, [text("", size, color, bold), {"type": "TranslationText", "key": key}, {"type": "Shadow"}])


def button(name, color, key, width):
    return node(name, centred((0, 0), (width, 72)),
                [sliced(color, "UI/Sprites/Button", 16), {"type": "Button"},
                 {"type": "LayoutElement", "preferredWidth": width, "preferredHeight": 72, "minWidth": 160}],
                [label("Label", rect(size=(-12, -8)), key, 28, INK)])


def popup_root(name, first_selected, panel):
    return {
        "name": name,
        "rect": rect(),
        "active": False,
        "components": [
            {"type": "CanvasGroup"},
            {"type": "PopupDialog", "dismissIdx": -2, "firstSelected": first_selected},
            {"type": "Animator", "controller": "res:Common/UI/Popup", "updateMode": 1},
        ],
        "children": [node("Backdrop", rect(), [{"type": "Image", "color": BACKDROP}]), panel],
    }


def milestone_popup():
    frame = node("Frame", centred((0, 26), (172, 172)), [picture("UI/Sprites/Circle", "#ffffff18")], [
        node("Glow", rect(size=(36, 36)), [picture("UI/Sprites/Ring", "#ffd35a66"),
                                           {"type": "TweenRotation", "to": [0, 0, -360], "duration": 9, "mode": 2,
                                            "ignoreTimeScale": True}]),
        node("Image", rect(size=(-36, -36)), [picture("UI/Sprites/Coin")]),
        node("Shield", rect(size=(-28, -28)), [picture("UI/Sprites/RewardShield")], active=False),
        node("Armor", rect(size=(-28, -28)), [picture("UI/Sprites/RewardArmor")], active=False),
        node("LMG", rect(size=(-28, -28)), [picture("UI/Sprites/RewardMachineGun")], active=False),
        node("Missile", rect(size=(-28, -28)), [picture("UI/Sprites/RewardMissiles")], active=False),
    ])
    options = node("Options", rect((0, 0), (1, 0), (0, 30), (-64, 72), pivot=(0.5, 0)), [
        {"type": "HorizontalLayoutGroup", "spacing": 20, "childAlignment": 4, "childControlWidth": True,
         "childControlHeight": True, "childForceExpandWidth": False, "childForceExpandHeight": False}], [
        button("Equip", BLUE, "map.milestone.equip", 200),
        button("Done", GREEN, "map.milestone.done", 220),
    ])
    panel = node("Panel", centred((0, 0), (600, 520)), [sliced(NAVY), {"type": "TweenScale", "from": [0.7, 0.7, 1],
                                                                       "to": [1, 1, 1], "duration": 0.3,
                                                                       "ignoreTimeScale": True}], [
        label("Title", rect((0, 1), (1, 1), (0, -22), (-48, 56), pivot=(0.5, 1)), "map.milestone.title", 36, GOLD),
        node("Distance", rect((0, 1), (1, 1), (0, -80), (-48, 34), pivot=(0.5, 1)),
             [text("", 24, MUTED, bold=False), {"type": "Shadow"}]),
        frame,
        node("Name", rect((0, 0), (1, 0), (0, 150), (-48, 52), pivot=(0.5, 0.5)),
             [text("", 34, WHITE), {"type": "Shadow"}]),
        options,
    ])
    return popup_root("MilestonePopup", "@Panel/Options/Done", panel)


def unlock_popup():
    photo = node("Photo", centred((0, 52), (380, 250)), [sliced(CARD, "UI/Sprites/PanelRounded", 20),
                                                           {"type": "TweenRotation", "from": [0, 0, 4],
                                                            "to": [0, 0, -2], "duration": 0.5,
                                                            "ignoreTimeScale": True}], [
        # The picture on the place's own colour, framed by the card's white border.
        node("Picture", rect(size=(-28, -28)), [sliced("#7fb2e5", "UI/Sprites/PanelRounded", 20)], [
            # The place's photo, when it has one; the theme's icon stands in for it otherwise.
            node("Shot", rect(size=(-8, -8)), [{"type": "Image", "color": "#ffffff", "raycastTarget": False}]),
        ]),
        node("Icon", centred((-20, 0), (190, 190)), [picture(None)]),
        # The place's map pin as the card's stamp.
        node("Frame", rect((1, 1), (1, 1), (-44, -48), (72, 88)), [sliced("#ffffff", "UI/Sprites/PanelRounded", 8)], [
            node("Image", rect(size=(-12, -12)), [picture(None)]),
        ]),
    ])
    name = node("Name", rect((0, 0), (1, 0), (0, 160), (-48, 84)), [], [
        node("Value", rect((0, 0.45), (1, 1)), [text("", 36, WHITE), {"type": "Shadow"}]),
        node("Note", rect((0, 0), (1, 0.45)), [text("", 22, MUTED, bold=False), {"type": "Shadow"}]),
    ])
    close = node("Close", rect((0.5, 0), (0.5, 0), (0, 66), (260, 72)),
                 [sliced(GREEN, "UI/Sprites/Button", 16), {"type": "Button"}],
                 [label("Label", rect(size=(-12, -8)), "map.postcard.close", 28, INK)])
    panel = node("Panel", centred((0, 0), (600, 600)), [sliced(NAVY), {"type": "TweenScale", "from": [0.7, 0.7, 1],
                                                                       "to": [1, 1, 1], "duration": 0.3,
                                                                       "ignoreTimeScale": True}], [
        label("Title", rect((0, 1), (1, 1), (0, -22), (-48, 56), pivot=(0.5, 1)), "map.postcard.title", 36, GOLD),
        photo, name, close,
    ])
    return popup_root("UnlockPopup", "@Panel/Close", panel)


def write(path, tree):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(tree, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    write("assets/Gruvel/Screens/MilestonePopup.json", milestone_popup())
    write("assets/Gruvel/Screens/UnlockPopup.json", unlock_popup())
